// What the desktop is told while Tarnwave runs: a window of its own, or a
// hack's, lets the desktop's screensaver and power saving come; full screen
// holds them off, through org.freedesktop.ScreenSaver on the session bus,
// in Tarnwave's words. The bus is a private one, and the desktop's side a
// stand-in that writes what it is asked (screensaver_service.py).
#include <X11/Xatom.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "EndToEnd.h"
#include "WestonKeys.h"
#include "WestonServer.h"

namespace {

// A session bus of the test's own: dbus-daemon, gone with the test.
class SessionBus {
public:
    SessionBus()
    {
        pid_ = StartAndAwaitReady({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, address_);
    }
    ~SessionBus()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Empty when the bus did not start.
    std::string Variable() const { return address_.empty() ? "" : "DBUS_SESSION_BUS_ADDRESS=" + address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

class DesktopManners : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dbus-daemon here";
        ASSERT_FALSE(bus_.Variable().empty()) << "the session bus did not start";
        // Debian's python3, where python3-dbus is, whatever python3 is first on the path.
        service_ =
            std::make_unique<ChildProcess>("/usr/bin/python3", std::vector<std::string>{TARNWAVE_SAVER_STAND_IN},
                                           std::vector<std::string>{}, std::vector<std::string>{bus_.Variable()});
        ASSERT_TRUE(Within<int>(10s,
                                [&]() -> std::optional<int> {
                                    if (service_->Out().find("ready\n") == std::string::npos) return std::nullopt;
                                    return 1;
                                }))
            << "the stand-in screensaver did not start: " << service_->Err();
    }
    // What the program asked of the desktop's screensaver so far.
    std::string Asked() const
    {
        std::string out = service_->Out();
        return out.substr(out.find("ready\n") + 6);
    }
    bool Asks(const std::string& line, std::chrono::milliseconds limit = 5s) const
    {
        return Within<int>(limit,
                           [&]() -> std::optional<int> {
                               if (Asked().find(line) == std::string::npos) return std::nullopt;
                               return 1;
                           })
            .has_value();
    }

    const Plasma plasma_;
    SessionBus bus_;
    std::unique_ptr<ChildProcess> service_;
};

TEST_F(DesktopManners, OnlyFullScreenHoldsTheScreensaverOffInTarnwavesWords)
{
    const Frames frames(plasma_);
    const XvfbDisplay server(24, "1280x1024");
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    ChildProcess program(TARNWAVE_PROGRAM, {}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                         {"DISPLAY=" + server.Display(), bus_.Variable()});
    const auto window = Within<Window>(10s, Named(display, "Tarnwave"));
    ASSERT_TRUE(window) << program.Err();
    ASSERT_TRUE(Within<FrameShown>(10s, [&] { return frames.Find(Grab(display, *window)); }));
    EXPECT_FALSE(Asks("Inhibit", 1s)) << "a window held the screensaver off: " << Asked();

    SendKey(display, *window, XK_F11);
    EXPECT_TRUE(Asks("Inhibit Tarnwave|Showing an animation full screen -> 1\n")) << Asked();
    SendKey(display, *window, XK_Escape);
    EXPECT_TRUE(Asks("UnInhibit 1\n")) << "leaving full screen kept it off: " << Asked();

    SendCloseRequest(display, *window);
    const auto status = program.WaitFor(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(program.Err(), "");
    EXPECT_EQ(Asked().find("My SDL application"), std::string::npos) << Asked();
}

// On Wayland the same, on the bus and, where the compositor has it, through
// its idle-inhibit protocol: nothing while a window, held while full
// screen, let go on leaving it and on the program's end.
TEST_F(DesktopManners, OnWaylandOnlyFullScreenHoldsTheScreensaverOff)
{
    if (std::system("command -v weston >/dev/null 2>&1") != 0) GTEST_SKIP() << "no weston here";
    const XvfbDisplay x(24, "800x600");
    ASSERT_NE(x.Connection(), nullptr) << "Xvfb did not start";
    const WestonServer weston(x.Display(), {"--width=800", "--height=600"});
    ASSERT_TRUE(weston.Up()) << "weston did not start";
    auto set = weston.Environment();
    set.push_back(bus_.Variable());
    set.push_back("WAYLAND_DEBUG=client");
    ChildProcess program(TARNWAVE_PROGRAM, {}, {"DISPLAY", "SDL_VIDEODRIVER"}, set);
    // Keys reach the window once it has the keyboard.
    ASSERT_TRUE(Within<int>(10s, [&]() -> std::optional<int> {
        const std::string trace = program.Err();
        if (trace.find("wl_buffer") == std::string::npos || !KeyboardEntered(trace)) return std::nullopt;
        return 1;
    })) << "no picture, or no keyboard";
    EXPECT_FALSE(Asks("Inhibit", 1s)) << "a window held the screensaver off: " << Asked();
    ASSERT_TRUE(PressThroughWeston(x.Connection(), XK_F11));
    EXPECT_TRUE(Asks("Inhibit Tarnwave|Showing an animation full screen -> 1\n")) << Asked();
    // weston 10 has no idle-inhibit; where it is offered, it is asked too.
    const bool offered = program.Err().find("\"zwp_idle_inhibit_manager_v1\"") != std::string::npos;
    EXPECT_EQ(program.Err().find("create_inhibitor(") != std::string::npos, offered);
    ASSERT_TRUE(PressThroughWeston(x.Connection(), XK_Escape));
    EXPECT_TRUE(Asks("UnInhibit 1\n")) << "leaving full screen kept it off: " << Asked();
    ASSERT_TRUE(PressThroughWeston(x.Connection(), XK_F11));
    EXPECT_TRUE(Asks("Inhibit Tarnwave|Showing an animation full screen -> 2\n")) << Asked();
    program.Signal(SIGTERM);
    EXPECT_TRUE(program.StoppedBy(SIGTERM, 5s));
    EXPECT_TRUE(Asks("UnInhibit 2\n")) << "ending full screen kept it off: " << Asked();
}

// XScreenSaver's own hack, on the window it gives: the screensaver is
// running already, and the desktop is asked nothing.
TEST_F(DesktopManners, AHackAsksNothingOfTheScreensaver)
{
    const Frames frames(plasma_);
    const XvfbDisplay server(24, "1024x768");
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 601, 400, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    ChildProcess hack(TARNWAVE_PROGRAM, {"--window-id", std::to_string(window)},
                      {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"},
                      {"DISPLAY=" + server.Display(), bus_.Variable()});
    ASSERT_TRUE(Within<FrameShown>(10s, [&] { return frames.Find(Grab(display, window)); })) << hack.Err();
    EXPECT_FALSE(Asks("Inhibit", 1s)) << Asked();
    XDestroyWindow(display, window);
    XSync(display, False);
    const auto status = hack.WaitFor(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
}

} // namespace

namespace {

// XScreenSaver hears org.freedesktop.ScreenSaver only through a session
// bus: without one, full screen still tells it to wait, as
// `xscreensaver-command -deactivate` does (a client message to the window
// its daemon marks), and a window does not. The daemon's window here is a
// stand-in of the test's, to which such messages come.
TEST(XScreenSaver, WithoutASessionBusOnlyFullScreenTellsItToWait)
{
    const Frames frames(Plasma{});
    const XvfbDisplay server(24, "1280x1024");
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    const Window daemon = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    const char version[] = "6.06";
    XChangeProperty(display, daemon, XInternAtom(display, "_SCREENSAVER_VERSION", False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(version), sizeof version - 1);
    XSync(display, False);
    const Atom screensaver = XInternAtom(display, "SCREENSAVER", False);
    const Atom deactivate = XInternAtom(display, "DEACTIVATE", False);
    const auto told_to_wait = [&](std::chrono::milliseconds within) {
        return Within<int>(within,
                           [&]() -> std::optional<int> {
                               XEvent event;
                               while (XCheckTypedWindowEvent(display, daemon, ClientMessage, &event))
                                   if (event.xclient.message_type == screensaver &&
                                       static_cast<Atom>(event.xclient.data.l[0]) == deactivate)
                                       return 1;
                               return std::nullopt;
                           })
            .has_value();
    };

    ChildProcess program(TARNWAVE_PROGRAM, {}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS"},
                         {"DISPLAY=" + server.Display()});
    const auto window = Within<Window>(10s, Named(display, "Tarnwave"));
    ASSERT_TRUE(window) << program.Err();
    ASSERT_TRUE(Within<FrameShown>(10s, [&] { return frames.Find(Grab(display, *window)); }));
    EXPECT_FALSE(told_to_wait(1500ms)) << "a window held XScreenSaver off";
    SendKey(display, *window, XK_F11);
    EXPECT_TRUE(told_to_wait(5s)) << "full screen let XScreenSaver come";
    SendCloseRequest(display, *window);
    EXPECT_EQ(program.WaitFor(5s), std::optional<int>(0));
}

} // namespace
