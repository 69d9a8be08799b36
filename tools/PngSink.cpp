// One 8-bit palette PNG per frame, the palette being the plasma's own: the
// pixels are the colour indices themselves, so nothing is converted.

#include <png.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "FrameSinks.h"
#include "OutputFile.h"

namespace {

// Each Add makes, writes and commits an OutputFile of its own, so no file stays open between
// frames. The plasma is read only in the constructor, which copies its colours.
class PngSink final : public FrameSink {
public:
    PngSink(const RenderRequest& request, const Plasma& plasma)
        : width_(request.width), height_(request.height), pattern_(request.output),
          one_file_(request.FrameCount() == 1)
    {
        // PNG_FORMAT_RGB_COLORMAP wants red, green, blue bytes in that order, three an entry:
        // colour 2 fills bytes 6, 7 and 8.
        for (int i = 0; i < Plasma::PaletteSize; ++i) {
            const RGBQUAD& c = plasma.Colours()[i];
            colour_map_[3 * i] = c.rgbRed;
            colour_map_[3 * i + 1] = c.rgbGreen;
            colour_map_[3 * i + 2] = c.rgbBlue;
        }
    }

    // Each frame is its own file, complete once this returns.
    void Add(std::int64_t frame, const std::uint8_t* indices) override
    {
        OutputFile file(one_file_ ? pattern_ : FrameFileName(pattern_, frame));
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(width_);
        image.height = static_cast<png_uint_32>(height_);
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = Plasma::PaletteSize;
        errno = 0;
        const int written = png_image_write_to_stdio(&image, file.Stream(), 0, indices, width_, colour_map_);
        // Taken before png_image_free, which may change errno. The message lives inside image
        // itself, so it can still be read after the free.
        const int error = errno;
        png_image_free(&image);
        if (!written) {
            // A nonzero errno means the system refused the write, and Fail does not return; zero
            // leaves libpng's own message to report.
            if (error) file.Fail(error);
            throw std::runtime_error("cannot write a PNG: " + std::string(image.message));
        }
        // Reached only after a full write: a throw above skips it, and the destructor then removes
        // the temporary file.
        file.Commit();
    }
    void Finish() override {}
    void Stop() override {}

private:
    int width_, height_;
    std::string pattern_;
    bool one_file_;
    png_byte colour_map_[3 * Plasma::PaletteSize];
};

} // namespace

std::unique_ptr<FrameSink> MakePngSink(const RenderRequest& request, const Plasma& plasma)
{
    return std::make_unique<PngSink>(request, plasma);
}
