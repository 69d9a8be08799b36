// For the scaling benchmark: a frame in an 8-bit palette surface, and a
// 32-bit screen in memory that the platform's drawing calls show it on,
// scaled as the window hosts do.
#pragma once

#include <cstdint>
#include <vector>

#include "ModuleTarnwave.h"
#include "Plasma.h"
#include "Synthesis.h"

#if defined(_WIN32)
#include "Mapping.h"
#else
#include "Gdi.h"
#endif

inline constexpr int FrameWidth = 601;
inline constexpr int FrameHeight = 400;

class FrameSurface {
public:
    explicit FrameSurface(const Plasma& plasma)
    {
        BitmapInfo256 info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), FrameWidth, FrameHeight, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
        for (int i = 0; i < Plasma::PaletteSize; ++i) info.bmiColors[i] = plasma.Colours()[i];
        void* bits = nullptr;
        surface_ = CreateDIBSection(dc_, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        previous_ = SelectObject(dc_, surface_);
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(FrameWidth) * FrameHeight);
        SynthesizeFrame(plasma, 1, FrameWidth, FrameHeight, frame.data());
        const int stride = (FrameWidth + 3) / 4 * 4;
        for (int y = 0; y < FrameHeight; ++y)
            for (int x = 0; x < FrameWidth; ++x)
                static_cast<std::uint8_t*>(bits)[(FrameHeight - 1 - y) * stride + x] = frame[y * FrameWidth + x];
    }
    ~FrameSurface()
    {
        SelectObject(dc_, previous_);
        DeleteObject(surface_);
        DeleteDC(dc_);
    }
    void CopyTo(HDC screen) const { BitBlt(screen, 0, 0, FrameWidth, FrameHeight, dc_, 0, 0, SRCCOPY); }

private:
    HDC dc_ = CreateCompatibleDC(nullptr);
    HBITMAP surface_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

#if defined(_WIN32)
// A 32-bit DIB section of the screen's size, its context mapped as the
// Win32 host maps a window's.
class ScreenTarget {
public:
    ScreenTarget(int width, int height)
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous_ = SelectObject(dc_, bitmap_);
        MapDesignOnto(dc_, FrameWidth, FrameHeight, width, height);
    }
    ~ScreenTarget()
    {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }

private:
    HDC dc_ = CreateCompatibleDC(nullptr);
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};
#else
// Pixels in memory behind a window context, given the frame's logical size
// as the SDL host gives its window's.
class ScreenTarget final : public gdi::WindowTarget {
public:
    ScreenTarget(int width, int height)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height)
    {
        dc_ = gdi::CreateWindowContext(*this);
        gdi::SetLogicalSize(dc_, FrameWidth, FrameHeight);
    }
    ~ScreenTarget() override { gdi::ReleaseWindowContext(dc_); }
    bool Begin(gdi::PixelTarget& pixels, gdi::Scaling*) override
    {
        pixels = {reinterpret_cast<std::uint8_t*>(pixels_.data()), width_ * 4, width_, height_};
        return true;
    }
    void End() override {}
    HDC Dc() const { return dc_; }

private:
    int width_, height_;
    std::vector<std::uint32_t> pixels_;
    HDC dc_ = nullptr;
};
#endif
