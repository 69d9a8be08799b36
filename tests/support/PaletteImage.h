// An 8-bit palette PNG read back with libpng as it is stored: its palette
// and its indices, for the tests of both builds' PNGs.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// An 8-bit palette PNG as it is stored: its palette and its indices.
struct PaletteImage {
    int width = 0, height = 0, bit_depth = 0, colour_type = -1;
    std::vector<png_color> palette;
    std::string indices;
};

inline PaletteImage ReadPng(const std::filesystem::path& path)
{
    PaletteImage image;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        image.width = static_cast<int>(png_get_image_width(png, info));
        image.height = static_cast<int>(png_get_image_height(png, info));
        image.bit_depth = png_get_bit_depth(png, info);
        image.colour_type = png_get_color_type(png, info);
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count)) image.palette.assign(colours, colours + count);
        if (image.colour_type == PNG_COLOR_TYPE_PALETTE && image.bit_depth == 8) {
            image.indices.resize(static_cast<std::size_t>(image.width) * image.height);
            for (int y = 0; y < image.height; ++y)
                png_read_row(png,
                             reinterpret_cast<png_bytep>(&image.indices[static_cast<std::size_t>(y) * image.width]),
                             nullptr);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return image;
}
