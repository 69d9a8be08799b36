// Owners for the drawing objects one call of Show makes, so that every way
// out of it releases them in the platform's order.
#pragma once

#include "ModuleTarnwave.h"

// A memory device context compatible with the screen.
class MemoryContext {
public:
    MemoryContext() : dc_(CreateCompatibleDC(nullptr)) {}
    ~MemoryContext()
    {
        if (dc_) DeleteDC(dc_);
    }
    MemoryContext(const MemoryContext&) = delete;
    MemoryContext& operator=(const MemoryContext&) = delete;

    explicit operator bool() const noexcept { return dc_ != nullptr; }
    HDC Handle() const noexcept { return dc_; }

private:
    HDC dc_;
};

// A DIB section made on a memory context and selected into it for as long as
// this lives; on the way out it is selected out again, then deleted.
class SelectedSurface {
public:
    SelectedSurface(HDC memory, const BITMAPINFO* info)
        : memory_(memory), surface_(CreateDIBSection(memory, info, DIB_RGB_COLORS, &bits_, nullptr, 0))
    {
        if (surface_) previous_ = SelectObject(memory_, surface_);
    }
    ~SelectedSurface()
    {
        if (!surface_) return;
        SelectObject(memory_, previous_);
        DeleteObject(surface_);
    }
    SelectedSurface(const SelectedSurface&) = delete;
    SelectedSurface& operator=(const SelectedSurface&) = delete;

    explicit operator bool() const noexcept { return surface_ != nullptr; }
    unsigned char* Bits() const noexcept { return static_cast<unsigned char*>(bits_); }

private:
    HDC memory_;
    void* bits_ = nullptr;
    HBITMAP surface_;
    HGDIOBJ previous_ = nullptr;
};
