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
#include "PacedAt.h"

namespace {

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
    // The package's README gives the same steps as the README.
    for (const char* readme_path : {TARNWAVE_README, TARNWAVE_README_DEBIAN}) {
        std::ifstream readme_file(readme_path);
        const std::string readme{std::istreambuf_iterator<char>(readme_file), std::istreambuf_iterator<char>()};
        for (const char* step :
             {"tarnwave-xscreensaver add", "tarnwave-xscreensaver add --only", "tarnwave-xscreensaver remove"})
            EXPECT_NE(readme.find(std::string("    ") + step + "\n"), std::string::npos)
                << readme_path << " gives " << step;
        EXPECT_EQ(readme.find("sed -i"), std::string::npos) << readme_path << " gives an edit by hand";
    }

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
