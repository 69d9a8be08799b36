// The real program as a user meets it: its window on an X server, the
// picture in it, and the window manager's close request ending it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <optional>
#include <set>
#include <unordered_map>
#include <algorithm>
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

// A window may go away while a test looks at it: that look then fails,
// quietly, rather than ending the test program as Xlib would by default.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}
[[maybe_unused]] const auto ignoring_x_errors = XSetErrorHandler(IgnoreXError);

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

// A window's picture as 0x00RRGGBB values, top row first. On a screen of
// fewer than 8 bits a channel, each channel's bits stand at the top of its
// byte; of more, its top 8 bits are kept.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// One channel of a pixel, by its mask, as 8 bits.
unsigned EightBits(unsigned long pixel, unsigned long mask)
{
    if (!mask) return 0;
    int shift = 0, bits = 0;
    while (!(mask >> shift & 1)) ++shift;
    while (mask >> (shift + bits) & 1) ++bits;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<unsigned>(bits <= 8 ? value << (8 - bits) : value >> (bits - 8));
}

Picture Grab(Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return {};
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return {};
    Picture picture{attributes.width, attributes.height, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                EightBits(pixel, image->red_mask) << 16 | EightBits(pixel, image->green_mask) << 8 |
                EightBits(pixel, image->blue_mask);
        }
    XDestroyImage(image);
    return picture;
}

// What a screen keeps of each 8-bit channel: its top bits, 0xF8F8F8 for a
// 5-5-5 screen, 0xF8FCF8 for 5-6-5 (SDL truncates when it converts).
std::uint32_t KeptBits(Display* display)
{
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    const auto kept = [](unsigned long mask) { return EightBits(mask, mask); };
    return kept(visual->red_mask) << 16 | kept(visual->green_mask) << 8 | kept(visual->blue_mask);
}

// Where in a picture one of the 723 frames shows, whole and exact.
struct FrameShown {
    int phase, x, y;
};

class Frames {
public:
    explicit Frames(const Plasma& plasma, std::uint32_t kept_bits = 0xFFFFFF) : plasma_(plasma), frames_(PhaseCount)
    {
        for (int phase = 0; phase < PhaseCount; ++phase) {
            frames_[phase] = ShownFrame(plasma, phase, Width, Height);
            for (auto& pixel : frames_[phase]) pixel &= kept_bits;
            by_start_.emplace(Key(&frames_[phase][0]), phase);
        }
    }

    // Searches every place a 601 × 400 frame fits in the picture.
    std::optional<FrameShown> Find(const Picture& picture) const
    {
        for (int y = 0; y + Height <= picture.height; ++y)
            for (int x = 0; x + Width <= picture.width; ++x) {
                const auto [from, to] = by_start_.equal_range(Key(&picture.pixels[y * picture.width + x]));
                for (auto candidate = from; candidate != to; ++candidate)
                    if (Matches(picture, x, y, frames_[candidate->second])) return FrameShown{candidate->second, x, y};
            }
        return std::nullopt;
    }

private:
    static std::uint64_t Key(const std::uint32_t* pixels)
    {
        return std::uint64_t{pixels[0]} << 40 ^ std::uint64_t{pixels[1]} << 20 ^ pixels[2];
    }
    static bool Matches(const Picture& picture, int x, int y, const std::vector<std::uint32_t>& frame)
    {
        for (int row = 0; row < Height; ++row)
            if (!std::equal(frame.begin() + row * Width, frame.begin() + (row + 1) * Width,
                            picture.pixels.begin() + (y + row) * picture.width + x))
                return false;
        return true;
    }

    const Plasma& plasma_;
    std::vector<std::vector<std::uint32_t>> frames_;
    std::unordered_multimap<std::uint64_t, int> by_start_;
};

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
    // Wine may draw the window's frame itself (the test script asks it to,
    // there being no window manager): the X window is then the whole window
    // and the client area lies inside it.
    bool may_draw_own_frame;
    // Scaled, a screen pixel whose centre lies exactly between two frame
    // pixels may show either (Wine's stretching takes the first).
    bool either_on_edges;
};

void PrintTo(const Program& program, std::ostream* out)
{
    *out << program.name;
}

std::vector<Program> Programs()
{
    std::vector<Program> programs = {{"Linux", TARNWAVE_PROGRAM, {}, 2s, false, false}};
#if defined(TARNWAVE_WINDOWS_PROGRAM)
    // Wine takes a while to pass a window manager's close request on.
    programs.push_back({"Windows", "wine", {TARNWAVE_WINDOWS_PROGRAM}, 5s, true, true});
#endif
    return programs;
}

// A Wine server keeps the screen it started on, and lingers a moment after
// its last program: a run on another screen waits for it to end first.
void StartOnANewScreen(const Program& program)
{
    if (program.command == "wine") {
        EXPECT_EQ(std::system("wineserver -w"), 0);
    }
}

class EndToEndWindow : public testing::TestWithParam<Program> {};

TEST_P(EndToEndWindow, ShowsExactFramesAndClosesCleanly)
{
    const Program& under_test = GetParam();
    const XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    Display* display = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(display, nullptr);

    StartOnANewScreen(under_test);
    ChildProcess program(under_test.command, under_test.args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                         {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"});
    const auto window = Within<Window>(10s, [&] { return FindByName(display, DefaultRootWindow(display), "Tarnwave"); });
    ASSERT_TRUE(window) << "no window named Tarnwave; stderr: " << program.Err();

    // Fixed in size: the window manager is told it can neither grow nor shrink.
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, *window, &attributes));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, *window, &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "fixed size";
    EXPECT_EQ(hints.min_width, attributes.width);
    EXPECT_EQ(hints.max_width, attributes.width);
    EXPECT_EQ(hints.min_height, attributes.height);
    EXPECT_EQ(hints.max_height, attributes.height);

    // The client area is 601 × 400 and shows exactly one frame, and then others.
    const Plasma plasma;
    const Frames frames(plasma);
    const auto first = Within<FrameShown>(10s, [&] { return frames.Find(Grab(display, *window)); });
    ASSERT_TRUE(first) << "the window never showed an exact frame";
    const bool whole_window = attributes.width == Width && attributes.height == Height;
    if (!under_test.may_draw_own_frame || whole_window) {
        EXPECT_EQ(attributes.width, Width);
        EXPECT_EQ(attributes.height, Height);
        EXPECT_EQ(first->x, 0);
        EXPECT_EQ(first->y, 0);
    } else {
        // Inside a frame of the program's own: a border each side, a caption above.
        EXPECT_GT(first->y, first->x) << "a caption above the client area";
        EXPECT_EQ(attributes.width - Width, 2 * first->x) << "borders of equal width";
        EXPECT_EQ(attributes.height - Height - first->y, first->x) << "a border below";
    }
    std::set<int> phases{first->phase};
    Within<int>(5s, [&]() -> std::optional<int> {
        if (const auto shown = frames.Find(Grab(display, *window))) phases.insert(shown->phase);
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

// Every screen depth gets the picture in its own pixel format, or one line
// saying why not: never a black window.
TEST(EndToEnd, EveryScreenDepthShowsTheFrameOrSaysWhyNot)
{
    const Plasma plasma;
    for (const int depth : {16, 15, 30, 8}) {
        SCOPED_TRACE(testing::Message() << depth << "-bit screen");
        const XvfbServer server(depth);
        ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
        Display* display = XOpenDisplay(server.Display().c_str());
        ASSERT_NE(display, nullptr);
        // A 30-bit screen is drawn through OpenGL, whose Mesa drivers leave
        // allocations behind once SDL has unloaded them, out of any
        // suppression's reach: leak checks (in sanitizer builds) are off there.
        std::vector<std::string> set{"DISPLAY=" + server.Display()};
        if (depth == 30) set.push_back("ASAN_OPTIONS=detect_leaks=0");
        ChildProcess program(TARNWAVE_PROGRAM, {}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, set);
        if (depth == 8) { // a colour-map screen, which SDL does not draw on
            const auto status = program.WaitFor(10s);
            ASSERT_TRUE(status) << "still running on a screen it cannot draw on";
            EXPECT_EQ(*status, 1);
            const std::string err = program.Err();
            EXPECT_EQ(err.rfind("tarnwave: cannot draw in the window: ", 0), 0u) << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        } else {
            // Found afresh each time: SDL makes the window again when it
            // turns to OpenGL, and the first one goes away.
            const Frames frames(plasma, KeptBits(display));
            Window window = 0;
            const auto shown = Within<FrameShown>(10s, [&]() -> std::optional<FrameShown> {
                const auto found = FindByName(display, DefaultRootWindow(display), "Tarnwave");
                if (!found) return std::nullopt;
                window = *found;
                return frames.Find(Grab(display, window));
            });
            ASSERT_TRUE(shown) << "no exact frame, at the screen's precision; stderr: " << program.Err();
            SendCloseRequest(display, window);
            const auto status = program.WaitFor(2s);
            ASSERT_TRUE(status);
            EXPECT_EQ(*status, 0);
            EXPECT_EQ(program.Err(), "");
        }
        XCloseDisplay(display);
    }
}

// The picture a full screen of this size shows: where the frame lands, and
// for each frame pixel a screen pixel whose centre lies over it.
struct ScaledView {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<int> device_x, device_y; // a screen column, row over each frame column, row

    ScaledView(int screen_width, int screen_height)
    {
        const long long across = 1LL * screen_width * Height, down = 1LL * screen_height * Width;
        width = across <= down ? screen_width : static_cast<int>(down / Height);
        height = across <= down ? static_cast<int>(across / Width) : screen_height;
        x = (screen_width - width) / 2;
        y = (screen_height - height) / 2;
        device_x = Over(width, Width);
        device_y = Over(height, Height);
    }
    // The frame pixel under the centre of screen pixel i of the picture.
    static int Under(int i, int device, int logical)
    {
        return static_cast<int>((2LL * i + 1) * logical / (2LL * device));
    }
    // Whether that centre lies exactly on the edge between two frame pixels
    // (Under gives the second of them).
    static bool OnAnEdge(int i, int device, int logical) { return (2LL * i + 1) * logical % (2LL * device) == 0; }
    // The last screen pixel over each frame pixel: never one on an edge.
    static std::vector<int> Over(int device, int logical)
    {
        std::vector<int> last(static_cast<std::size_t>(logical), -1);
        for (int i = 0; i < device; ++i) last[static_cast<std::size_t>(Under(i, device, logical))] = i;
        return last;
    }
    Picture FrameOf(const Picture& screen) const
    {
        Picture frame{Width, Height, std::vector<std::uint32_t>(static_cast<std::size_t>(Width) * Height)};
        for (int fy = 0; fy < Height; ++fy)
            for (int fx = 0; fx < Width; ++fx)
                frame.pixels[static_cast<std::size_t>(fy) * Width + fx] =
                    screen.At(x + device_x[static_cast<std::size_t>(fx)], y + device_y[static_cast<std::size_t>(fy)]);
        return frame;
    }
    // Screen pixels that are not what the frame at this phase shows scaled,
    // black around it. With `either_on_edges`, a pixel whose centre lies on
    // the edge between two frame pixels may show either.
    int Wrong(const Picture& screen, const std::vector<std::uint32_t>& frame, bool either_on_edges) const
    {
        int wrong = 0;
        for (int sy = 0; sy < screen.height; ++sy)
            for (int sx = 0; sx < screen.width; ++sx) {
                const std::uint32_t shown = screen.At(sx, sy);
                if (sx < x || sx >= x + width || sy < y || sy >= y + height) {
                    wrong += shown != 0;
                    continue;
                }
                const int fx = Under(sx - x, width, Width), fy = Under(sy - y, height, Height);
                bool right = shown == frame[static_cast<std::size_t>(fy) * Width + fx];
                if (!right && either_on_edges) {
                    const int other_x = OnAnEdge(sx - x, width, Width) ? fx - 1 : fx;
                    const int other_y = OnAnEdge(sy - y, height, Height) ? fy - 1 : fy;
                    for (const int ox : {fx, other_x})
                        for (const int oy : {fy, other_y})
                            right = right || shown == frame[static_cast<std::size_t>(oy) * Width + ox];
                }
                wrong += !right;
            }
        return wrong;
    }
};

void SendKey(Display* display, Window window, KeySym key)
{
    for (const int type : {KeyPress, KeyRelease}) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.keycode = XKeysymToKeycode(display, key);
        event.xkey.same_screen = True;
        event.xkey.time = CurrentTime;
        XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    XFlush(display);
}

// Full screen fills the screen with the frame scaled exactly (twice on
// 1202 x 800; letterboxed on 1280 x 1024), and Esc brings the window back.
class EndToEndFullScreen : public testing::TestWithParam<Program> {};

TEST_P(EndToEndFullScreen, ShowsTheFrameScaledAndEscapeLeavesIt)
{
    const Program& under_test = GetParam();
    const Plasma plasma;
    const Frames frames(plasma);
    for (const auto& [screen_width, screen_height] : {std::pair{1202, 800}, {1280, 1024}}) {
        const std::string size = std::to_string(screen_width) + "x" + std::to_string(screen_height);
        SCOPED_TRACE(size);
        const XvfbServer server(24, size);
        ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
        Display* display = XOpenDisplay(server.Display().c_str());
        ASSERT_NE(display, nullptr);
        std::vector<std::string> args = under_test.args;
        args.push_back("--fullscreen");
        StartOnANewScreen(under_test);
        ChildProcess program(under_test.command, args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                             {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"});
        // Found afresh each time: Wine may make the window again as a popup.
        const ScaledView view(screen_width, screen_height);
        int wrong = -1;
        Window window = 0;
        const auto phase = Within<int>(10s, [&]() -> std::optional<int> {
            const auto found_window = FindByName(display, DefaultRootWindow(display), "Tarnwave");
            if (!found_window) return std::nullopt;
            window = *found_window;
            const Picture screen = Grab(display, window);
            if (screen.width != screen_width || screen.height != screen_height) return std::nullopt;
            const auto found = frames.Find(view.FrameOf(screen));
            if (!found) return std::nullopt;
            // The same grab, whole.
            wrong = view.Wrong(screen, ShownFrame(plasma, found->phase, Width, Height), under_test.either_on_edges);
            return found->phase;
        });
        ASSERT_TRUE(phase) << "the screen never showed an exact scaled frame; stderr: " << program.Err();
        EXPECT_EQ(wrong, 0) << "screen pixels other than the frame pixel under their centre";

        SendKey(display, window, XK_Escape);
        const auto back = Within<FrameShown>(10s, [&]() -> std::optional<FrameShown> {
            const auto found = FindByName(display, DefaultRootWindow(display), "Tarnwave");
            if (!found) return std::nullopt;
            window = *found;
            const Picture picture = Grab(display, window);
            if (picture.width >= screen_width) return std::nullopt;
            return frames.Find(picture);
        });
        EXPECT_TRUE(back) << "Esc did not bring back the window with exact frames";

        SendCloseRequest(display, window);
        const auto status = program.WaitFor(under_test.close_within);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(program.Err(), "");
        XCloseDisplay(display);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, EndToEndFullScreen, testing::ValuesIn(Programs()),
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
    program.Signal(SIGTERM);
    const auto status = program.WaitFor(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(program.Err(), "");
}

} // namespace
