// One 8-bit palette PNG per frame, the palette being the plasma's own: the
// pixels are the colour indices themselves, so nothing is converted.
//
// Compression was chosen by measuring the loop's frames: the indices barely
// compress as they stand (0.99 of raw at zlib's default level, most of the
// time spent), but each row less the row above (the Up filter) does, and
// zlib's run-length strategy finds those runs fastest: 0.81 of raw in under
// half the time. Enlarged frames gain most, their repeated rows becoming
// runs of zeros.

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>
#include <stdexcept>
#include <string>

#include "Colours.h"
#include "FrameSink.h"

namespace {

class PngEncoder final : public FrameEncoder {
public:
    PngEncoder(int width, int height, const png_color* palette) : width_(width), height_(height), palette_(palette) {}

    void Encode(std::int64_t, const std::uint8_t* indices, Bytes& encoded) override
    {
        encoded.clear();
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngEncoder::Fail, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!info) {
            png_destroy_write_struct(&png, nullptr);
            throw std::runtime_error("cannot write a PNG: not enough memory");
        }
        // libpng reports errors by longjmp; only plain data lives in this frame.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            throw std::runtime_error("cannot write a PNG: " + message_);
        }
        png_set_write_fn(png, &encoded, &PngEncoder::Append, nullptr);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8,
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, palette_, Plasma::PaletteSize);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_strategy(png, Z_RLE);
        png_write_info(png, info);
        for (int y = 0; y < height_; ++y) png_write_row(png, indices + static_cast<std::ptrdiff_t>(y) * width_);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
    }

private:
    static void Append(png_structp png, png_bytep bytes, png_size_t count)
    {
        auto* encoded = static_cast<Bytes*>(png_get_io_ptr(png));
        bool kept = true;
        try {
            encoded->insert(encoded->end(), bytes, bytes + count);
        } catch (const std::bad_alloc&) {
            kept = false; // reported below, once out of the handler
        }
        if (!kept) png_error(png, "not enough memory");
    }
    [[noreturn]] static void Fail(png_structp png, png_const_charp message)
    {
        static_cast<PngEncoder*>(png_get_error_ptr(png))->message_ = message;
        png_longjmp(png, 1);
    }

    int width_, height_;
    const png_color* palette_;
    std::string message_;
};

class LibpngSink final : public FilePerFrameSink {
public:
    LibpngSink(const RenderRequest& request, const Plasma& plasma)
        : FilePerFrameSink(request), width_(request.output_width), height_(request.output_height)
    {
        static_assert(sizeof(png_color) == 3, "libpng's colour is three bytes, red, green, blue");
        IndicesToColours(plasma.Colours(), EveryIndex.data(), Plasma::PaletteSize, ChannelOrder::Rgb,
                         reinterpret_cast<std::uint8_t*>(palette_));
    }

    std::unique_ptr<FrameEncoder> MakeEncoder() const override
    {
        return std::make_unique<PngEncoder>(width_, height_, palette_);
    }

private:
    int width_, height_;
    png_color palette_[Plasma::PaletteSize];
};

} // namespace

std::unique_ptr<FrameSink> MakeLibpngSink(const RenderRequest& request, const Plasma& plasma)
{
    return std::make_unique<LibpngSink>(request, plasma);
}
