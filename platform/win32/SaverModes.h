// The two ways Windows runs a screen saver, beside the plain window:
//   /s  one window on top over the whole desktop, every monitor of it
//       showing the picture fitted to it, black around; ended by the
//       user's first key, click or move;
//   /p  a preview, a child filling the control panel's window, which goes
//       when that window goes.
#pragma once

#include <span>
#include <vector>

#include "ModuleTarnwave.h"
#include "Placement.h"

// The /s mode's picture and where each monitor shows it.
class FullScreenSaver {
public:
    FullScreenSaver(int width, int height) : width_(width), height_(height) {}
    FullScreenSaver(const FullScreenSaver&) = delete;
    FullScreenSaver& operator=(const FullScreenSaver&) = delete;
    ~FullScreenSaver();

    // The picture the frames are drawn to, compatible with the window's
    // context; false when it cannot be made.
    bool MakePicture(HDC window_dc);
    HDC PictureDc() const { return picture_dc_; }

    // Each monitor's place in the window over them all, the window cleared
    // black; again whenever the window or the monitors change.
    void PlaceOnEveryMonitor(HWND window, HDC window_dc);
    // The frame drawn, stretched onto each monitor's place by the nearest
    // pixel.
    void ShowOnEveryMonitor(HDC window_dc) const;
    std::span<const Placement> Places() const { return copies_; }

    // Whether the input ends the saver: any key or click, or a move of more
    // than a few pixels from where the pointer was first seen (the first
    // report comes when the window appears, with the pointer not moved).
    bool EndsAt(UINT message, LPARAM l);

private:
    int width_, height_;
    HDC picture_dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::vector<Placement> copies_;
    POINT first_pointer_{-1, -1};
};

// The /p mode: a child of the control panel's window, filling its client
// area, and never full screen. The control panel starts and drops previews
// as it likes: a parent may go without a word to the child (Wine may finish
// making a child whose parent is gone, and it then hears nothing).
class SaverPreview {
public:
    explicit SaverPreview(HWND parent) : parent_(parent) {}
    // The child, or null when it cannot be made or the parent is no window.
    HWND Open(const char* class_name, const char* caption, HINSTANCE instance) const;
    bool ParentGone() const { return !IsWindow(parent_); }
    // How often a preview's waits look at the parent.
    static constexpr DWORD LookEveryMs = 100;

private:
    HWND parent_;
};
