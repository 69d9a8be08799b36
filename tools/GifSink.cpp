// One animated GIF of all the frames: the plasma's palette as the global
// colour table, looping forever, every frame whole. Half an animation is
// no animation, so a failed frame keeps nothing.

#include <gif_lib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FrameSinks.h"
#include "OutputFile.h"

namespace {

// Closes the GIF when a sink is dropped unfinished or its constructor throws; the result is
// ignored, since that output is not kept.
struct GifCloser {
    void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};

class GifSink final : public FrameSink {
public:
    GifSink(const RenderRequest& request, const Plasma& plasma)
        : width_(request.width), height_(request.height), delay_(GifDelay(request.fps)), output_(request.output)
    {
        int error = 0;
        // giflib keeps this pointer as UserData and hands it back to WriteBytes, so the sink must
        // stay at one address while the GIF is open.
        gif_.reset(EGifOpen(this, &GifSink::WriteBytes, &error));
        if (!gif_) Fail(error);
        GifColorType colours[Plasma::PaletteSize];
        for (int i = 0; i < Plasma::PaletteSize; ++i) {
            const RGBQUAD& c = plasma.Colours()[i];
            colours[i] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
        }
        ColorMapObject* map = GifMakeMapObject(Plasma::PaletteSize, colours);
        // Extensions need the GIF89a version, which has to be set before the screen description
        // writes the header.
        EGifSetGifVersion(gif_.get(), true);
        const bool described = map && EGifPutScreenDesc(gif_.get(), width_, height_, 8, 0, map) == GIF_OK;
        // giflib has made its own copy of the map, so ours is freed whether or not the call
        // succeeded, and before Fail can throw.
        GifFreeMapObject(map);
        if (!described) Fail(gif_->Error);
        // The application extension that makes viewers loop forever.
        const GifByteType loop[] = {1, 0, 0};
        Check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE));
        Check(EGifPutExtensionBlock(gif_.get(), 11, "NETSCAPE2.0"));
        Check(EGifPutExtensionBlock(gif_.get(), sizeof loop, loop));
        Check(EGifPutExtensionTrailer(gif_.get()));
    }
    void Add(std::int64_t, const std::uint8_t* indices) override
    {
        GraphicsControlBlock timing{};
        timing.DisposalMode = DISPOSAL_UNSPECIFIED;
        timing.DelayTime = delay_;
        timing.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType control[4];
        EGifGCBToExtension(&timing, control);
        // The control block applies to the image that follows it, so it is written anew before
        // every frame.
        Check(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, sizeof control, control));
        // The null map makes the frame use the global colour table.
        Check(EGifPutImageDesc(gif_.get(), 0, 0, width_, height_, false, nullptr));
        for (int y = 0; y < height_; ++y) {
            // giflib reads the row but does not promise so in its signature.
            auto* row = const_cast<GifPixelType*>(indices + static_cast<std::ptrdiff_t>(y) * width_);
            Check(EGifPutLine(gif_.get(), row, width_));
        }
    }

    void Finish() override
    {
        int error = 0;
        // Closing writes the GIF's trailer, so it comes before Commit. It also frees the
        // structure, even when it fails, hence release(): the deleter must not close it a second
        // time.
        if (EGifCloseFile(gif_.release(), &error) != GIF_OK) Fail(error);
        output_.Commit();
    }
    // Nothing is committed, so destroying the sink closes the GIF and then removes the temporary
    // file.
    void Stop() override {}

private:
    static int WriteBytes(GifFileType* gif, const GifByteType* bytes, int count)
    {
        auto* self = static_cast<GifSink*>(gif->UserData);
        const auto written = std::fwrite(bytes, 1, static_cast<std::size_t>(count), self->output_.Stream());
        // giflib learns of a short write only from the count returned; the system's reason is kept
        // here for Fail, never as zero.
        if (written != static_cast<std::size_t>(count)) self->write_errno_ = errno ? errno : EIO;
        return static_cast<int>(written);
    }
    void Check(int result)
    {
        if (result != GIF_OK) Fail(gif_->Error);
    }
    [[noreturn]] void Fail(int gif_error)
    {
        // A failed write is reported with the output's name and the system's reason, which say
        // more than giflib's code. That call throws, so the line after it serves giflib's other
        // errors.
        if (write_errno_ || gif_error == E_GIF_ERR_WRITE_FAILED) output_.Fail(write_errno_);
        throw std::runtime_error(std::string("cannot write a GIF: ") + GifErrorString(gif_error));
    }

    int width_, height_, delay_;
    OutputFile output_;
    std::unique_ptr<GifFileType, GifCloser> gif_; // closed before the file it writes to
    int write_errno_ = 0;
};

} // namespace

std::unique_ptr<FrameSink> MakeGifSink(const RenderRequest& request, const Plasma& plasma)
{
    return std::make_unique<GifSink>(request, plasma);
}
