// The one boundary between the program and the platform: the drawing calls
// the render loop makes ("Gdi32", plus one memory copy from "Kernel32") and
// the window host's message processing.
//
// On Windows the drawing calls are the toolchain's own declarations. On
// Linux and on the web this header declares our own small layer
// (platform/layer) with the same names, argument orders, structure layouts
// and results, limited to what the render loop relies on:
//   - a handle of 0 means the object could not be made;
//   - DIB sections of 8 bits per pixel (with a 256-entry colour table) and of
//     32 bits per pixel; a positive height stores rows bottom-up, a negative
//     one top-down; rows are padded to a multiple of 4 bytes;
//   - a memory context starts with a 1 x 1 default bitmap selected, and
//     SelectObject hands back whatever was selected before;
//   - BitBlt copies with SRCCOPY only, converting 8-bit indices through the
//     source's colour table;
//   - a bitmap lives in one memory context at a time, and one still
//     selected into a context cannot be deleted;
//   - a window that cannot be drawn in makes BitBlt throw (Gdi.h), as the
//     host reports what escapes the loop.
#pragma once

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#else

#include <cstddef>
#include <cstdint>

// The layer's own, in its namespace; the engine, written against Windows'
// names at global scope, has them there too (below).
namespace gdi {

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using SIZE_T = std::size_t;
using HANDLE = void*;

// Handles are opaque: only the layer knows what stands behind them.
struct TarnwaveDeviceContext;
struct TarnwaveBitmap;
using HDC = TarnwaveDeviceContext*;
using HBITMAP = TarnwaveBitmap*;
using HGDIOBJ = void*;

// One colour-table entry in device order: blue, green, red, then a byte that
// is always zero.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
    DWORD biSize;        // 40
    LONG biWidth;        // pixels
    LONG biHeight;       // > 0: rows stored bottom-up; < 0: top-down
    WORD biPlanes;       // 1
    WORD biBitCount;     // 8 or 32
    DWORD biCompression; // BI_RGB
    DWORD biSizeImage;   // may be 0 for BI_RGB
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed; // 0: the full table for the bit count
    DWORD biClrImportant;
};

// The header followed by its colour table, of as many entries as the header
// says (the declared one is only the first).
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;

} // namespace gdi

using gdi::BI_RGB;
using gdi::BITMAPINFO;
using gdi::BITMAPINFOHEADER;
using gdi::BOOL;
using gdi::BYTE;
using gdi::DIB_RGB_COLORS;
using gdi::DWORD;
using gdi::HANDLE;
using gdi::HBITMAP;
using gdi::HDC;
using gdi::HGDIOBJ;
using gdi::LONG;
using gdi::RGBQUAD;
using gdi::SIZE_T;
using gdi::SRCCOPY;
using gdi::UINT;
using gdi::WORD;

// "Gdi32"
HDC CreateCompatibleDC(HDC hdc);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
UINT SetDIBColorTable(HDC hdc, UINT first, UINT count, const RGBQUAD* colours);
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop);
BOOL DeleteObject(HGDIOBJ object);
BOOL DeleteDC(HDC hdc);

// "Kernel32"
void RtlMoveMemory(void* target, const void* source, SIZE_T length);

#endif

static_assert(sizeof(RGBQUAD) == 4, "a colour-table entry is four bytes");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the bitmap header is 40 bytes");

// Bitmap information with room for a full 256-entry colour table.
struct BitmapInfo256 {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

// The window host's service: dispatch every pending window message to its
// handler on this thread, each handler running to completion, then return.
// Whichever host is linked defines it.
void DoEvents();
