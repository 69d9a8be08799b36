/*
 * Fakes the GDI calls: each appends its name and arguments to one shared list and returns a
 * made-up handle or a fixed success, so nothing is drawn. Surfaces do get real memory, and row
 * copies into the newest one are logged as offsets from its start. All of this state is global and
 * lasts until Reset.
 */
#include "RecordingGdi.h"

#include <cstring>
#include <memory>
#include <vector>

namespace recording {

bool fail_memory_context = false;
bool fail_surface = false;
BitmapInfo256 last_info{};
const unsigned char* last_bits = nullptr;

namespace {
long long contexts = 0;
long long bitmaps = 0;
// Owns the pixel memory; DeleteObject leaves it alone, so surface pointers stay valid until Reset.
std::vector<std::unique_ptr<unsigned char[]>> surfaces;

void* Handle(long long number)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(number));
}

void Record(std::string name, std::vector<long long> args)
{
    Calls().push_back({std::move(name), std::move(args)});
}
} // namespace

std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}

void Reset()
{
    Calls().clear();
    fail_memory_context = fail_surface = false;
    contexts = bitmaps = 0;
    surfaces.clear();
    last_info = {};
    last_bits = nullptr;
}

HDC Context(long long number)
{
    return static_cast<HDC>(Handle(number));
}

long long Number(const void* handle)
{
    return static_cast<long long>(reinterpret_cast<std::intptr_t>(handle));
}

} // namespace recording

using namespace recording;

HDC CreateCompatibleDC(HDC hdc)
{
    Record("CreateCompatibleDC", {Number(hdc)});
    // A failed call uses up no number: the first success after Reset is 101.
    return fail_memory_context ? nullptr : Context(ContextBase + ++contexts);
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset)
{
    Record("CreateDIBSection", {Number(hdc), usage, Number(section), offset});
    // Reads a whole BitmapInfo256, so the caller's structure must be that large; copied before the
    // failure check, so a failing call updates it too.
    std::memcpy(&last_info, info, sizeof last_info);
    if (fail_surface) return nullptr;
    surfaces.push_back(std::make_unique<unsigned char[]>(info->bmiHeader.biSizeImage));
    last_bits = surfaces.back().get();
    *bits = surfaces.back().get();
    return static_cast<HBITMAP>(Handle(BitmapBase + ++bitmaps));
}

// With one surface made, selecting 201 returns 299, and selecting 299 returns 201.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    Record("SelectObject", {Number(hdc), Number(object)});
    // One context at a time in these tests: the stock bitmap, then the surface.
    return Number(object) == StockBitmap ? Handle(BitmapBase + bitmaps) : Handle(StockBitmap);
}

UINT SetDIBColorTable(HDC hdc, UINT first, UINT count, const RGBQUAD* colours)
{
    Record("SetDIBColorTable", {Number(hdc), first, count, Number(colours)});
    return count;
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop)
{
    Record("BitBlt", {Number(target), x, y, width, height, Number(source), source_x, source_y, rop});
    return 1;
}

BOOL DeleteObject(HGDIOBJ object)
{
    Record("DeleteObject", {Number(object)});
    return 1;
}

BOOL DeleteDC(HDC hdc)
{
    Record("DeleteDC", {Number(hdc)});
    return 1;
}

void RtlMoveMemory(void* target, const void* source, SIZE_T length)
{
    // Only meaningful for targets inside the newest surface: a copy starting 640 bytes in is
    // logged as 640.
    const long long offset = static_cast<const unsigned char*>(target) - last_bits;
    Record("RtlMoveMemory", {offset, static_cast<long long>(length)});
    std::memmove(target, source, length);
}
