// The command line as a user meets it: the help, the version, the mistakes
// refused in so many words, the hacks' options taken, and on Windows the
// same said in a message box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "EndToEnd.h"
#include "ProgramOptions.h"
#include "Programs.h"

namespace {

// Each option the help writes, "--name", with the word after it if one
// follows a single space: {"fps", "N"} for "--fps N", {"root", ""} for
// "--root  draw...".
std::vector<std::pair<std::string, std::string>> OptionsWritten(const std::string& help)
{
    const auto in_name = [](char c) { return std::islower(static_cast<unsigned char>(c)) || c == '-'; };
    std::vector<std::pair<std::string, std::string>> written;
    std::size_t end = 0;
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", end)) {
        for (end = at + 2; end < help.size() && in_name(help[end]);) ++end;
        if (at > 0 && (in_name(help[at - 1]) || std::isalnum(static_cast<unsigned char>(help[at - 1])))) continue;
        std::string word;
        if (end + 1 < help.size() && help[end] == ' ')
            for (std::size_t w = end + 1; w < help.size() && std::isalnum(static_cast<unsigned char>(help[w])); ++w)
                word += help[w];
        written.emplace_back(help.substr(at + 2, end - at - 2), word);
    }
    return written;
}

// The help against the table the command line is read by: every option of
// it written, each that takes a value always with its argument and none
// with an argument it does not take, and no option the table lacks.
void ExpectHelpHeldToTheTable(const std::string& help)
{
    // How the help writes each option's value: a placeholder, or a word the
    // option takes as it stands.
    const std::map<std::string, std::set<std::string>> arguments = {
        {"window-id", {"ID"}}, {"fps", {"N", "display"}}, {"delay", {"USEC"}}, {"visual", {"NAME"}}, {"idle", {"SECONDS"}}};
    const auto placeholder = [](const std::string& word) {
        return !word.empty() && std::ranges::all_of(word, [](char c) { return c >= 'A' && c <= 'Z'; });
    };
    const auto written = OptionsWritten(help);
    for (const CommandOption& option : program_options::Options) {
        SCOPED_TRACE(std::string("--") + option.name);
        std::set<std::string> after;
        for (const auto& [name, word] : written)
            if (name == option.name) after.insert(word);
        EXPECT_FALSE(after.empty()) << "not in the help: " << help;
        const auto argument = arguments.find(option.name);
        ASSERT_EQ(option.takes_value, argument != arguments.end()) << "takes a value: the help's words for it";
        if (option.takes_value) {
            EXPECT_EQ(after, argument->second) << "written without its argument, or with another";
        } else {
            EXPECT_FALSE(std::ranges::any_of(after, placeholder)) << "written with an argument it does not take";
        }
    }
    for (const auto& entry : written) {
        const auto& name = entry.first; // a lambda may not take a structured binding in clang 14
        EXPECT_TRUE(std::ranges::any_of(program_options::Options,
                                        [&](const CommandOption& option) { return name == option.name; }))
            << "--" << name << " in the help, which the command line does not take";
    }
}

TEST(EndToEnd, CommandLineHelpsAndRefusesBadOptions)
{
    {
        ChildProcess help(TARNWAVE_PROGRAM, {"--help"}, {"DISPLAY"});
        ASSERT_EQ(help.WaitFor(5s), std::optional<int>(0));
        ExpectHelpHeldToTheTable(help.Out());
        EXPECT_EQ(help.Err(), "");
    }
    {
        ChildProcess version(TARNWAVE_PROGRAM, {"--version"}, {"DISPLAY"});
        ASSERT_EQ(version.WaitFor(5s), std::optional<int>(0));
        EXPECT_EQ(version.Out(), "tarnwave 1.00\n");
    }
    const std::vector<std::vector<std::string>> bad = {
        {"--colour"},
        {"--fps"},
        {"--fps", "1001"},
        {"--fps=1001"},
        {"--fps", "-1"},
        {"--fps", "6x"},
        {"--fullscreen", "--root"},
        {"-root", "-fullscreen"},
        {"stray"},
        {"--fps", "displays"},
        {"--fps=Display"},
        {"--delay", "-1"},
        {"--delay", "10000001"},
        {"--delay", "2e4"},
        {"--delay"},
        {"--visual"},
        {"--window", "--fullscreen"},
        {"-fps"},
        // Numbers exactly as the help names them: 32-bit ids, no sign, no spaces.
        {"--window-id", "0x10000050d"},
        {"--window-id", "18446744073709551616"},
        {"--window-id", " 5"},
        {"--window-id", "+5"},
        {"--fps", " 5"},
        {"--fps", "+5"},
        {"--delay", "+20000"},
        {"--delay", "20000 "},
        {"--root=1"},
        {"--help=x"},
        {"--f"},
        {"-xy"},
        {"--fps", "10", "--delay", "100"},
        {"--delay", "0", "--fps", "display"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        // With a display there: a usage error opens no window at all.
        const XvfbServer server;
        ChildProcess program(TARNWAVE_PROGRAM, args, {}, {"DISPLAY=" + server.Display()});
        ASSERT_EQ(program.WaitFor(5s), std::optional<int>(2));
        const std::string err = program.Err();
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        EXPECT_NE(err.find("try tarnwave --help"), std::string::npos) << err;
        EXPECT_EQ(program.Out(), "");
    }
    // What was wrong, in so many words.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } told[] = {
        {{"--root=1"}, "tarnwave: --root takes no value; try tarnwave --help\n"},
        {{"--help=x"}, "tarnwave: --help takes no value; try tarnwave --help\n"},
        {{"--f"}, "tarnwave: --f is ambiguous: --fullscreen, --fps; try tarnwave --help\n"},
        {{"-xy"}, "tarnwave: unknown option \"-xy\"; try tarnwave --help\n"},
        {{"--fps", "10", "--delay", "100"}, "tarnwave: choose one of --fps and --delay; try tarnwave --help\n"},
        {{"--window-id", "0x100000000"},
         "tarnwave: --window-id takes a window id, decimal or 0x-hex, of at most 32 "
         "bits; try tarnwave --help\n"},
    };
    for (const auto& t : told) {
        SCOPED_TRACE(t.args.front());
        ChildProcess program(TARNWAVE_PROGRAM, t.args, {"DISPLAY"});
        ASSERT_EQ(program.WaitFor(5s), std::optional<int>(2));
        EXPECT_EQ(program.Err(), t.says);
    }
}

// What every stock XScreenSaver hack takes, and means nothing here, is
// taken: the window opens and animates. --no-fps after --show-fps turns
// the overlay off again, as the help says: the frames are exact.
TEST(EndToEnd, StockHackOptionsAreTakenAndChangeNothing)
{
    const Plasma plasma;
    const Frames frames(plasma);
    const XvfbDisplay server;
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not start";
    Display* display = server.Connection();
    for (const auto& args : {std::vector<std::string>{"-window", "--install", "-noinstall", "--visual", "default",
                                                      "-mono", "--pair", "--no-fps"},
                             {"--show-fps", "--no-fps"}}) {
        SCOPED_TRACE(args.front());
        ChildProcess program(TARNWAVE_PROGRAM, args, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                             {"DISPLAY=" + server.Display()});
        const auto window = Within<Window>(10s, Named(display, "Tarnwave"));
        ASSERT_TRUE(window) << program.Err();
        EXPECT_TRUE(Animates(display, *window, frames, 5s)) << "exact frames, animating";
        SendCloseRequest(display, *window);
        EXPECT_EQ(program.WaitFor(2s), std::optional<int>(0));
        EXPECT_EQ(program.Err(), "");
        Within<bool>(5s, [&]() -> std::optional<bool> {
            if (Named(display, "Tarnwave")()) return std::nullopt;
            return true;
        });
    }
}

#if defined(TARNWAVE_WINDOWS_PROGRAM) && defined(TARNWAVE_WINDOW_COMMAND)
// Tarnwave.exe is a GUI program: what it says comes in a message box
// captioned "Tarnwave", in a Windows program's words, by the name it was run
// by (Tarnwave.exe, Tarnwave.scr) in the box and the line, and in lines the box
// need not break, and on its standard output or error when it has them
// (here Wine's, which are the test's files) as a command says it. No window
// opens.
TEST(EndToEnd, WindowsCommandLineSaysItInAMessageBoxToo)
{
    const char* const exe = TARNWAVE_WINDOWS_PROGRAM;
    const char* const scr = TARNWAVE_WINDOWS_SAVER;
    const std::string help = "Tarnwave 1.00: an animated palette plasma";
    const std::string saver_help = "Tarnwave.scr, the screen saver, as Windows starts it:";
    const std::string see_help = ".\n\nTarnwave.exe --help lists the options.";
    const std::string see_saver_help = ".\n\nTarnwave.scr /? lists its commands.";
    struct {
        const char* program;
        std::vector<std::string> args;
        int status;
        std::string says;  // the start of the line
        std::string boxed; // the start of the box's text, where it is not the line's
        bool error;
    } const cases[] = {
        {exe, {"--version"}, 0, "Tarnwave.exe 1.00", "", false},
        {exe, {"--help"}, 0, help, "", false},
        {exe, {"/?"}, 0, help, "", false},
        {exe, {"-?"}, 0, help, "", false},
        {scr, {"/?"}, 0, saver_help, "", false},
        {scr, {"/HELP"}, 0, saver_help, "", false},
        {exe,
         {"--colour"},
         2,
         "Tarnwave.exe: unknown option \"--colour\"; try Tarnwave.exe --help",
         "Unknown option \"--colour\"" + see_help,
         true},
        {exe,
         {"--fullscreen=1"},
         2,
         "Tarnwave.exe: --fullscreen takes no value; try Tarnwave.exe --help",
         "--fullscreen takes no value" + see_help,
         true},
        {exe, {"--fps", "0x10"}, 2, "Tarnwave.exe: --fps takes", "--fps takes", true},
        {exe,
         {"--root"},
         2,
         "Tarnwave.exe: --root and --window-id draw on X windows",
         "--root and --window-id draw on X windows",
         true},
        {exe,
         {"--" + std::string(30000, 'z')},
         2,
         "Tarnwave.exe: unknown option \"--zzz",
         "Unknown option\n\"--zzz",
         true},
        // The screen saver's command lines, as badly as they come.
        {scr,
         {"/x"},
         2,
         "Tarnwave.scr: \"/x\" is no screen saver command (/s, /p HWND or /c); try Tarnwave.scr /?",
         "\"/x\" is no screen saver command (/s, /p HWND or /c)" + see_saver_help,
         true},
        {scr, {"/"}, 2, "Tarnwave.scr: \"/\" is no screen saver command", "\"/\" is no screen saver command", true},
        {scr, {"s"}, 2, "Tarnwave.scr: \"s\" is no screen saver command", "\"s\" is no screen saver command", true},
        {scr,
         {"/s", "more"},
         2,
         "Tarnwave.scr: \"more\" is more than the command takes",
         "\"more\" is more than the command takes" + see_saver_help,
         true},
        {scr,
         {"/p"},
         2,
         "Tarnwave.scr: /p takes the window to preview in, decimal or 0x-hex; try Tarnwave.scr /?",
         "/p takes the window to preview in, decimal or 0x-hex" + see_saver_help,
         true},
        {scr, {"/p", "0"}, 2, "Tarnwave.scr: /p takes the window to preview in", "/p takes the window", true},
        {scr, {"/p", "abc"}, 2, "Tarnwave.scr: /p takes the window to preview in", "/p takes the window", true},
        {scr, {"/p", "-1"}, 2, "Tarnwave.scr: /p takes the window to preview in", "/p takes the window", true},
    };
    StartOnANewScreen(Program{"Windows", "wine", {}, 5s, true, true});
    const XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::vector<std::string> environment = {"DISPLAY=" + server.Display(), "WINEDEBUG=-all"};
    auto command = [&](const char* action) {
        ChildProcess run("wine", {TARNWAVE_WINDOW_COMMAND, action, "Tarnwave"}, {}, environment);
        return std::pair{run.WaitFor(10s), run.Out()};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program == scr ? "Tarnwave.scr " : "Tarnwave.exe ") + c.args.front().substr(0, 40));
        std::vector<std::string> args{c.program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ChildProcess program("wine", args, {}, environment);
        const auto text = Within<std::string>(10s, [&]() -> std::optional<std::string> {
            const auto [status, out] = command("dialog-text");
            return status == std::optional<int>(0) ? std::optional(out) : std::nullopt;
        });
        ASSERT_TRUE(text) << "no message box captioned Tarnwave";
        std::string shown = *text; // its lines end as Windows ends them
        std::erase(shown, '\r');
        EXPECT_EQ(shown.rfind(c.boxed.empty() ? c.says : c.boxed, 0), 0u) << shown;
        for (std::size_t from = 0, at = 0; from < shown.size(); from = at + 1) {
            at = std::min(shown.find('\n', from), shown.size());
            EXPECT_LE(at - from, 60u) << "a line the box would break: " << shown.substr(from, at - from);
        }
        if (c.says == help || c.says == saver_help) { // what Windows does, with no columns to line up
            for (const char* x_only : {"--root", "--window-id", "XScreenSaver"})
                EXPECT_EQ(shown.find(x_only), std::string::npos) << x_only << " in " << shown;
            EXPECT_EQ(shown.find("  "), std::string::npos) << "spaces lining up columns: " << shown;
        }
        const auto [status, widths] = command("dialog-width");
        int box = 0, screen = 0;
        ASSERT_EQ(std::sscanf(widths.c_str(), "%d %d", &box, &screen), 2) << widths;
        EXPECT_LE(box, screen) << "a message box wider than the screen";
        EXPECT_TRUE(program.Running()) << "ended before the message box was dismissed";
        EXPECT_EQ(command("press-ok").first, std::optional<int>(0));
        ASSERT_EQ(program.WaitFor(10s), std::optional<int>(c.status));
        const std::string said = c.error ? program.Err() : program.Out();
        EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
        EXPECT_EQ(said.substr(said.size() - 2), "\r\n");
        EXPECT_EQ(c.error ? program.Out() : program.Err(), "");
    }
}
#endif

} // namespace
