// Streams of frames: raw colour indices, or one binary PPM image per frame.
// A stream of whole frames is valid however it ends, so a failed frame
// keeps the ones before it in a new file; a file that was there is only
// ever replaced by a complete render.

#include <cstring>
#include <memory>

#include "Colours.h"
#include "FrameEncoding.h"
#include "FrameSink.h"
#include "OutputFile.h"

namespace {

class RawSink final : public FrameSink {
public:
    RawSink(const RenderRequest& request, const Plasma& plasma)
        : plasma_(plasma),
          pixels_(static_cast<std::size_t>(request.output_width) * static_cast<std::size_t>(request.output_height)),
          ppm_(request.format == FrameFormat::Ppm),
          header_(ppm_ ? PpmHeader(static_cast<std::int16_t>(request.output_width),
                                   static_cast<std::int16_t>(request.output_height))
                       : std::string()),
          output_(request.output)
    {
    }

    std::unique_ptr<FrameEncoder> MakeEncoder() const override
    {
        return MakeEncoderOf([this](std::int64_t, const std::uint8_t* indices, Bytes& encoded) {
            if (!ppm_) {
                encoded.assign(indices, indices + pixels_);
                return;
            }
            encoded.resize(header_.size() + 3 * pixels_);
            std::memcpy(encoded.data(), header_.data(), header_.size());
            IndicesToColours(plasma_.Colours(), indices, pixels_, ChannelOrder::Rgb, encoded.data() + header_.size());
        });
    }
    void Add(std::int64_t, const Bytes& encoded) override
    {
        output_.Write(encoded.data(), encoded.size());
        ++frames_;
    }
    void Finish() override { output_.Commit(); }
    void Stop() override
    {
        if (frames_ > 0 && !output_.Replaces()) output_.Commit();
    }

private:
    const Plasma& plasma_;
    std::size_t pixels_;
    bool ppm_;
    std::string header_;
    OutputFile output_;
    std::int64_t frames_ = 0;
};

} // namespace

std::unique_ptr<FrameSink> MakeRawSink(const RenderRequest& request, const Plasma& plasma)
{
    return std::make_unique<RawSink>(request, plasma);
}
