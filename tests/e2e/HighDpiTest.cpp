// On a high-dpi screen the window is twice the design's size (three times
// from 288 dpi, and so on) and shows each frame pixel as a square of screen
// pixels, exactly; below 192 dpi it keeps the design's size. On X the
// desktop's Xft.dpi decides, else the screen's size as SDL reports it; on
// Windows the system's setting, which the program's manifest asks to see.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include "EndToEnd.h"
#include "Programs.h"

namespace {

// The desktop's X resources, as xrdb leaves them on the root window.
void SetResources(Display* display, const std::string& resources)
{
    const Atom manager = XInternAtom(display, "RESOURCE_MANAGER", False);
    XChangeProperty(display, DefaultRootWindow(display), manager, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(display, False);
}

// Waits for the client area, at x, y in the window, to show a frame scaled
// to width x height; the count of its pixels that are not exactly that.
std::optional<int> ScaledFrameWrongPixels(Display* display, Window window, int width, int height,
                                          const std::function<std::pair<int, int>(const Picture&)>& client_at)
{
    const Plasma plasma;
    const Frames frames(plasma);
    const ScaledView view(width, height);
    return Within<int>(10s, [&]() -> std::optional<int> {
        const Picture whole = Grab(display, window);
        const auto [x, y] = client_at(whole);
        if (whole.width < x + width || whole.height < y + height || x < 0 || y < 0) return std::nullopt;
        const Picture client = Crop(whole, x, y, width, height);
        const auto found = frames.Find(view.FrameOf(client));
        if (!found) return std::nullopt;
        return WrongUnlessTorn(plasma, view, client, found->phase, false);
    });
}

TEST(HighDpi, LinuxWindowTakesTheWholeScaleOfTheDesktopOrTheScreen)
{
    struct {
        const char* what;
        const char* resources; // the desktop's, or none
        int screen_dpi;        // Xvfb's, from its physical size; 0 its default
        int expected_scale;
    } const cases[] = {
        {"Xft.dpi 192", "Xft.dpi:\t192\n", 0, 2},
        {"Xft.dpi 144", "Xft.dpi:\t144\n", 0, 1},
        {"Xft.dpi 96 on a 192-dpi screen", "Xft.dpi:\t96\n", 192, 1},
        {"a 192-dpi screen", nullptr, 192, 2},
        {"a 288-dpi screen too small for three times", nullptr, 288, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const XvfbDisplay server(24, "1920x1080", c.screen_dpi);
        ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
        Display* display = server.Connection();
        if (c.resources) SetResources(display, c.resources);
        // Xvfb's RandR screen has no physical size: SDL reads the core one.
        ChildProcess program(TARNWAVE_PROGRAM, {}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                             {"DISPLAY=" + server.Display(), "SDL_VIDEO_X11_XRANDR=0"});
        const auto window = Within<Window>(10s, Named(display, "Tarnwave"));
        ASSERT_TRUE(window) << program.Err();
        const int width = Width * c.expected_scale, height = Height * c.expected_scale;
        const auto wrong = ScaledFrameWrongPixels(display, *window, width, height, [](const Picture&) {
            return std::pair{0, 0};
        });
        ASSERT_TRUE(wrong) << "no " << width << "x" << height << " window with a frame scaled to it; it is "
                           << Grab(display, *window).width << "x" << Grab(display, *window).height;
        EXPECT_EQ(*wrong, 0);
        SendCloseRequest(display, *window);
        EXPECT_EQ(program.WaitFor(2s), std::optional<int>(0));
    }
}

#if defined(TARNWAVE_WINDOWS_PROGRAM) && defined(TARNWAVE_WINDOW_COMMAND)
// Wine's setting for the screen's resolution, in the tests' prefix for the
// time of one test, and back to the default after it.
class WineDpi {
public:
    WineDpi(const std::string& display, int dpi) : display_(display)
    {
        Run("reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d " + std::to_string(dpi) + " /f");
    }
    ~WineDpi() { Run("reg delete 'HKCU\\Control Panel\\Desktop' /v LogPixels /f"); }
    WineDpi(const WineDpi&) = delete;
    WineDpi& operator=(const WineDpi&) = delete;

private:
    void Run(const std::string& command) const
    {
        const std::string prefix = "DISPLAY=" + display_ + " WINEDEBUG=-all ";
        EXPECT_EQ(std::system((prefix + "wine " + command + " >/dev/null 2>&1 && wineserver -w").c_str()), 0)
            << command;
    }
    std::string display_;
};

TEST(HighDpi, WindowsClientIsTwiceTheDesignAt200Percent)
{
    StartOnANewScreen(Program{"Windows", "wine", {}, 5s, true, true});
    const XvfbDisplay server(24, "1920x1080");
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    const WineDpi dpi(server.Display(), 192);
    ChildProcess program("wine", {TARNWAVE_WINDOWS_PROGRAM}, {"WAYLAND_DISPLAY"},
                         {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"});
    const auto window = Within<Window>(10s, Named(display, "Tarnwave"));
    ASSERT_TRUE(window) << program.Err();

    ChildProcess size("wine", {TARNWAVE_WINDOW_COMMAND, "client-size", "Tarnwave"}, {},
                      {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"});
    ASSERT_EQ(size.WaitFor(10s), std::optional<int>(0));
    const std::string client = size.Out();
    EXPECT_EQ(client.substr(0, client.find_first_of("\r\n")), "1202x800");
    // Wine draws the frame: equal borders, the caption above.
    const auto wrong = ScaledFrameWrongPixels(display, *window, 2 * Width, 2 * Height, [](const Picture& whole) {
        const int border = (whole.width - 2 * Width) / 2;
        return std::pair{border, whole.height - 2 * Height - border};
    });
    ASSERT_TRUE(wrong) << "no frame scaled twice in the client area";
    EXPECT_EQ(*wrong, 0);
    SendCloseRequest(display, *window);
    EXPECT_EQ(program.WaitFor(5s), std::optional<int>(0));
}
#endif

} // namespace
