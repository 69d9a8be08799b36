// The real program as a user meets it: its window on an X server, the
// picture in it, and the window manager's close request ending it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <optional>
#include <set>
#include <thread>

#include "ChildProcess.h"
#include "MemoryTarget.h"
#include "Plasma.h"
#include "Synthesis.h"
#include "XvfbServer.h"

namespace {

using namespace std::chrono_literals;

constexpr int Width = 601;
constexpr int Height = 400;

// Polls until the condition holds or the time is up.
template <class T>
std::optional<T> Within(std::chrono::milliseconds limit, const std::function<std::optional<T>()>& attempt)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        if (auto found = attempt()) return found;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

std::optional<Window> FindByName(Display* display, Window under, const char* name)
{
    char* window_name = nullptr;
    if (XFetchName(display, under, &window_name) && window_name) {
        const bool same = std::string(window_name) == name;
        XFree(window_name);
        if (same) return under;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (XQueryTree(display, under, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) found = FindByName(display, children[i], name);
        if (children) XFree(children);
    }
    return found;
}

// The window's picture as 0x00RRGGBB values, top row first.
std::vector<std::uint32_t> Grab(Display* display, Window window)
{
    XImage* image = XGetImage(display, window, 0, 0, Width, Height, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Width) * Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const auto red = (pixel & image->red_mask) >> 16, green = (pixel & image->green_mask) >> 8,
                       blue = pixel & image->blue_mask;
            pixels[static_cast<std::size_t>(y) * Width + x] = static_cast<std::uint32_t>(red << 16 | green << 8 | blue);
        }
    XDestroyImage(image);
    return pixels;
}

// Which of the 723 frames a picture is, if it is exactly one of them.
std::optional<int> PhaseShown(const Plasma& plasma, const std::vector<std::uint32_t>& picture)
{
    if (picture.empty()) return std::nullopt;
    std::vector<std::uint8_t> row(Width);
    for (int phase = 0; phase < PhaseCount; ++phase) {
        SynthesizeRow(plasma, static_cast<std::int16_t>(phase), Width, 0, row.data());
        bool top_row_matches = true;
        for (int x = 0; x < Width && top_row_matches; ++x)
            top_row_matches = picture[static_cast<std::size_t>(x)] == Bits32(plasma.Colours()[row[x]]);
        if (top_row_matches && picture == ShownFrame(plasma, phase, Width, Height)) return phase;
    }
    return std::nullopt;
}

void SendCloseRequest(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// A build of the program as a user starts it, and how long its close may take.
struct Program {
    std::string name;
    std::string command;
    std::vector<std::string> args;
    std::chrono::milliseconds close_within;
};

void PrintTo(const Program& program, std::ostream* out)
{
    *out << program.name;
}

std::vector<Program> Programs()
{
    std::vector<Program> programs = {{"Linux", TARNWAVE_PROGRAM, {}, 2s}};
#if defined(TARNWAVE_WINDOWS_PROGRAM)
    // Wine takes a while to pass a window manager's close request on.
    programs.push_back({"Windows", "wine", {TARNWAVE_WINDOWS_PROGRAM}, 5s});
#endif
    return programs;
}

class EndToEndWindow : public testing::TestWithParam<Program> {};

TEST_P(EndToEndWindow, ShowsExactFramesAndClosesCleanly)
{
    const Program& under_test = GetParam();
    const XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    Display* display = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(display, nullptr);

    ChildProcess program(under_test.command, under_test.args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                         {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"});
    const auto window = Within<Window>(10s, [&] { return FindByName(display, DefaultRootWindow(display), "Tarnwave"); });
    ASSERT_TRUE(window) << "no window named Tarnwave; stderr: " << program.Err();

    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, *window, &attributes));
    EXPECT_EQ(attributes.width, Width);
    EXPECT_EQ(attributes.height, Height);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, *window, &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "fixed size";
    EXPECT_EQ(hints.min_width, Width);
    EXPECT_EQ(hints.max_width, Width);
    EXPECT_EQ(hints.min_height, Height);
    EXPECT_EQ(hints.max_height, Height);

    // The picture is exactly one frame of the animation, and it moves.
    const Plasma plasma;
    std::set<int> phases;
    const auto first = Within<int>(10s, [&] { return PhaseShown(plasma, Grab(display, *window)); });
    ASSERT_TRUE(first) << "the window never showed an exact frame";
    phases.insert(*first);
    Within<int>(5s, [&]() -> std::optional<int> {
        if (const auto phase = PhaseShown(plasma, Grab(display, *window))) phases.insert(*phase);
        return phases.size() >= 2 ? std::optional<int>(1) : std::nullopt;
    });
    EXPECT_GE(phases.size(), 2u) << "the animation runs";

    SendCloseRequest(display, *window);
    const auto status = program.WaitFor(under_test.close_within);
    ASSERT_TRUE(status) << "still running " << under_test.close_within.count() << " ms after the close request";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(program.Out(), "");
    EXPECT_EQ(program.Err(), "");
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Builds, EndToEndWindow, testing::ValuesIn(Programs()),
                         [](const testing::TestParamInfo<Program>& build) { return build.param.name; });

TEST(EndToEnd, NoDisplayIsOneLineAndStatusOne)
{
    ChildProcess program(TARNWAVE_PROGRAM, {}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    const auto status = program.WaitFor(5s);
    ASSERT_TRUE(status) << "hangs without a display";
    EXPECT_EQ(*status, 1);
    const std::string err = program.Err();
    EXPECT_EQ(err.rfind("tarnwave: cannot open a window: ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_EQ(program.Out(), "");
}

TEST(EndToEnd, TerminationRequestClosesLikeTheWindow)
{
    // SDL's offscreen driver, asked for by name, runs the window unseen;
    // SIGTERM arrives as SDL's quit request and unloads the window.
    ChildProcess program(TARNWAVE_PROGRAM, {}, {"DISPLAY", "WAYLAND_DISPLAY"}, {"SDL_VIDEODRIVER=offscreen"});
    EXPECT_FALSE(program.WaitFor(500ms)) << "ended early: " << program.Err();
    kill(program.Pid(), SIGTERM);
    const auto status = program.WaitFor(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(program.Err(), "");
}

} // namespace
