// A 32-bit drawing target in memory: a top-down DIB section selected into its
// own memory context. What reaches it through BitBlt can be read back exactly.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "ModuleTarnwave.h"
#include "Plasma.h"
#include "Synthesis.h"

// A colour as the 32 bits a target holds: its RGBQUAD bytes, reserved 0.
inline std::uint32_t Bits32(RGBQUAD colour)
{
    colour.rgbReserved = 0;
    std::uint32_t bits;
    std::memcpy(&bits, &colour, 4);
    return bits;
}

class MemoryTarget {
public:
    MemoryTarget(int width, int height, std::uint32_t fill = 0x00FEEDFE) : width_(width), height_(height)
    {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<std::uint32_t*>(bits);
        previous_ = SelectObject(dc_, bitmap_);
        for (int i = 0; i < width * height; ++i) bits_[i] = fill;
    }
    ~MemoryTarget()
    {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemoryTarget(const MemoryTarget&) = delete;
    MemoryTarget& operator=(const MemoryTarget&) = delete;

    bool Made() const { return dc_ && bitmap_ && bits_ && previous_; }
    HDC Dc() const { return dc_; }
    std::uint32_t At(int x, int y) const { return bits_[y * width_ + x]; }
    std::vector<std::uint32_t> Pixels() const { return {bits_, bits_ + width_ * height_}; }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* bits_ = nullptr;
};

// The frame at a phase as a 32-bit target shows it through the palette.
inline std::vector<std::uint32_t> ShownFrame(const Plasma& plasma, int phase, int width, int height)
{
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
    SynthesizeFrame(plasma, static_cast<std::int16_t>(phase), static_cast<std::int16_t>(width),
                    static_cast<std::int16_t>(height), indices.data());
    std::vector<std::uint32_t> shown(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) shown[i] = Bits32(plasma.Colours()[indices[i]]);
    return shown;
}
