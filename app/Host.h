// Between the program's one window and the window host that runs it. The
// same on every platform: each host (platform/sdl, platform/win32,
// platform/web) defines RunWindowHost, running a HostShell of its own
// (HostShell.h), and the tests have a host of their own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ModuleTarnwave.h"
#include "FrameSchedule.h"

// The services the host gives the window.
class WindowServices {
public:
    virtual ~WindowServices() = default;
    virtual HDC DeviceContext() = 0;
    // The client area's size in the window's scale unit: the design's
    // pixels, however many device pixels show them.
    virtual float ScaleWidth() = 0;
    virtual float ScaleHeight() = 0;
};

// The window's side: its handlers for the host's events.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void Load() = 0;
    virtual void Activate() = 0;
    // Setting cancel keeps the window open.
    virtual void Unload(bool& cancel) = 0;
};

// Design-time properties of the start-up window.
struct WindowDesign {
    const char* caption;
    int client_width_twips;
    int client_height_twips;
    int twips_per_pixel;

    // The client area in pixels, which is what the hosts make.
    constexpr int ClientWidthPixels() const { return client_width_twips / twips_per_pixel; }
    constexpr int ClientHeightPixels() const { return client_height_twips / twips_per_pixel; }
};

using WindowFactory = std::function<std::unique_ptr<WindowEvents>(WindowServices&)>;

// How the host shows the window, from the program's command line. Whatever
// it is shown on, the window's scale unit keeps the design's client area,
// so the frames stay 601 × 400 and are scaled onto the screen.
struct HostOptions {
    bool full_screen = false; // F11 or Alt+Enter toggles it, Esc leaves it
    // Draw on a window that exists already (a screensaver's) instead of
    // making one: its size is followed, and the program ends with status 0
    // when it goes away. 0 is none. On X only.
    unsigned long existing_window = 0;
    // The screensaver's window: XSCREENSAVER_WINDOW's, or else the root
    // window. On X only.
    bool root = false;
    // Windows screen saver, as the system starts a .scr: /s full screen on
    // top, ended by the user's first key, click or move; /p a preview
    // inside the given window, ended with it. On Windows only.
    bool saver = false;
    unsigned long long preview_parent = 0;
    // On a Wayland desktop: the screensaver, waiting for the session to be
    // idle for `idle_seconds`, then covering every output until a touch
    // (--saver, --idle); or the live background, under everything on every
    // output, still on battery unless `animate_on_battery` (--background).
    bool idle_saver = false;
    int idle_seconds = 180; // before GNOME blanks the screen and KDE locks it, at 5 minutes
    bool background = false;
    bool animate_on_battery = false;
    // How the frames are paced; none given, the mode's own: unpaced for a
    // window, the display's rate for a screensaver, which runs for hours.
    std::optional<Pace> pace;
    // The frames a second and the load, over the picture's top-left corner.
    bool show_fps = false;

    bool IsScreensaver() const
    {
        return root || existing_window || saver || preview_parent || idle_saver || background;
    }
    Pace ChosenPace() const { return pace ? *pace : IsScreensaver() ? Pace::OfTheDisplay() : Pace::Unpaced(); }
};

// The program's help for the command line: the options this platform
// takes, laid out for where it shows them (a terminal, a message box); in
// app/help, a file for each platform.
extern const char* const HelpText;
// The screen saver's commands, for Tarnwave.scr /? (Windows'; elsewhere a
// line that says so).
extern const char* const SaverHelpText;
// Where a usage error sends its reader, in a message box: the program's
// help, and the screen saver's.
extern const char* const HelpHint;
extern const char* const SaverHelpHint;

// The program's name as its user runs it, at the start of its lines and in
// its version: tarnwave, or on Windows its file's (Tarnwave.exe,
// Tarnwave.scr).
std::string ProgramName();

// A screen saver's own settings, kept where the platform keeps a saver's
// (the current user's registry on Windows), and read by its runs.
struct SaverSettings {
    int fps = 0; // frames a second, 1..1000; 0 the display's rate
    bool show_fps = false;
};
SaverSettings LoadSaverSettings();
// The settings dialog, owned by the window given (0: none); OK keeps what
// it shows. False where the platform has no such dialog.
bool EditSaverSettings(const WindowDesign& design, unsigned long long owner);

// Tells the user something: on the console where there is one (standard
// error for an error), and on Windows in a message box captioned as the
// design's window too, in `boxed`'s words where they are given (a box
// speaks as a Windows program; the console line as a command's).
void ShowMessage(const WindowDesign& design, const char* text, bool error = false, const char* boxed = nullptr);

// Creates the start-up window from its design, delivers load, shows it and
// delivers activate, then unload when the user closes it. Returns the exit
// status: 0 once no window is left and no handler runs, 1 after reporting
// an error that escaped a handler.
int RunWindowHost(const WindowDesign& design, const WindowFactory& make_window, const HostOptions& options = {});

// Runs handler as the outermost one: an error escaping it is passed to
// report with its text, and the result is false.
bool RunOutermost(const std::function<void()>& handler, const std::function<void(const char* text)>& report);
