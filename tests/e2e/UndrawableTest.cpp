// Windows the hack cannot draw on, and X servers that go away, as a person
// meets them: one line in the program's words and status 1, never a dialog
// waiting for a click, or status 0
// where the window went while it ran; never Xlib's own report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "DialogStandIns.h"
#include "EndToEnd.h"

namespace {

std::string Hex(unsigned long id)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

namespace fs = std::filesystem;

void ExpectOneLineStarting(const std::string& err, const std::string& start)
{
    EXPECT_EQ(err.rfind(start, 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_EQ(err.find("X Error"), std::string::npos) << err;
    EXPECT_EQ(err.find("XIO"), std::string::npos) << err;
}

TEST(Undrawable, WhatIsNoWindowToDrawOnIsOneLineAndStatusOne)
{
    const XvfbDisplay server;
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    const Window root = DefaultRootWindow(display);
    const Window gone = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    const Pixmap pixmap = XCreatePixmap(display, root, 10, 10, static_cast<unsigned>(DefaultDepth(display, 0)));
    const GC gc = XCreateGC(display, root, 0, nullptr);
    XSetWindowAttributes none{};
    const Window input_only = XCreateWindow(display, root, 0, 0, 10, 10, 0, 0, InputOnly, CopyFromParent, 0, &none);
    XMapWindow(display, input_only);
    XSync(display, False);

    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string xscreensaver_window;
        std::string says;
    } cases[] = {
        {"a window that is gone",
         {"--window-id", Hex(gone)},
         "",
         "tarnwave: cannot draw on window " + Hex(gone) + ": "},
        {"a pixmap", {"--window-id", Hex(pixmap)}, "", "tarnwave: cannot draw on window " + Hex(pixmap) + ": "},
        {"a GC", {"--window-id", Hex(XGContextFromGC(gc))}, "", "tarnwave: cannot draw on window "},
        {"an input-only window", {"--window-id", Hex(input_only)}, "", "tarnwave: cannot draw on window "},
        {"XSCREENSAVER_WINDOW gone", {"--root"}, Hex(gone), "tarnwave: cannot draw on window " + Hex(gone) + ": "},
        {"XSCREENSAVER_WINDOW -1", {"--root"}, "-1", "tarnwave: XSCREENSAVER_WINDOW is \"-1\", not a window id"},
        {"an octal-looking id, read as decimal", {"--window-id", "077"}, "", "tarnwave: cannot draw on window 0x4d: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> set{"DISPLAY=" + server.Display()};
        if (!c.xscreensaver_window.empty()) set.push_back("XSCREENSAVER_WINDOW=" + c.xscreensaver_window);
        ChildProcess hack(TARNWAVE_PROGRAM, c.args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"}, set);
        const auto status = hack.WaitFor(5s);
        ASSERT_TRUE(status) << "still running";
        EXPECT_EQ(*status, 1);
        ExpectOneLineStarting(hack.Err(), c.says);
    }
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
}

// A window that goes within moments of the start, while the hack is still
// setting up on it: it went while the hack ran, so status 0 and nothing
// said; or, gone before the hack looked, one line and status 1.
TEST(Undrawable, AWindowGoneAtTheStartIsNeverXlibsReport)
{
    const XvfbDisplay server;
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    std::mt19937 random(18);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        ChildProcess hack(TARNWAVE_PROGRAM, {"--window-id", Hex(window)}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                          {"DISPLAY=" + server.Display()});
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
        XDestroyWindow(display, window);
        XSync(display, False);
        const auto status = hack.WaitFor(5s);
        ASSERT_TRUE(status) << "still running after its window went";
        EXPECT_TRUE(*status == 0 || *status == 1) << *status;
        if (*status == 0)
            EXPECT_EQ(hack.Err(), "");
        else
            ExpectOneLineStarting(hack.Err(), "tarnwave: cannot draw on window " + Hex(window) + ": ");
    }
}

// The X server goes away under every mode, killed or shut down as it
// means to (closing the connection while the program writes as fast as it
// can): one line and status 1, never death by SIGPIPE, and no dialog.
TEST(Undrawable, ALostServerIsOneLineAndStatusOne)
{
    const struct {
        std::vector<std::string> args;
        int ends_by;
    } cases[] = {
        {{}, SIGKILL},
        {{"--fullscreen"}, SIGKILL},
        {{"--root"}, SIGKILL},
        {{"--window-id"}, SIGKILL},
        {{"--fps", "0"}, SIGTERM},
        {{"--fps", "0", "--fullscreen"}, SIGTERM},
        {{"--root", "--fps", "0"}, SIGTERM},
    };
    const DialogStandIns dialogs;
    for (const auto& c : cases) {
        SCOPED_TRACE((c.args.empty() ? "a window" : c.args.front()) + ", ended by " + strsignal(c.ends_by));
        XvfbDisplay server;
        ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
        std::vector<std::string> command = c.args;
        Display* display = server.Connection();
        if (command == std::vector<std::string>{"--window-id"}) {
            const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
            XMapWindow(display, window);
            XSync(display, False);
            command.push_back(Hex(window));
        }
        XSetCloseDownMode(display, RetainPermanent); // the window stays once the test lets go of the server
        server.Close();
        ChildProcess program(TARNWAVE_PROGRAM, command, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"},
                             {"DISPLAY=" + server.Display(), dialogs.Path()});
        EXPECT_FALSE(program.WaitFor(1s)) << "ended early: " << program.Err();
        server.Stop(c.ends_by);
        const auto status = program.WaitFor(5s);
        ASSERT_TRUE(status) << "still running without its X server";
        EXPECT_EQ(program.EndedBy(), 0) << strsignal(program.EndedBy());
        EXPECT_EQ(*status, 1);
        ExpectOneLineStarting(program.Err(), "tarnwave: lost the connection to the X server ");
        EXPECT_EQ(dialogs.Shown(), "");
    }
}

// Xlib writes to its socket without MSG_NOSIGNAL, so whether a closed
// connection meets a read or a write first is chance: SIGPIPE has to be
// ignored for the write's failure to be said at all.
TEST(Undrawable, TheProgramIgnoresSigpipe)
{
    const XvfbDisplay server;
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    ChildProcess program(TARNWAVE_PROGRAM, {}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"},
                         {"DISPLAY=" + server.Display()});
    ASSERT_TRUE(Within<Window>(10s, Named(server.Connection(), "Tarnwave"))) << program.Err();
    std::ifstream status("/proc/" + std::to_string(program.Pid()) + "/status");
    std::string ignored;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigIgn:", 0) == 0) ignored = line.substr(7);
    ASSERT_FALSE(ignored.empty());
    EXPECT_TRUE(std::stoull(ignored, nullptr, 16) & (1ull << (SIGPIPE - 1))) << ignored;
    program.Signal(SIGTERM);
    EXPECT_TRUE(program.StoppedBy(SIGTERM, 5s));
}

// A display that cannot be had, in every mode, named with what is wrong:
// refused, no server there, no such host, no display at all, and never
// the server's or Xlib's own words.
TEST(Undrawable, ADisplayThatCannotBeHadIsNamedWithWhy)
{
    // A server that lets in only the holders of its cookie.
    char folder[] = "/tmp/tarnwave-auth-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string cookies = std::string(folder) + "/cookies";
    ASSERT_EQ(std::system(("xauth -q -f " + cookies + " add :0 . 00112233445566778899aabbccddeeff").c_str()), 0);
    std::string number;
    const pid_t server =
        StartAndAwaitReady({"Xvfb", "-displayfd", "{fd}", "-auth", cookies, "-nolisten", "tcp"}, number);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string refusing = ":" + number;
    const XvfbServer one_screen;
    ASSERT_FALSE(one_screen.Display().empty()) << "Xvfb did not start";
    char runtime[] = "/tmp/tarnwave-runtime-XXXXXX"; // a session's, with no compositor in it
    ASSERT_NE(mkdtemp(runtime), nullptr);
    std::string unused = ":1999";
    for (int n = 1999; fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++n) unused = ":" + std::to_string(n + 1);
    const struct {
        std::vector<std::string> set;
        std::vector<std::string> unset;
        std::string says;
    } cases[] = {
        {{"DISPLAY=" + refusing, "XAUTHORITY=" + std::string(folder) + "/none"},
         {},
         "the X server at DISPLAY \"" + refusing +
             "\" refused the connection: not authorised (see XAUTHORITY and xhost)"},
        {{"DISPLAY=" + unused}, {}, "no X server is running at DISPLAY \"" + unused + "\""},
        {{"DISPLAY=nohost.invalid:0"}, {}, "DISPLAY \"nohost.invalid:0\" names a host that is not known ("},
        {{"DISPLAY=nothing"}, {}, "DISPLAY \"nothing\" is not of the form [host]:number[.screen]"},
        {{}, {"DISPLAY"}, "no display: DISPLAY is not set, and no Wayland compositor runs"},
        {{"XDG_RUNTIME_DIR=" + std::string(runtime)},
         {"DISPLAY"},
         "no display: DISPLAY is not set, and no Wayland compositor runs"},
        {{"DISPLAY=" + one_screen.Display() + ".1"},
         {},
         "the X server at DISPLAY \"" + one_screen.Display() + ".1\" has no screen 1"},
    };
    for (const auto& c : cases)
        for (const auto& args : {std::vector<std::string>{}, {"--root"}}) {
            SCOPED_TRACE(c.says + (args.empty() ? "" : ", --root"));
            std::vector<std::string> unset{"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER",
                                           "XSCREENSAVER_WINDOW"};
            unset.insert(unset.end(), c.unset.begin(), c.unset.end());
            ChildProcess program(TARNWAVE_PROGRAM, args, unset, c.set);
            EXPECT_EQ(program.WaitFor(10s), std::optional<int>(1));
            ExpectOneLineStarting(program.Err(), "tarnwave: cannot open a window: " + c.says);
        }
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    fs::remove_all(folder);
    fs::remove_all(runtime);
}

// A screen of 8 bits a pixel maps them through a colour map, which the
// program does not draw with: said the same in every mode.
TEST(Undrawable, AnEightBitScreenIsOneLineInEveryMode)
{
    const XvfbDisplay server(8, "800x600");
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    for (const auto& args : {std::vector<std::string>{}, {"--fullscreen"}, {"--root"}}) {
        SCOPED_TRACE(args.empty() ? "a window" : args.front());
        ChildProcess program(TARNWAVE_PROGRAM, args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"},
                             {"DISPLAY=" + server.Display()});
        EXPECT_EQ(program.WaitFor(5s), std::optional<int>(1));
        EXPECT_EQ(program.Err(),
                  "tarnwave: cannot draw in the window: the window has 8 bits a pixel through a "
                  "colour map, which this program does not draw with\n");
    }
}

// Our own window destroyed by another client, as `xdotool windowclose`
// does: it went away, as a window closed does, so status 0 and nothing said.
TEST(Undrawable, OurWindowDestroyedByAnotherClientEndsQuietly)
{
    for (const auto& args : {std::vector<std::string>{}, {"--fullscreen"}}) {
        SCOPED_TRACE(args.empty() ? "a window" : args.front());
        XvfbDisplay server;
        ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
        ChildProcess program(TARNWAVE_PROGRAM, args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"},
                             {"DISPLAY=" + server.Display()});
        const auto window = Within<Window>(10s, Named(server.Connection(), "Tarnwave"));
        ASSERT_TRUE(window) << "no window: " << program.Err();
        std::this_thread::sleep_for(300ms); // drawing in it
        XDestroyWindow(server.Connection(), *window);
        XSync(server.Connection(), False);
        EXPECT_EQ(program.WaitFor(3s), std::optional<int>(0)) << program.Err();
        EXPECT_EQ(program.Err(), "");
    }
}

// And lost at any moment from the start, while SDL connects and sets up
// included: still one line of ours, never Xlib's.
TEST(Undrawable, AServerLostDuringStartUpIsStillOneLineOfOurs)
{
    for (const auto& args : {std::vector<std::string>{}, {"--fullscreen"}, {"--root"}, {"--window-id"}})
        for (const int after_ms : {0, 20, 50, 100, 150, 200}) {
            SCOPED_TRACE((args.empty() ? std::string("a window") : args.front()) + ", killed after " +
                         std::to_string(after_ms) + " ms");
            XvfbDisplay server;
            ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
            std::vector<std::string> command = args;
            if (command == std::vector<std::string>{"--window-id"}) {
                Display* display = server.Connection();
                const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
                XMapWindow(display, window);
                XSync(display, False);
                command.push_back(Hex(window));
                XSetCloseDownMode(display, RetainPermanent);
            }
            server.Close();
            ChildProcess program(TARNWAVE_PROGRAM, command,
                                 {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"},
                                 {"DISPLAY=" + server.Display()});
            std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
            server.Stop();
            const auto status = program.WaitFor(5s);
            ASSERT_TRUE(status) << "still running without its X server";
            EXPECT_EQ(*status, 1) << program.Err();
            ExpectOneLineStarting(program.Err(), "tarnwave: ");
            for (const char* xlib : {"XIO", "X connection to", "Xlib"})
                EXPECT_EQ(program.Err().find(xlib), std::string::npos) << program.Err();
        }
}

} // namespace
