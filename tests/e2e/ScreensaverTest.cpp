// Tarnwave as an XScreenSaver hack, run by the real xscreensaver daemon on
// a private X server: it draws on the saver's window, scaled to the screen.
// XScreenSaver will not run hacks as root, so there the daemon runs as
// nobody, with a home and a copy of the program that nobody can reach.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "EndToEnd.h"

namespace {

// What pacing means, as a busy machine can still show it: frames no faster
// than the schedule (none early: it never hurries), and no slower than a
// good share of it. A loaded machine delivers fewer frames, never more, so
// the rate itself is held only from above.
void ExpectPacedAt(double presented, double asked, const char* what)
{
    EXPECT_LE(presented, asked * 1.1) << what << ": frames came early";
    EXPECT_GE(presented, asked * 0.6) << what << ": far fewer frames than the pace";
}

namespace fs = std::filesystem;

class Screensaver : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v xscreensaver >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xscreensaver here";
        char made[] = "/tmp/tarnwave-saver-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        home_ = made;
        fs::copy_file(TARNWAVE_PROGRAM, home_ / "tarnwave");
        std::ofstream(home_ / ".xscreensaver") << "mode: one\nselected: 0\nlock: False\nfade: False\n"
                                                  "unfade: False\nsplash: False\ntimeout: 0:30:00\n"
                                                  "programs: "
                                               << (home_ / "tarnwave").string() << " --root \\n\n";
        chmod(home_.c_str(), 0755);
        if (geteuid() == 0) {
            as_user_ = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
            ASSERT_EQ(std::system(("chown -R nobody:nogroup '" + home_.string() + "'").c_str()), 0);
        }
    }
    void TearDown() override
    {
        if (!home_.empty()) fs::remove_all(home_);
    }

    // The daemon, as the saver's user, on the display, finding the hack on
    // its PATH as an installed one would be.
    std::unique_ptr<ChildProcess> StartDaemon(const std::string& display) const
    {
        std::vector<std::string> daemon{"env", "HOME=" + home_.string(),
                                        "PATH=" + home_.string() + ":" + std::getenv("PATH"), "xscreensaver",
                                        "-no-splash"};
        std::string program = "env";
        if (!as_user_.empty()) {
            daemon.insert(daemon.begin(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups"});
            program = "setpriv";
        } else {
            daemon.erase(daemon.begin());
        }
        return std::make_unique<ChildProcess>(
            program, daemon, std::vector<std::string>{"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"},
            std::vector<std::string>{"DISPLAY=" + display});
    }

    // Runs a shell command as the saver's user, in its home.
    int AsTheUser(const std::string& command) const
    {
        std::string quoted;
        for (const char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return std::system((as_user_ + "env HOME='" + home_.string() + "' sh -c 'cd && " + quoted + "'").c_str());
    }

    // Runs an xscreensaver command as the saver's user, on the display.
    int Command(const std::string& display, const std::string& what) const
    {
        return std::system((as_user_ + "env HOME='" + home_.string() + "' DISPLAY=" + display +
                            " xscreensaver-command " + what + " >/dev/null 2>&1")
                               .c_str());
    }
    // What such a command says.
    std::string Said(const std::string& display, const std::string& what) const
    {
        std::string said;
        const std::string command = as_user_ + "env HOME='" + home_.string() + "' DISPLAY=" + display +
                                    " xscreensaver-command " + what + " 2>&1";
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        char block[512];
        for (std::size_t got; pipe && (got = std::fread(block, 1, sizeof block, pipe.get())) > 0;)
            said.append(block, got);
        return said;
    }

    fs::path home_;
    std::string as_user_;
};

TEST_F(Screensaver, TheDaemonRunsItScaledToTheScreen)
{
    const Plasma plasma;
    const Frames frames(plasma);
    for (const auto& screen : {std::pair{1202, 800}, {1280, 1024}}) {
        const int screen_width = screen.first, screen_height = screen.second; // for the lambdas below
        const std::string size = std::to_string(screen_width) + "x" + std::to_string(screen_height);
        SCOPED_TRACE(size);
        const XvfbDisplay server(24, size);
        ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
        Display* display = server.Connection();

        const auto saver = StartDaemon(server.Display());
        const auto active = Within<int>(10s, [&]() -> std::optional<int> {
            if (Command(server.Display(), "-activate") != 0) return std::nullopt;
            return 1;
        });
        ASSERT_TRUE(active) << "the daemon never took -activate: " << saver->Err();

        const auto shown = WaitForScaledFrame(
            display, plasma, frames, [&] { return std::optional<Window>(DefaultRootWindow(display)); }, screen_width,
            screen_height, false);
        ASSERT_TRUE(shown) << "the screen never showed an exact frame; daemon: " << saver->Err();
        EXPECT_EQ(shown->wrong, 0) << "screen pixels other than the frame pixel under their centre";

        EXPECT_EQ(Command(server.Display(), "-exit"), 0);
        EXPECT_TRUE(saver->WaitFor(5s)) << "the daemon did not exit";
    }
}

// tarnwave-xscreensaver, as the README has a user run it, with no
// ~/.xscreensaver yet and with one that xscreensaver-settings wrote: added
// (twice, once in the list), the hack the user chose still runs; made the
// only one, Tarnwave runs; taken out, the file is as it was and the chosen
// hack runs again.
TEST_F(Screensaver, TheListCommandKeepsTheUsersChoice)
{
    std::ifstream readme_file(TARNWAVE_README);
    const std::string readme{std::istreambuf_iterator<char>(readme_file), std::istreambuf_iterator<char>()};
    for (const char* step :
         {"tarnwave-xscreensaver add", "tarnwave-xscreensaver add --only", "tarnwave-xscreensaver remove"})
        EXPECT_NE(readme.find(std::string("    ") + step + "\n"), std::string::npos) << "the README gives " << step;

    fs::copy_file(TARNWAVE_SAVER_LIST, home_ / "tarnwave-xscreensaver");
    if (!as_user_.empty()) {
        ASSERT_EQ(std::system(("chown nobody:nogroup '" + (home_ / "tarnwave-xscreensaver").string() + "'").c_str()),
                  0);
    }
    // Attraction chosen, the one hack: hack 2 of the list.
    const std::string written_by_settings =
        "# XScreenSaver Preferences File\n"
        "timeout:\t\t0:10:00\n"
        "lock:\t\tFalse\n"
        "fade:\t\tFalse\n"
        "splash:\t\tFalse\n"
        "mode:\t\tone\n"
        "selected:\t1\n"
        "programs:\t\t\t\t\t\t\t\t      \\\n"
        "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
        "\t\t\t\tattraction --root\t\t\t    \\n\\\n"
        "-\t\t\t\tqix --root\t\t\t    \\n\\\n"
        "\n\n";
    const auto file = [&] {
        std::ifstream in(home_ / ".xscreensaver");
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    const auto times = [](const std::string& text, const std::string& what) {
        std::size_t count = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
        return count;
    };
    const Plasma plasma;
    const Frames frames(plasma);
    for (const bool had_a_file : {false, true}) {
        SCOPED_TRACE(had_a_file ? "with a ~/.xscreensaver" : "with no ~/.xscreensaver");
        fs::remove(home_ / ".xscreensaver");
        if (had_a_file) {
            ASSERT_EQ(AsTheUser("cat > .xscreensaver <<'EOF'\n" + written_by_settings + "EOF"), 0);
        }
        ASSERT_EQ(AsTheUser("./tarnwave-xscreensaver add >/dev/null && ./tarnwave-xscreensaver add >/dev/null"), 0);
        EXPECT_EQ(times(file(), "tarnwave --root"), 1u) << file();
        if (had_a_file) {
            EXPECT_LT(file().find("qix --root"), file().find("tarnwave --root")) << "at the end";
            EXPECT_NE(file().find("selected:\t1\n"), std::string::npos) << "still attraction";
        }

        const XvfbDisplay server(24, "1202x800");
        ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
        Display* display = server.Connection();
        const auto saver = StartDaemon(server.Display());
        // Blanks the screen anew and waits for the daemon to say it runs
        // hack `number`, counted from 1; for 0, only blanks it.
        const auto runs = [&](int number) {
            return Within<int>(15s, [&]() -> std::optional<int> {
                Command(server.Display(), "-deactivate");
                if (Command(server.Display(), "-activate") != 0) return std::nullopt;
                if (number == 0) return 1;
                const std::string said = Said(server.Display(), "-time");
                if (said.find("(hack #" + std::to_string(number) + ")") == std::string::npos) return std::nullopt;
                return 1;
            });
        };
        if (had_a_file) {
            EXPECT_TRUE(runs(2)) << "not the chosen hack: " << Said(server.Display(), "-time");
        }

        // The only one: Tarnwave on the screen.
        ASSERT_EQ(AsTheUser("./tarnwave-xscreensaver add --only >/dev/null"), 0);
        EXPECT_TRUE(runs(0)) << saver->Err();
        const auto shown = WaitForScaledFrame(
            display, plasma, frames, [&] { return std::optional<Window>(DefaultRootWindow(display)); }, 1202, 800,
            false, 20s);
        EXPECT_TRUE(shown) << "the daemon never ran it; daemon: " << saver->Err();

        ASSERT_EQ(AsTheUser("./tarnwave-xscreensaver remove >/dev/null"), 0);
        EXPECT_EQ(times(file(), "tarnwave"), 0u) << file();
        if (had_a_file) {
            EXPECT_EQ(file(), written_by_settings);
            EXPECT_TRUE(runs(2)) << "not the chosen hack again: " << Said(server.Display(), "-time");
        }
        EXPECT_EQ(Command(server.Display(), "-exit"), 0);
        EXPECT_TRUE(saver->WaitFor(5s)) << "the daemon did not exit";
    }
}

// The hack on a window of the test's own, as XScreenSaver runs it and as
// its settings' preview pane does (--root with the pane's window): it
// follows the window's size, presents the display's rate, ends with status
// 0 when the window goes away, and says nothing.
class HackCommand : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(HackCommand, FollowsItsWindowAtTheDisplaysRateAndEndsWithIt)
{
    const Plasma plasma;
    const Frames frames(plasma);
    const XvfbDisplay server(24, "1280x1024");
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 700, 500, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);

    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    std::vector<std::string> args = GetParam();
    args.push_back(id);
    ChildProcess hack(TARNWAVE_PROGRAM, args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"},
                      {"DISPLAY=" + server.Display()});
    for (const auto& [width, height] : {std::pair{700, 500}, {1202, 800}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display, False);
        const auto shown = WaitForScaledFrame(
            display, plasma, frames, [&] { return std::optional<Window>(window); }, width, height, false);
        ASSERT_TRUE(shown) << "no exact frame in the window; stderr: " << hack.Err();
        EXPECT_EQ(shown->wrong, 0);
    }
    // The pace is the host's whichever way it presents; run again through
    // SDL's surface (TARNWAVE_PRESENT=sdl, beside the other suites, perhaps
    // under the sanitizers) it is not measured a second time.
    const char* present = std::getenv("TARNWAVE_PRESENT");
    if (!present || std::string(present) != "sdl") {
        const ScaledView view(1202, 800);
        const double rate =
            PresentedRate(display, window, frames, 3s, [&](const Picture& p) { return view.FrameOf(p); });
        ExpectPacedAt(rate, 60, "a screensaver's pace: the display's, 60 on Xvfb");
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    const auto status = hack.WaitFor(2s);
    ASSERT_TRUE(status) << "still running after its window went away";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(hack.Out(), "");
    EXPECT_EQ(hack.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Hack, HackCommand,
                         testing::Values(std::vector<std::string>{"--window-id"},
                                         std::vector<std::string>{"--root", "--window-id"},
                                         std::vector<std::string>{"-root", "-window-id"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& command) {
    return command.param.size() == 1      ? std::string("WindowId")
           : command.param[0] == "--root" ? std::string("PreviewPane")
                                          : std::string("SingleDashes");
});

// As stock hacks do, it ends by the signal that stopped it, which
// XScreenSaver logs as a hack stopped rather than one that failed.
TEST(Hack, EndsQuietlyByTerminationRequests)
{
    for (const int stop : {SIGTERM, SIGINT}) {
        const XvfbServer server;
        ASSERT_FALSE(server.Display().empty());
        ChildProcess hack(TARNWAVE_PROGRAM, {"--root"}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XSCREENSAVER_WINDOW"},
                          {"DISPLAY=" + server.Display()});
        EXPECT_FALSE(hack.WaitFor(500ms)) << "ended early: " << hack.Err();
        hack.Signal(stop);
        EXPECT_TRUE(hack.StoppedBy(stop, 2s)) << "ended by " << hack.EndedBy();
        EXPECT_EQ(hack.Out() + hack.Err(), "");
    }
}

TEST(Hack, BadWindowIdsAreUsageErrors)
{
    for (const std::string id : {"", "0", "-5", "0xZZ", "12abc"}) {
        SCOPED_TRACE(id);
        ChildProcess hack(TARNWAVE_PROGRAM, {"--window-id", id}, {}, {});
        const auto status = hack.WaitFor(2s);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 2);
        EXPECT_NE(hack.Err().find("try tarnwave --help"), std::string::npos) << hack.Err();
        if (id == "0") {
            EXPECT_NE(hack.Err().find("--window-id 0 names no window"), std::string::npos) << hack.Err();
        }
    }
}

} // namespace

#if defined(TARNWAVE_WINDOWS_SAVER)
namespace {

// Tarnwave.scr as Windows starts a screen saver, under Wine: /s fills the
// screen with the exact frame at the display's rate, and the first key ends
// it with status 0.
TEST(WindowsSaver, FullScreenEndsAtAKey)
{
    const Plasma plasma;
    const Frames frames(plasma);
    EXPECT_EQ(std::system("wineserver -w"), 0); // a server of this screen's own
    const XvfbDisplay server(24, "1202x800");
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    ChildProcess saver("wine", {TARNWAVE_WINDOWS_SAVER, "/s"}, {}, {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"});
    const auto shown = WaitForScaledFrame(display, plasma, frames, Named(display, "Tarnwave"), 1202, 800, true, 15s);
    ASSERT_TRUE(shown) << "the screen never showed the frame at twice its size; stderr: " << saver.Err();
    EXPECT_EQ(shown->wrong, 0);
    const Window window = shown->window;
    const ScaledView view(1202, 800);
    const double rate = PresentedRate(display, window, frames, 3s, [&](const Picture& p) { return view.FrameOf(p); });
    ExpectPacedAt(rate, 60, "a screen saver's pace: the display's, 60 on Xvfb");
    SendKey(display, window, XK_space);
    const auto status = saver.WaitFor(5s);
    ASSERT_TRUE(status) << "a key did not end the saver";
    EXPECT_EQ(*status, 0);
}

// /p makes the saver's window a child filling another program's window (the
// stand-in checks that), and the saver ends with status 0 when that window
// is destroyed (the stand-in reports the saver's status as its own). Wine
// draws a child of another process's window into nothing visible, so the
// picture itself is not checked here; the scaling is the same as /s's.
TEST(WindowsSaver, PreviewFillsItsParentAndEndsWithIt)
{
    EXPECT_EQ(std::system("wineserver -w"), 0);
    const XvfbDisplay server;
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    ChildProcess preview("wine", {TARNWAVE_PREVIEW_PARENT, TARNWAVE_WINDOWS_SAVER}, {},
                         {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"});
    const auto child = Within<int>(15s, [&]() -> std::optional<int> {
        if (preview.Out().find("child 300x200") == std::string::npos) return std::nullopt;
        return 1;
    });
    ASSERT_TRUE(child) << "no saver window inside the preview; status " << preview.WaitFor(0ms).value_or(-1) << " "
                       << preview.Err();
    const auto window = FindByName(display, DefaultRootWindow(display), "Preview");
    ASSERT_TRUE(window);
    SendCloseRequest(display, *window);
    const auto status = preview.WaitFor(10s);
    ASSERT_TRUE(status) << "the preview's stand-in did not end";
    EXPECT_EQ(*status, 0) << "the saver's status, or the stand-in's own trouble (64..69)";
}

// The settings dialog (/c), filled in and confirmed as a user would: the
// values land in the registry, and /s runs by them.
TEST(WindowsSaver, SettingsAreKeptAndTheSaverRunsByThem)
{
    EXPECT_EQ(std::system("wineserver -w"), 0);
    const XvfbDisplay server(24, "1202x800");
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    const std::vector<std::string> environment = {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"};
    auto wine = [&](std::vector<std::string> args) {
        ChildProcess run("wine", args, {}, environment);
        const auto status = run.WaitFor(15s);
        return std::pair{status, run.Out()};
    };
    const std::string key = "HKCU\\Software\\Tarnwave";
    wine({"reg", "delete", key, "/f"});
    const Plasma plasma;
    const Frames frames(plasma);
    const ScaledView view(1202, 800);
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "30 frames a second, shown" : "30 frames a second");
        ChildProcess dialog("wine", {TARNWAVE_WINDOWS_SAVER, "/c"}, {}, environment);
        const auto filled = Within<int>(15s, [&]() -> std::optional<int> {
            const auto [status, out] =
                wine({TARNWAVE_WINDOW_COMMAND, "settings", "Tarnwave settings", "30", show ? "show" : "hide"});
            return status == std::optional<int>(0) ? std::optional(1) : std::nullopt;
        });
        ASSERT_TRUE(filled) << "no settings dialog: " << dialog.Err();
        EXPECT_EQ(wine({TARNWAVE_WINDOW_COMMAND, "press-ok", "Tarnwave settings"}).first, std::optional<int>(0));
        ASSERT_EQ(dialog.WaitFor(10s), std::optional<int>(0));
        // reg query: a line a value, its name, type and data apart by spaces.
        const std::string values = wine({"reg", "query", key}).second;
        auto value = [&](const std::string& name) {
            std::istringstream lines(values);
            for (std::string line; std::getline(lines, line);) {
                std::istringstream words(line);
                std::string first, type, data;
                if (words >> first >> type >> data && first == name) return type + " " + data;
            }
            return std::string("none");
        };
        EXPECT_EQ(value("FramesPerSecond"), "REG_DWORD 0x1e") << values;
        EXPECT_EQ(value("ShowFrameRate"), show ? "REG_DWORD 0x1" : "REG_DWORD 0x0") << values;

        ChildProcess saver("wine", {TARNWAVE_WINDOWS_SAVER, "/s"}, {}, environment);
        const auto window = Within<Window>(15s, Named(display, "Tarnwave"));
        ASSERT_TRUE(window) << saver.Err();
        if (!show) {
            ASSERT_TRUE(WaitForScaledFrame(display, plasma, frames, Named(display, "Tarnwave"), 1202, 800, true, 15s));
            const double rate =
                PresentedRate(display, *window, frames, 3s, [&](const Picture& p) { return view.FrameOf(p); });
            ExpectPacedAt(rate, 30, "the settings' pace");
        } else {
            std::this_thread::sleep_for(2s); // the figures come after a second
            const auto white = Within<int>(10s, [&]() -> std::optional<int> {
                const Picture picture = Grab(display, *window);
                const auto count = std::count(picture.pixels.begin(), picture.pixels.end(), 0xFFFFFFu);
                return count > 50 ? std::optional(1) : std::nullopt;
            });
            EXPECT_TRUE(white) << "no frame rate shown";
        }
        SendKey(display, *window, XK_space);
        EXPECT_EQ(saver.WaitFor(5s), std::optional<int>(0));
    }
    wine({"reg", "delete", key, "/f"});
}

// The settings dialog as Windows draws its own: an access key on every
// label; the radio buttons a group of their own, which the arrow keys go
// round, then the number, the box and the buttons in Tab order; a number
// out of range warned of, then selected whole with the focus on it to type
// over; and Ctrl+A in it selecting it all.
TEST(WindowsSaver, TheSettingsDialogIsAWindowsDialog)
{
    EXPECT_EQ(std::system("wineserver -w"), 0);
    const XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::vector<std::string> environment = {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"};
    auto command = [&](std::vector<std::string> args) {
        args.insert(args.begin(), TARNWAVE_WINDOW_COMMAND);
        ChildProcess run("wine", args, {}, environment);
        const auto status = run.WaitFor(15s);
        return status == std::optional<int>(0) ? std::optional(run.Out()) : std::nullopt;
    };
    auto until = [&](std::vector<std::string> args) { return Within<std::string>(15s, [&] { return command(args); }); };
    ChildProcess dialog("wine", {TARNWAVE_WINDOWS_SAVER, "/c"}, {}, environment);
    const auto controls = until({"dialog-controls", "Tarnwave settings"});
    ASSERT_TRUE(controls) << "no settings dialog: " << dialog.Err();
    std::string listed = *controls;
    std::erase(listed, '\r');
    EXPECT_EQ(listed,
              "Button|Frame rate|group|\n"
              "Button|The &display's rate|group|tab\n"
              "Button|&Frames a second:||\n"
              "Edit|60|group|tab\n"
              "Button|&Show the frame rate|group|tab\n"
              "Button|OK|group|tab\n"
              "Button|Cancel||tab\n");

    ASSERT_TRUE(until({"settings", "Tarnwave settings", "5000", "hide"}));
    ASSERT_TRUE(command({"press-ok", "Tarnwave settings"}));
    const auto warning = until({"dialog-text", "Tarnwave"});
    ASSERT_TRUE(warning) << "no warning";
    EXPECT_EQ(*warning, "The frame rate is from 1 to 1000 frames a second.");
    ASSERT_TRUE(command({"press-ok", "Tarnwave"}));
    const auto selected = Within<std::string>(10s, [&]() -> std::optional<std::string> {
        auto said = command({"number-selection", "Tarnwave settings"});
        return said && said->rfind("0 4 4 focus", 0) == 0 ? said : std::nullopt;
    });
    EXPECT_TRUE(selected) << "the bad number not selected: "
                          << command({"number-selection", "Tarnwave settings"}).value_or("");
    const auto after_ctrl_a = command({"ctrl-a", "Tarnwave settings"});
    ASSERT_TRUE(after_ctrl_a);
    EXPECT_EQ(after_ctrl_a->rfind("0 4 4", 0), 0u) << *after_ctrl_a;

    ASSERT_TRUE(command({"settings", "Tarnwave settings", "30", "hide"}));
    ASSERT_TRUE(command({"press-ok", "Tarnwave settings"}));
    EXPECT_EQ(dialog.WaitFor(10s), std::optional<int>(0));
    command({"reg", "delete", "HKCU\\Software\\Tarnwave", "/f"});
}

// Previews whose parent goes at any moment all end within a second; one
// given no window ends at once, with one line and status 1.
TEST(WindowsSaver, APreviewNeverOutlivesItsParent)
{
    EXPECT_EQ(std::system("wineserver -w"), 0);
    const XvfbServer server;
    ASSERT_FALSE(server.Display().empty());
    const std::vector<std::string> environment = {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"};
    ChildProcess stress("wine", {TARNWAVE_PREVIEW_PARENT, TARNWAVE_WINDOWS_SAVER, "--stress", "50"}, {}, environment);
    const auto status = stress.WaitFor(110s);
    ASSERT_TRUE(status) << "the stand-in did not end";
    EXPECT_EQ(*status, 0) << stress.Out();

    ChildProcess no_window("wine", {TARNWAVE_WINDOWS_SAVER, "/p", "12345"}, {}, environment);
    EXPECT_EQ(no_window.WaitFor(10s), std::optional<int>(1));
    EXPECT_EQ(no_window.Err(), "tarnwave: no window 12345 to preview in\r\n");
}

} // namespace
#endif
