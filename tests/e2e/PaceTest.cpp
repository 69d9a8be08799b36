// The program's pace as a person sees it, on both builds: each pace option
// presents frames at its rate, no option stays unpaced and P switches that
// to the display's rate and back; q and Esc close a window of its own; the
// frame-rate overlay writes in the corner and nowhere else; the desktop
// entry's command paces, and its window's class is the entry's.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "EndToEnd.h"
#include "OverlayReading.h"
#include "Programs.h"

namespace {

// Within 10% of the rate asked for.
void ExpectRate(double presented, double asked)
{
    EXPECT_NEAR(presented, asked, asked / 10) << "frames a second presented";
}

// Stops a build with SIGTERM: the Linux program ends by it once it has
// cleaned up; Wine ends its program in its own way.
void Stop(ChildProcess& program, const Program& build)
{
    program.Signal(SIGTERM);
    if (build.command == "wine") {
        EXPECT_TRUE(program.WaitFor(build.close_within));
    } else {
        EXPECT_TRUE(program.StoppedBy(SIGTERM, build.close_within)) << "ended by " << program.EndedBy();
    }
}

// A build of the program on a screen of its own, with its window showing a frame.
class Running {
public:
    Running(const Program& build, const XvfbDisplay& server, Display* display, const std::vector<std::string>& args)
        : program_(build.command, Joined(build.args, args), {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                   {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"})
    {
        window_ = Within<Window>(15s, Named(display, "Tarnwave"));
    }
    bool Showing(Display* display, const Frames& frames)
    {
        return window_ && Within<FrameShown>(15s, [&] { return frames.Find(Grab(display, *window_)); });
    }
    // NOLINTBEGIN(readability-identifier-naming): as Window and Program, they would hide the types
    Window window() const { return window_.value_or(0); }
    ChildProcess& program() { return program_; }
    // NOLINTEND(readability-identifier-naming)

private:
    static std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& then)
    {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    }
    ChildProcess program_;
    std::optional<Window> window_;
};

// A build of the program to start on a private screen of the test's own.
class OnAScreen : public testing::TestWithParam<Program> {
protected:
    void SetUp() override
    {
        StartOnANewScreen(GetParam());
        server_ = std::make_unique<XvfbDisplay>();
        display_ = server_->Connection();
        ASSERT_NE(display_, nullptr) << "Xvfb did not start";
    }
    const Program& build() const { return GetParam(); } // NOLINT(readability-identifier-naming): as the others

    const Plasma plasma_;
    std::unique_ptr<XvfbDisplay> server_;
    Display* display_ = nullptr;
};

class Pace : public OnAScreen {};

TEST_P(Pace, EachOptionPresentsItsRateAndPSwitchesUnpacedToTheDisplays)
{
    const Program& build = this->build();
    const Frames frames(plasma_);
    const XvfbDisplay& server = *server_;
    Display* display = display_;

    // Xvfb reports no refresh rate: the display's is then taken as 60.
    const struct {
        std::vector<std::string> args;
        double rate;
    } paced[] = {
        {{"--delay", "20000"}, 50}, {{"-delay", "20000"}, 50}, {{"--fps", "display"}, 60}, {{"--fps", "30"}, 30}};
    for (const auto& c : paced) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        Running run(build, server, display, c.args);
        ASSERT_TRUE(run.Showing(display, frames)) << run.program().Err();
        ExpectRate(PresentedRate(display, run.window(), frames, 3s), c.rate);
        Stop(run.program(), build);
    }

    // Unpaced is well above any pace of 60 however slow the build: under the
    // sanitizers, beside the other suites, the screen has shown under 150.
    constexpr double Unpaced = 100;
    Running run(build, server, display, {});
    ASSERT_TRUE(run.Showing(display, frames)) << run.program().Err();
    EXPECT_GT(PresentedRate(display, run.window(), frames, 1s), Unpaced) << "no option: unpaced, far above 60";
    SendKey(display, run.window(), XK_p);
    std::this_thread::sleep_for(300ms);
    ExpectRate(PresentedRate(display, run.window(), frames, 3s), 60);
    SendKey(display, run.window(), XK_p);
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(PresentedRate(display, run.window(), frames, 1s), Unpaced) << "P again: unpaced again";
    Stop(run.program(), build);
}

INSTANTIATE_TEST_SUITE_P(Builds, Pace, testing::ValuesIn(Programs()),
                         [](const testing::TestParamInfo<Program>& build) { return build.param.name; });

class Keys : public OnAScreen {};

TEST_P(Keys, QAndEscapeCloseTheWindowWithStatusZero)
{
    const Program& build = this->build();
    const Frames frames(plasma_);
    const XvfbDisplay& server = *server_;
    Display* display = display_;
    for (const KeySym key : {XK_q, XK_Escape}) {
        SCOPED_TRACE(XKeysymToString(key));
        Running run(build, server, display, {"--fps", "display"});
        ASSERT_TRUE(run.Showing(display, frames)) << run.program().Err();
        SendKey(display, run.window(), key);
        const auto status = run.program().WaitFor(build.close_within);
        ASSERT_TRUE(status) << "still running after the key";
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(run.program().Err(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Keys, testing::ValuesIn(Programs()),
                         [](const testing::TestParamInfo<Program>& build) { return build.param.name; });

// Where an exact frame shows at an offset in the picture when everything
// from row `from` of the frame down matches it; the rows above may differ.
std::optional<FrameShown> FindBelow(const Picture& picture, const Plasma& plasma, int from)
{
    std::vector<std::vector<std::uint32_t>> shown(PhaseCount);
    for (int phase = 0; phase < PhaseCount; ++phase) shown[phase] = ShownFrame(plasma, phase, Width, Height);
    for (int y = 0; y + Height <= picture.height; ++y)
        for (int x = 0; x + Width <= picture.width; ++x)
            for (int phase = 0; phase < PhaseCount; ++phase) {
                const auto& frame = shown[phase];
                bool same = true;
                for (int row = from; row < Height && same; ++row)
                    same = std::equal(frame.begin() + row * Width, frame.begin() + (row + 1) * Width,
                                      picture.pixels.begin() + (y + row) * picture.width + x);
                if (same) return FrameShown{phase, x, y};
            }
    return std::nullopt;
}

class Overlay : public OnAScreen {};

// The frames a second and the load, white text over the top-left corner,
// read back: in the program's own font, figures of the pace asked for, and
// nothing else in the corner; every other pixel is the frame's. Wine
// writes in a font of its own, so the Windows build's text is only looked
// for.
TEST_P(Overlay, ShowFpsWritesInTheCornerAndLeavesTheRestExact)
{
    const Program& build = this->build();
    const Plasma& plasma = plasma_;
    const XvfbDisplay& server = *server_;
    Display* display = display_;
    constexpr int Corner = 100; // the rows and twice the columns the text may take
    const bool readable = build.command != "wine";
    OverlayReader reader;
    if (readable) {
        const auto opened = reader.Open();
        ASSERT_TRUE(opened) << opened.Why();
    }
    const struct {
        std::vector<std::string> args;
        double least_fps, most_fps;
        std::optional<double> load;
    } cases[] = {
        // Never faster than the pace, one frame's grace in the second
        // counted; a busy machine may show fewer.
        {{"--show-fps", "--fps", "10"}, 5, 11, std::nullopt},
        // Unpaced it never waits: the load is all of the time.
        {{"--show-fps"}, 60, 1e9, 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Running run(build, server, display, c.args);
        ASSERT_TRUE(Within<Window>(15s, Named(display, "Tarnwave"))) << run.program().Err();
        std::this_thread::sleep_for(2s); // the figures come after a second
        Picture picture;
        std::optional<FrameShown> found;
        std::optional<OverlayFigures> figures;
        Within<bool>(10s, [&]() -> std::optional<bool> {
            picture = Grab(display, run.window());
            found = FindBelow(picture, plasma, Corner);
            if (!found || !readable) return found ? std::optional(true) : std::nullopt;
            const auto frame = ShownFrame(plasma, found->phase, Width, Height);
            figures =
                reader.Read(CornerPixels::Of(frame, Width, 0, 0, 2 * Corner, Corner),
                            CornerPixels::Of(picture.pixels, picture.width, found->x, found->y, 2 * Corner, Corner));
            return figures ? std::optional(true) : std::nullopt;
        });
        ASSERT_TRUE(found) << "no exact frame below the corner; stderr: " << run.program().Err();
        if (readable) {
            ASSERT_TRUE(figures) << "the corner holds no \"FPS: N\\nLoad: L%\" in the program's font";
            EXPECT_GE(figures->fps, c.least_fps) << figures->text;
            EXPECT_LE(figures->fps, c.most_fps) << figures->text;
            if (c.load) {
                EXPECT_EQ(figures->load, *c.load) << figures->text;
            }
        }
        const auto frame = ShownFrame(plasma, found->phase, Width, Height);
        int white = 0, elsewhere = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const std::uint32_t pixel = picture.At(found->x + x, found->y + y);
                white += pixel == 0xFFFFFF; // no colour of the palette is white
                if (pixel != frame[static_cast<std::size_t>(y) * Width + x] && (x >= 2 * Corner || y >= Corner))
                    ++elsewhere;
            }
        EXPECT_GT(white, 50) << "no text in the corner";
        EXPECT_EQ(elsewhere, 0) << "pixels other than the frame's outside the corner";
        // Closed as its user closes it, it ends by itself, with 0: under the
        // sanitizers, with its leaks looked for.
        SendCloseRequest(display, run.window());
        EXPECT_EQ(run.program().WaitFor(build.close_within), std::optional<int>(0)) << run.program().Err();
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Overlay, testing::ValuesIn(Programs()),
                         [](const testing::TestParamInfo<Program>& build) { return build.param.name; });

// A key's value in the desktop entry.
std::string DesktopEntryValue(const std::string& key)
{
    std::ifstream entry(TARNWAVE_DESKTOP_ENTRY);
    std::string line;
    while (std::getline(entry, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

TEST(DesktopEntry, ItsCommandPacesAndItsWindowHasTheEntrysClass)
{
    const Plasma plasma;
    const Frames frames(plasma);
    std::istringstream exec(DesktopEntryValue("Exec"));
    std::vector<std::string> args;
    for (std::string word; exec >> word;) args.push_back(word);
    ASSERT_FALSE(args.empty());
    ASSERT_EQ(args.front(), "tarnwave");
    args.erase(args.begin());

    const XvfbDisplay server;
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    Running run(Programs().front(), server, display, args);
    ASSERT_TRUE(run.Showing(display, frames)) << run.program().Err();
    ExpectRate(PresentedRate(display, run.window(), frames, 3s), 60);
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(display, run.window(), &hint));
    EXPECT_EQ(std::string(hint.res_class), DesktopEntryValue("StartupWMClass"));
    XFree(hint.res_name);
    XFree(hint.res_class);
}

} // namespace
