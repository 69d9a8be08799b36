// A compositor's screenshot, a PNG file, read as a grab's picture.
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "EndToEnd.h"

// 0x00RRGGBB, top row first; empty when there is none.
inline Picture ReadScreenshot(const std::filesystem::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (path.empty() || !png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_BGRA; // 0xAARRGGBB, read as this machine's words
    std::vector<std::uint32_t> pixels(PNG_IMAGE_SIZE(image) / 4);
    const bool read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    png_image_free(&image);
    if (!read) return {};
    for (auto& pixel : pixels) pixel &= 0xFFFFFF;
    return {static_cast<int>(image.width), static_cast<int>(image.height), std::move(pixels)};
}
