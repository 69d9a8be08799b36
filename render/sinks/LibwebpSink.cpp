// One animated WebP, lossless, through libwebp: workers encode each frame
// as a lossless picture of its own, side by side, and libwebpmux puts them
// together as the frames of an animation that loops forever. Every frame is
// whole, so the file is the same however many workers made it.

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "Colours.h"
#include "FrameSink.h"
#include "OutputFile.h"

namespace {

// The effort libwebp spends, the least: measured on the whole loop, its
// method 4 at quality 75 took 3.2 times as long for a file 1.5% smaller
// (the frames are a palette's indices, which it finds at any effort).
constexpr int Method = 0;
constexpr float Effort = 0;

struct MuxDelete {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

[[noreturn]] void Fails(const std::string& why)
{
    throw std::runtime_error("cannot write a WebP: " + why);
}

class WebpEncoder final : public FrameEncoder {
public:
    WebpEncoder(int width, int height, const Plasma::ColourTable& colours)
        : width_(width), height_(height), colours_(colours)
    {
    }

    void Encode(std::int64_t, const std::uint8_t* indices, Bytes& encoded) override
    {
        WebPConfig config;
        if (!WebPConfigInit(&config)) Fails("this libwebp does not match its headers");
        config.lossless = 1;
        config.exact = 1;
        config.method = Method;
        config.quality = Effort;
        WebPPicture picture;
        if (!WebPPictureInit(&picture)) Fails("this libwebp does not match its headers");
        picture.use_argb = 1;
        picture.width = width_;
        picture.height = height_;
        if (!WebPPictureAlloc(&picture)) throw std::bad_alloc();
        for (int y = 0; y < height_; ++y)
            IndicesToArgb(colours_, indices + static_cast<std::ptrdiff_t>(y) * width_, static_cast<std::size_t>(width_),
                          picture.argb + static_cast<std::ptrdiff_t>(y) * picture.argb_stride);
        encoded.clear();
        picture.writer = &WebpEncoder::Append;
        picture.custom_ptr = &encoded;
        const bool done = WebPEncode(&config, &picture);
        const WebPEncodingError error = picture.error_code;
        WebPPictureFree(&picture);
        if (!done) {
            if (error == VP8_ENC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
            Fails("libwebp's error " + std::to_string(static_cast<int>(error)));
        }
    }

private:
    static int Append(const std::uint8_t* bytes, std::size_t count, const WebPPicture* picture)
    {
        auto* encoded = static_cast<Bytes*>(picture->custom_ptr);
        try {
            encoded->insert(encoded->end(), bytes, bytes + count);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return 1;
    }

    int width_, height_;
    const Plasma::ColourTable& colours_;
};

class LibwebpSink final : public FrameSink {
public:
    LibwebpSink(const RenderRequest& request, const Plasma& plasma)
        : width_(request.output_width), height_(request.output_height),
          duration_((2000 + request.fps) / (2 * request.fps)), colours_(plasma.Colours()), output_(request.output),
          mux_(WebPMuxNew())
    {
        if (!mux_) throw std::bad_alloc();
    }

    std::unique_ptr<FrameEncoder> MakeEncoder() const override
    {
        return std::make_unique<WebpEncoder>(width_, height_, colours_);
    }

    void Add(std::int64_t, const Bytes& encoded) override
    {
        WebPMuxFrameInfo frame{};
        frame.bitstream.bytes = encoded.data();
        frame.bitstream.size = encoded.size();
        frame.duration = duration_;
        frame.id = WEBP_CHUNK_ANMF;
        frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
        frame.blend_method = WEBP_MUX_NO_BLEND;
        Check(WebPMuxPushFrame(mux_.get(), &frame, 1));
    }

    void Finish() override
    {
        const WebPMuxAnimParams loop{0xFF000000u, 0}; // a black background; 0 plays forever
        Check(WebPMuxSetAnimationParams(mux_.get(), &loop));
        Check(WebPMuxSetCanvasSize(mux_.get(), width_, height_));
        WebPData assembled;
        WebPDataInit(&assembled);
        Check(WebPMuxAssemble(mux_.get(), &assembled));
        mux_.reset(); // the frames, no longer needed, before the file is written
        try {
            output_.Write(assembled.bytes, assembled.size);
        } catch (...) {
            WebPDataClear(&assembled);
            throw;
        }
        WebPDataClear(&assembled);
        output_.Commit();
    }
    void Stop() override {}

private:
    static void Check(WebPMuxError result)
    {
        if (result == WEBP_MUX_OK) return;
        if (result == WEBP_MUX_MEMORY_ERROR) throw std::bad_alloc();
        Fails("libwebpmux's error " + std::to_string(static_cast<int>(result)));
    }

    int width_, height_, duration_;
    const Plasma::ColourTable& colours_;
    OutputFile output_;
    std::unique_ptr<WebPMux, MuxDelete> mux_;
};

} // namespace

void CheckLibwebpTakes(const RenderRequest& request)
{
    if (request.output_width > WEBP_MAX_DIMENSION || request.output_height > WEBP_MAX_DIMENSION)
        throw UsageError("a WebP holds pictures up to " + std::to_string(WEBP_MAX_DIMENSION) + " a side, not " +
                         std::to_string(request.output_width) + "x" + std::to_string(request.output_height));
}

std::unique_ptr<FrameSink> MakeLibwebpSink(const RenderRequest& request, const Plasma& plasma)
{
    CheckLibwebpTakes(request);
    return std::make_unique<LibwebpSink>(request, plasma);
}
