// Show: the program's main loop. Each pass lets the window handle its
// messages, then draws one frame through an 8-bit palette surface.

#include <cstdint>
#include <memory>

#include "Plasma.h"
#include "SurfaceOwners.h"
#include "Synthesis.h"

namespace {

// Bytes per surface row: the width rounded up to a multiple of 4.
std::int32_t StrideOf(std::int16_t width)
{
    return (width * 8 + 31) / 32 * 4;
}

// An 8-bit, bottom-up surface of width × height; its colour table is filled
// in once the surface exists.
BitmapInfo256 SurfaceInfo(std::int16_t width, std::int16_t height)
{
    BitmapInfo256 info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(height * StrideOf(width));
    return info;
}

} // namespace

void Plasma::Halt() noexcept
{
    Running = false;
}

void Plasma::Show(HDC hdc, std::int16_t width, std::int16_t height)
{
    Running = true;

    // Released in reverse: the surface is selected out and deleted, then the
    // memory context, and the pixel buffer goes last.
    std::unique_ptr<std::uint8_t[]> pixels;
    const MemoryContext memory;
    if (!memory) return;
    if (width < 1 || height < 1) return; // no pixels, no surface
    const std::int32_t stride = StrideOf(width);
    const BitmapInfo256 info = SurfaceInfo(width, height);
    const SelectedSurface surface(memory.Handle(), reinterpret_cast<const BITMAPINFO*>(&info));
    if (!surface) return;
    SetDIBColorTable(memory.Handle(), 0, PaletteSize, Palette);
    pixels.reset(new std::uint8_t[static_cast<std::size_t>(width) * static_cast<std::size_t>(height)]);
    FrameSynthesis frame(*this, width, height);

    std::int16_t phase = 0;
    for (;;) {
        DoEvents(); // the window's events, Halt among them
        if (!Running) break;
        phase = NextPhase(phase);
        frame.BeginFrame(phase);
        for (std::int16_t y = 0; y < height; ++y) {
            std::uint8_t* row = pixels.get() + static_cast<std::ptrdiff_t>(y) * width;
            frame.Row(y, row);
            // The surface is stored bottom-up: frame row y is storage row height-1-y.
            RtlMoveMemory(surface.Bits() + static_cast<std::ptrdiff_t>(height - 1 - y) * stride, row,
                          static_cast<SIZE_T>(width));
        }
        BitBlt(hdc, 0, 0, width, height, memory.Handle(), 0, 0, SRCCOPY);
    }
}
