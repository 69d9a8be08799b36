// Tarnwave.scr as Windows runs a screen saver, under Wine: full screen,
// a preview in another program's window, and its settings dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "EndToEnd.h"
#include "PacedAt.h"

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
    auto wine = [&](const std::vector<std::string>& args) {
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
                if (words >> first >> type >> data && first == name) return type.append(" ").append(data);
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
    EXPECT_EQ(no_window.Err(), "Tarnwave.scr: no window 12345 to preview in\r\n");
}

} // namespace
#endif
