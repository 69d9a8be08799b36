// Our stand-in for the platform's drawing services, under the Linux and the
// web hosts. It provides
// what the render loop relies on and no more:
//   - memory contexts compatible with the screen, each born holding a stock
//     1 x 1 bitmap;
//   - DIB sections of 8 bits per pixel (256-entry colour table) and of 32
//     bits per pixel, bottom-up or top-down, rows padded to 4 bytes, bits
//     zeroed;
//   - BitBlt with SRCCOPY from a memory context holding an 8- or 32-bit
//     section into a 32-bit section or a window;
//   - window contexts, made by the window host (Gdi.h), drawing either pixel
//     for pixel or, given a logical size, scaled to fit (Presentation.h).
// It does not provide: other bit depths or compressions, palettes in the
// DIB_PAL_COLORS sense, file-mapped sections, raster operations other than
// SRCCOPY, stretching between memory contexts, or drawing into 8-bit targets.
// Everything happens on the caller's thread; the layer keeps no locks.

#include "Gdi.h"
#include "Presentation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>

namespace gdi {
namespace {

struct Object {
    virtual ~Object() = default;
};

struct Context;

struct Bitmap final : Object {
    int width = 1;
    int height = 1;
    int bits_per_pixel = 1;
    int stride = 4;
    bool bottom_up = true;
    bool stock = false;
    RGBQUAD colours[256] = {};
    std::unique_ptr<std::uint8_t[]> bits;
    const Context* selected_into = nullptr;

    std::uint8_t* Row(int y) const
    {
        const int stored = bottom_up ? height - 1 - y : y;
        return bits.get() + static_cast<std::ptrdiff_t>(stored) * stride;
    }
};

struct Context : Object {};

struct MemoryContext final : Context {
    Bitmap* selected = nullptr;
};

struct WindowContext final : Context {
    explicit WindowContext(WindowTarget& t) : target(t) {}
    WindowTarget& target;
    std::optional<Scaling> scaling; // none: pixels land as they are
    Presentation presentation;      // how a scaled picture is drawn
    // The last copy into it, for Repaint: the source by its handle, so a
    // context deleted since is found gone rather than read.
    struct Copied {
        HDC source = nullptr;
        int x = 0, y = 0, width = 0, height = 0, source_x = 0, source_y = 0;
    } last;
};

// Every live object, by its handle.
std::unordered_map<const void*, std::unique_ptr<Object>>& Live()
{
    static std::unordered_map<const void*, std::unique_ptr<Object>> objects;
    return objects;
}

template <class Kind>
Kind* Find(const void* handle)
{
    if (!handle) return nullptr;
    const auto found = Live().find(handle);
    return found == Live().end() ? nullptr : dynamic_cast<Kind*>(found->second.get());
}

template <class Kind>
Kind* Adopt(std::unique_ptr<Kind> object)
{
    Kind* raw = object.get();
    Live().emplace(raw, std::move(object));
    return raw;
}

// The bitmap every new memory context holds, as on the platform: one
// monochrome pixel, never deleted.
Bitmap* StockBitmap()
{
    static Bitmap* stock = [] {
        auto bitmap = std::make_unique<Bitmap>();
        bitmap->stock = true;
        bitmap->bits = std::make_unique<std::uint8_t[]>(4);
        return Adopt(std::move(bitmap));
    }();
    return stock;
}

HDC AsHandle(Context* context)
{
    return reinterpret_cast<HDC>(context);
}

HBITMAP AsHandle(Bitmap* bitmap)
{
    return reinterpret_cast<HBITMAP>(bitmap);
}

// One row of 8-bit indices as 32-bit pixels through a colour table: eight
// indices a load, each pixel its table entry.
static_assert(std::endian::native == std::endian::little, "index x is the low byte of a load at x");

void ConvertRow(const std::uint32_t (&colours)[256], const std::uint8_t* from, std::uint8_t* to, int width)
{
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, from + x, sizeof eight);
        for (int k = 0; k < 8; ++k) {
            const std::uint32_t pixel = colours[(eight >> (8 * k)) & 0xFF];
            std::memcpy(to + 4 * (x + k), &pixel, 4);
        }
    }
    for (; x < width; ++x) std::memcpy(to + 4 * x, &colours[from[x]], 4);
}

// Blue, green, red, unused as red, green, blue, opaque.
std::uint32_t RedFirst(std::uint32_t pixel)
{
    return 0xFF000000u | (pixel & 0x0000FF00u) | (pixel >> 16 & 0xFFu) | (pixel & 0xFFu) << 16;
}

// The colour of each index of an 8-bit bitmap as the 32 bits a target holds:
// its table entry's bytes with the fourth zeroed (0xFF for an opaque
// target), or in the target's order.
void ColoursOf(const Bitmap& bitmap, std::uint32_t (&colours)[256], const PixelTarget& target)
{
    for (int i = 0; i < 256; ++i) {
        RGBQUAD colour = bitmap.colours[i];
        colour.rgbReserved = 0;
        std::memcpy(&colours[i], &colour, 4);
        colours[i] = target.red_first ? RedFirst(colours[i]) : colours[i] | target.FourthByte();
    }
}

// count pixels of a source row from `from` as 32-bit pixels: copied (in
// the target's order), or converted through the colours of an 8-bit source.
void RowAs32(const Bitmap& source, const std::uint32_t (&colours)[256], const std::uint8_t* from, std::uint8_t* to,
             int count, const PixelTarget& target)
{
    if (source.bits_per_pixel == 8) {
        ConvertRow(colours, from, to, count);
    } else if (!target.red_first && !target.opaque) {
        std::memcpy(to, from, static_cast<std::size_t>(count) * 4);
    } else {
        for (int x = 0; x < count; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, from + 4 * x, 4);
            pixel = target.red_first ? RedFirst(pixel) : (pixel & 0xFFFFFFu) | target.FourthByte();
            std::memcpy(to + 4 * x, &pixel, 4);
        }
    }
}

PixelTarget PixelsOf(const Bitmap& bitmap)
{
    const std::ptrdiff_t pitch = bitmap.bottom_up ? -bitmap.stride : bitmap.stride;
    return {bitmap.Row(0), pitch, bitmap.width, bitmap.height};
}

// The source's pixels, width × height from (source_x, source_y), to (x, y)
// of target, both clipped to their bounds.
bool Copy(const Bitmap& source, int source_x, int source_y, const PixelTarget& target, int x, int y, int width,
          int height)
{
    if (source.bits_per_pixel != 8 && source.bits_per_pixel != 32) return false;
    // Clip against the source, then the target, moving both origins together.
    auto clip = [&](int& from, int& to, int& extent, int limit_from, int limit_to) {
        const long long shift = std::max({0LL, -static_cast<long long>(from), -static_cast<long long>(to)});
        from = static_cast<int>(from + shift);
        to = static_cast<int>(to + shift);
        const long long room =
            std::min(static_cast<long long>(limit_from) - from, static_cast<long long>(limit_to) - to);
        extent = static_cast<int>(std::clamp(static_cast<long long>(extent) - shift, 0LL, std::max(0LL, room)));
    };
    clip(source_x, x, width, source.width, target.width);
    clip(source_y, y, height, source.height, target.height);

    std::uint32_t colours[256];
    if (source.bits_per_pixel == 8) ColoursOf(source, colours, target);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* from = source.Row(source_y + row) + source_x * (source.bits_per_pixel / 8);
        RowAs32(source, colours, from, target.row0 + (y + row) * target.pitch + x * 4, width, target);
    }
    return true;
}

// The source's pixels from (source_x, source_y) as the logical rectangle
// (x, y, width, height) of a scaled picture.
bool Scale(const Bitmap& source, int source_x, int source_y, Presentation& presentation, const ScaledPicture& picture,
           const PixelTarget& device, int x, int y, int width, int height)
{
    if (source.bits_per_pixel != 8 && source.bits_per_pixel != 32) return false;
    std::uint32_t colours[256];
    if (source.bits_per_pixel == 8) ColoursOf(source, colours, device);
    presentation.Draw(device, picture, x, y, width, height,
                      [&](int logical_y, int logical_x, int count, std::uint32_t* out) {
        const int from_y = source_y + (logical_y - y);
        const int from_x = source_x + (logical_x - x);
        if (from_y < 0 || from_y >= source.height || from_x < 0 || from_x >= source.width) return 0;
        const int kept = std::min(count, source.width - from_x);
        RowAs32(source, colours, source.Row(from_y) + from_x * (source.bits_per_pixel / 8),
                reinterpret_cast<std::uint8_t*>(out), kept, device);
        return kept;
    });
    return true;
}

} // namespace

HDC CreateWindowContext(WindowTarget& target)
{
    try {
        return AsHandle(Adopt(std::make_unique<WindowContext>(target)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

BOOL SetLogicalSize(HDC hdc, int width, int height)
{
    auto* window = Find<WindowContext>(hdc);
    if (!window || width < 1 || height < 1) return 0;
    window->scaling.emplace(width, height);
    return 1;
}

BOOL Repaint(HDC hdc)
{
    const auto* window = Find<WindowContext>(hdc);
    if (!window || !window->last.source) return 0;
    const auto copied = window->last; // BitBlt sets it anew
    return BitBlt(hdc, copied.x, copied.y, copied.width, copied.height, copied.source, copied.source_x, copied.source_y,
                  SRCCOPY);
}

BOOL ReleaseWindowContext(HDC hdc)
{
    if (!Find<WindowContext>(hdc)) return 0;
    Live().erase(hdc);
    return 1;
}

std::size_t LiveObjects()
{
    const Bitmap* stock = StockBitmap();
    return Live().size() - Live().count(stock);
}

} // namespace gdi

using namespace gdi;

HDC CreateCompatibleDC(HDC hdc)
{
    if (hdc && !Find<Context>(hdc)) return nullptr;
    try {
        auto context = std::make_unique<MemoryContext>();
        context->selected = StockBitmap();
        return AsHandle(Adopt(std::move(context)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset)
{
    if (bits) *bits = nullptr;
    if (hdc && !Find<Context>(hdc)) return nullptr;
    if (!info || usage != DIB_RGB_COLORS || section || offset) return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const bool supported = header.biSize >= sizeof(BITMAPINFOHEADER) && header.biPlanes == 1 &&
                           header.biCompression == BI_RGB && (header.biBitCount == 8 || header.biBitCount == 32);
    if (!supported || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biHeight == std::numeric_limits<LONG>::min())
        return nullptr;
    if (header.biBitCount == 8 && header.biClrUsed > 256) return nullptr;

    const long long stride = (static_cast<long long>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    const long long rows = header.biHeight < 0 ? -static_cast<long long>(header.biHeight) : header.biHeight;
    if (stride * rows > std::numeric_limits<std::int32_t>::max()) return nullptr;

    try {
        auto bitmap = std::make_unique<Bitmap>();
        bitmap->width = header.biWidth;
        bitmap->height = static_cast<int>(rows);
        bitmap->bits_per_pixel = header.biBitCount;
        bitmap->stride = static_cast<int>(stride);
        bitmap->bottom_up = header.biHeight > 0;
        bitmap->bits = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(stride * rows));
        if (header.biBitCount == 8) {
            const auto* table =
                reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const std::uint8_t*>(info) + header.biSize);
            const DWORD used = header.biClrUsed ? header.biClrUsed : 256;
            std::copy(table, table + used, bitmap->colours);
        }
        if (bits) *bits = bitmap->bits.get();
        return AsHandle(Adopt(std::move(bitmap)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    auto* context = Find<MemoryContext>(hdc);
    auto* bitmap = Find<Bitmap>(object);
    if (!context || !bitmap) return nullptr;
    if (bitmap == context->selected) return bitmap;
    // A bitmap lives in one context at a time; the stock one in any number.
    if (!bitmap->stock && bitmap->selected_into) return nullptr;
    Bitmap* previous = context->selected;
    previous->selected_into = nullptr;
    if (!bitmap->stock) bitmap->selected_into = context;
    context->selected = bitmap;
    return previous;
}

UINT SetDIBColorTable(HDC hdc, UINT first, UINT count, const RGBQUAD* colours)
{
    auto* context = Find<MemoryContext>(hdc);
    if (!context || !colours || context->selected->bits_per_pixel != 8 || first >= 256) return 0;
    const UINT set = std::min<UINT>(count, 256 - first);
    std::copy(colours, colours + set, context->selected->colours + first);
    return set;
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop)
{
    const auto* from = Find<MemoryContext>(source);
    if (rop != SRCCOPY || !from) return 0;
    if (const auto* memory = Find<MemoryContext>(target)) {
        if (memory->selected->bits_per_pixel != 32) return 0;
        return Copy(*from->selected, source_x, source_y, PixelsOf(*memory->selected), x, y, width, height);
    }
    if (auto* window = Find<WindowContext>(target)) {
        window->last = {source, x, y, width, height, source_x, source_y};
        PixelTarget pixels;
        Scaling* scaling = window->scaling ? &*window->scaling : nullptr;
        if (!window->target.Begin(pixels, scaling)) return 0;
        const bool copied = scaling && !scaling->ShowsAsIs(pixels.width, pixels.height)
                                ? Scale(*from->selected, source_x, source_y, window->presentation,
                                        scaling->On(pixels.width, pixels.height), pixels, x, y, width, height)
                                : Copy(*from->selected, source_x, source_y, pixels, x, y, width, height);
        window->target.End();
        return copied;
    }
    return 0;
}

BOOL DeleteObject(HGDIOBJ object)
{
    auto* bitmap = Find<Bitmap>(object);
    if (!bitmap || bitmap->selected_into) return 0;
    if (!bitmap->stock) Live().erase(object);
    return 1;
}

BOOL DeleteDC(HDC hdc)
{
    auto* context = Find<MemoryContext>(hdc);
    if (!context) return 0;
    context->selected->selected_into = nullptr;
    Live().erase(hdc);
    return 1;
}

void RtlMoveMemory(void* target, const void* source, SIZE_T length)
{
    std::memmove(target, source, length);
}
