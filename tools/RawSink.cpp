// Streams of frames: raw colour indices, or one binary PPM image per frame.
// A stream of whole frames is valid however it ends, so a failed frame
// keeps the ones before it in a new file; a file that was there is only
// ever replaced by a complete render.

#include <memory>
#include <vector>

#include "FrameEncoding.h"
#include "FrameSinks.h"
#include "OutputFile.h"

namespace {

class RawSink final : public FrameSink {
public:
    RawSink(const RenderRequest& request, const Plasma& plasma)
        : plasma_(plasma), pixels_(static_cast<std::size_t>(request.width) * static_cast<std::size_t>(request.height)),
          ppm_(request.format == FrameFormat::Ppm), output_(request.output)
    {
        if (ppm_) {
            header_ = PpmHeader(request.width, request.height);
            // Left uninitialised, like the index buffer: written before read.
            rgb_.reset(new std::uint8_t[pixels_ * 3]);
        }
    }

    void Add(std::int64_t, const std::uint8_t* indices) override
    {
        if (ppm_) {
            IndicesToRgb(plasma_.Colours(), indices, pixels_, rgb_.get());
            output_.Write(header_.data(), header_.size());
            output_.Write(rgb_.get(), pixels_ * 3);
        } else {
            output_.Write(indices, pixels_);
        }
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
    std::unique_ptr<std::uint8_t[]> rgb_;
    OutputFile output_;
    std::int64_t frames_ = 0;
};

} // namespace

std::unique_ptr<FrameSink> MakeRawSink(const RenderRequest& request, const Plasma& plasma)
{
    return std::make_unique<RawSink>(request, plasma);
}

std::unique_ptr<FrameSink> MakeFrameSink(const RenderRequest& request, const Plasma& plasma)
{
    switch (request.format) {
    case FrameFormat::Png:
        return MakePngSink(request, plasma);
    case FrameFormat::Gif:
        return MakeGifSink(request, plasma);
    default:
        return MakeRawSink(request, plasma);
    }
}

int GifDelay(int fps)
{
    // Nearest whole hundredth to 1/fps, halves up; never below one.
    const int delay = (200 + fps) / (2 * fps);
    return delay < 1 ? 1 : delay;
}
