// One animated GIF of all the frames: the plasma's palette as the global
// colour table, looping forever, every frame whole. Half an animation is
// no animation, so a failed frame keeps nothing.
//
// Each frame of a GIF is compressed on its own, so workers encode frames
// with giflib side by side, each into memory, keeping what giflib writes
// for the frame (its delay, its image descriptor and its compressed data)
// and none of the file around it; the file's own header, loop and trailer
// are giflib's too, written once here.

#include <gif_lib.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "Colours.h"
#include "FrameSink.h"
#include "OutputFile.h"

namespace {

// A frame's delay in hundredths of a second: the nearest to 1/fps, halves
// up; never below one.
int GifDelay(int fps)
{
    const int delay = (200 + fps) / (2 * fps);
    return delay < 1 ? 1 : delay;
}

struct GifCloser {
    void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

[[noreturn]] void Fails(int gif_error)
{
    throw std::runtime_error(std::string("cannot write a GIF: ") + GifErrorString(gif_error));
}

// The screen and its colour table: the same for the file and for each
// frame encoded apart.
void Describe(GifFileType* gif, int width, int height, const GifColorType* colours)
{
    ColorMapObject* map = GifMakeMapObject(Plasma::PaletteSize, colours);
    EGifSetGifVersion(gif, true);
    const bool described = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!described) Fails(map ? gif->Error : E_GIF_ERR_NOT_ENOUGH_MEM);
}

class GifEncoder final : public FrameEncoder {
public:
    GifEncoder(int width, int height, int delay, const GifColorType* colours)
        : width_(width), height_(height), delay_(delay), colours_(colours)
    {
    }

    void Encode(std::int64_t, const std::uint8_t* indices, Bytes& encoded) override
    {
        encoded.clear();
        keep_ = nullptr;
        int error = 0;
        GifFile gif(EGifOpen(this, &GifEncoder::WriteBytes, &error));
        if (!gif) Fails(error);
        Describe(gif.get(), width_, height_, colours_);
        keep_ = &encoded; // from here on, the frame's own bytes
        GraphicsControlBlock timing{};
        timing.DisposalMode = DISPOSAL_UNSPECIFIED;
        timing.DelayTime = delay_;
        timing.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType control[4];
        EGifGCBToExtension(&timing, control);
        Check(gif.get(), EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, sizeof control, control));
        Check(gif.get(), EGifPutImageDesc(gif.get(), 0, 0, width_, height_, false, nullptr));
        for (int y = 0; y < height_; ++y) {
            // giflib reads the row but does not promise so in its signature.
            auto* row = const_cast<GifPixelType*>(indices + static_cast<std::ptrdiff_t>(y) * width_);
            Check(gif.get(), EGifPutLine(gif.get(), row, width_));
        }
        keep_ = nullptr; // the file's trailer, written as it closes, is not the frame's
    }

private:
    static int WriteBytes(GifFileType* gif, const GifByteType* bytes, int count)
    {
        auto* self = static_cast<GifEncoder*>(gif->UserData);
        if (self->keep_) self->keep_->insert(self->keep_->end(), bytes, bytes + count);
        return count;
    }
    static void Check(GifFileType* gif, int result)
    {
        if (result != GIF_OK) Fails(gif->Error);
    }

    int width_, height_, delay_;
    const GifColorType* colours_;
    Bytes* keep_ = nullptr;
};

class GiflibSink final : public FrameSink {
public:
    GiflibSink(const RenderRequest& request, const Plasma& plasma)
        : width_(request.output_width), height_(request.output_height), delay_(GifDelay(request.fps)),
          output_(request.output)
    {
        static_assert(sizeof(GifColorType) == 3, "giflib's colour is three bytes, red, green, blue");
        IndicesToColours(plasma.Colours(), EveryIndex.data(), Plasma::PaletteSize, ChannelOrder::Rgb,
                         reinterpret_cast<std::uint8_t*>(colours_));
        int error = 0;
        gif_.reset(EGifOpen(this, &GiflibSink::WriteBytes, &error));
        if (!gif_) Fail(error);
        try {
            Describe(gif_.get(), width_, height_, colours_);
        } catch (const std::runtime_error&) {
            Fail(gif_->Error);
        }
        // The application extension that makes viewers loop forever.
        const GifByteType loop[] = {1, 0, 0};
        Check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE));
        Check(EGifPutExtensionBlock(gif_.get(), 11, "NETSCAPE2.0"));
        Check(EGifPutExtensionBlock(gif_.get(), sizeof loop, loop));
        Check(EGifPutExtensionTrailer(gif_.get()));
    }

    std::unique_ptr<FrameEncoder> MakeEncoder() const override
    {
        return std::make_unique<GifEncoder>(width_, height_, delay_, colours_);
    }
    void Add(std::int64_t, const Bytes& encoded) override { output_.Write(encoded.data(), encoded.size()); }
    void Finish() override
    {
        int error = 0;
        if (EGifCloseFile(gif_.release(), &error) != GIF_OK) Fail(error);
        output_.Commit();
    }
    void Stop() override {}

private:
    static int WriteBytes(GifFileType* gif, const GifByteType* bytes, int count)
    {
        auto* self = static_cast<GiflibSink*>(gif->UserData);
        const auto written = std::fwrite(bytes, 1, static_cast<std::size_t>(count), self->output_.Stream());
        if (written != static_cast<std::size_t>(count)) self->write_errno_ = errno ? errno : EIO;
        return static_cast<int>(written);
    }
    void Check(int result)
    {
        if (result != GIF_OK) Fail(gif_->Error);
    }
    [[noreturn]] void Fail(int gif_error)
    {
        if (write_errno_ || gif_error == E_GIF_ERR_WRITE_FAILED) output_.Fail(write_errno_);
        Fails(gif_error);
    }

    int width_, height_, delay_;
    GifColorType colours_[Plasma::PaletteSize];
    OutputFile output_;
    GifFile gif_; // closed before the file it writes to
    int write_errno_ = 0;
};

} // namespace

std::unique_ptr<FrameSink> MakeGiflibSink(const RenderRequest& request, const Plasma& plasma)
{
    return std::make_unique<GiflibSink>(request, plasma);
}
