/*
 * Holds a screen saver's frame in an off-screen bitmap and copies it to every monitor, and opens
 * the preview's child window. MakePicture comes first, as ShowOnEveryMonitor does nothing without
 * its context. PlaceOnEveryMonitor fills the list of places that ShowOnEveryMonitor then stretches
 * the picture to.
 */
#include "SaverModes.h"

#include <cstdlib>

FullScreenSaver::~FullScreenSaver()
{
    if (!picture_dc_) return;
    // Selecting the old bitmap back returns the picture, which GDI will not delete while a context
    // holds it.
    DeleteObject(SelectObject(picture_dc_, previous_));
    DeleteDC(picture_dc_);
}

bool FullScreenSaver::MakePicture(HDC window_dc)
{
    picture_dc_ = CreateCompatibleDC(window_dc);
    // Made from the window's context: a new memory context holds a monochrome bitmap, and the
    // picture would be monochrome too.
    HBITMAP picture = picture_dc_ ? CreateCompatibleBitmap(window_dc, width_, height_) : nullptr;
    if (!picture) return false;
    previous_ = SelectObject(picture_dc_, picture);
    return true;
}

namespace {

BOOL CALLBACK NoteMonitor(HMONITOR, HDC, LPRECT area, LPARAM list)
{
    reinterpret_cast<std::vector<Placement>*>(list)->push_back(
        {area->left, area->top, area->right - area->left, area->bottom - area->top});
    return TRUE;
}

} // namespace

void FullScreenSaver::PlaceOnEveryMonitor(HWND window, HDC window_dc)
{
    std::vector<Placement> monitors;
    EnumDisplayMonitors(nullptr, nullptr, NoteMonitor, reinterpret_cast<LPARAM>(&monitors));
    RECT outer{};
    GetWindowRect(window, &outer);
    copies_ = FitOnEach(width_, height_, monitors,
                        {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top});
    // StretchBlt takes logical units, so this makes them the client's pixels.
    SetMapMode(window_dc, MM_TEXT);
    SetViewportOrgEx(window_dc, 0, 0, nullptr);
    SetStretchBltMode(window_dc, COLORONCOLOR); // nearest pixel, no blending
    RECT client{};
    GetClientRect(window, &client);
    FillRect(window_dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void FullScreenSaver::ShowOnEveryMonitor(HDC window_dc) const
{
    if (!picture_dc_) return;
    for (const Placement& at : copies_)
        StretchBlt(window_dc, at.x, at.y, at.width, at.height, picture_dc_, 0, 0, width_, height_, SRCCOPY);
}

bool FullScreenSaver::EndsAt(UINT message, LPARAM l)
{
    if (message != WM_MOUSEMOVE) return true;
    // Signed, as a captured pointer can be left of or above the client area.
    const POINT at{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
    if (first_pointer_.x < 0) {
        first_pointer_ = at;
        return false;
    }
    constexpr int Slack = 4;
    // Measured from the first position, so slow drift adds up: from x = 500, 504 stays and 505
    // ends it.
    return std::abs(at.x - first_pointer_.x) > Slack || std::abs(at.y - first_pointer_.y) > Slack;
}

HWND SaverPreview::Open(const char* class_name, const char* caption, HINSTANCE instance) const
{
    RECT inside{};
    if (!IsWindow(parent_) || !GetClientRect(parent_, &inside)) return nullptr;
    // A client rectangle starts at 0, 0, so right and bottom are its size.
    return CreateWindowExA(0, class_name, caption, WS_CHILD | WS_VISIBLE, 0, 0, inside.right, inside.bottom, parent_,
                           nullptr, instance, nullptr);
}
