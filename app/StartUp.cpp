// The program is its start-up window: the host creates and shows
// FormTarnwave, and ends when it is gone. Named .scr, it is a Windows
// screen saver and reads the command line the system gives one.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "Echoed.h"
#include "FormTarnwave.h"
#include "ProgramOptions.h"
#include "StrictNumbers.h"

namespace {

// The host calls the factory once its own window is open, since the form keeps a reference to that
// host and draws through it. The status returned becomes the program's exit status.
int RunTheWindow(const HostOptions& options)
{
    return RunWindowHost(
        FormTarnwave::Design, [](WindowServices& host) { return std::make_unique<FormTarnwave>(host); }, options);
}

// A usage error's words in a message box: the mistake as a sentence, and
// where help is.
std::string Boxed(std::string what, const char* hint)
{
    // Only a small ASCII letter is raised, so words that start with a dash or a quote stay as they
    // are. The full stop is added here, so callers pass their text without one: "choose one of
    // --fps and --delay" becomes "Choose one of --fps and --delay." and then the hint after a
    // blank line.
    if (!what.empty() && what[0] >= 'a' && what[0] <= 'z') what[0] = static_cast<char>(what[0] - 'a' + 'A');
    return what + ".\n\n" + hint;
}

// Builds the mistake twice, as one console line and as a box's sentence, and leaves ShowMessage to
// pick. Status 2 keeps a bad command line apart from 1, which the window's run gives for an error
// that escaped a handler.
int UsageError(const char* what)
{
    const std::string line = ProgramName() + ": " + what + "; try " + ProgramName() + " --help";
    ShowMessage(FormTarnwave::Design, line.c_str(), true, Boxed(what, HelpHint).c_str());
    return 2;
}

// A window id or handle, decimal or 0x-hex, as X and Windows write them.
bool ReadWindowId(const std::string& text, unsigned long long& id)
{
    // On failure id is still written, as 0, so callers must go by the result and not by id.
    const auto number = WindowIdNumber(text);
    id = number.value_or(0);
    return number.has_value();
}

// 0, decimal or hex, which is no window's id.
bool NamesNoWindow(const std::string& text)
{
    // The prefix counts only with something after it: "0x00" leaves "00" and is true, while a bare
    // "0x" is kept whole and fails on its x. Empty text is false.
    const bool hex = text.size() > 2 && (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0);
    const std::string digits = hex ? text.substr(2) : text;
    return !digits.empty() && digits.find_first_not_of('0') == std::string::npos;
}

// Goes by the end of the program's path in any case, so "Tarnwave.SCR" counts. A bare ".scr" has
// just 4 characters and does not. The cast to unsigned char is needed because tolower is undefined
// for negative values.
bool IsScreenSaver(const char* program)
{
    std::string name = program ? program : "";
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".scr") == 0;
}

// "/?", "-?" and "/help" ask for the help too, as Windows programs are asked.
bool AsksForHelp(int argc, char** argv)
{
    // Holds only when the word is the sole argument; beside others it is left to the command
    // line's own reader.
    if (argc != 2) return false;
    std::string word = argv[1];
    for (auto& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "/?" || word == "-?" || word == "/help";
}

// The same as UsageError in form and status, but it points to /? and to the screen saver's hint,
// as --help is no command there.
int SaverUsageError(const std::string& what)
{
    const std::string line = ProgramName() + ": " + what + "; try " + ProgramName() + " /?";
    ShowMessage(FormTarnwave::Design, line.c_str(), true, Boxed(what, SaverHelpHint).c_str());
    return 2;
}

// The screen saver's command line: /s, /p HWND, /c, or nothing (the last
// two ask for settings, /c:HWND owned by that window). "-s", "/S",
// "/p:HWND" are spelt too. /s and /p run as the settings say.
int RunScreenSaver(int argc, char** argv)
{
    HostOptions options;
    // No argument at all is read as /c, so it needs no branch of its own.
    const std::string first = argc > 1 ? argv[1] : "/c";
    // The length is checked before first[1] is read. Anything without a slash or dash and a letter
    // becomes '?', which is not in "spc" and so ends in the usage error below.
    const char letter = first.size() >= 2 && (first[0] == '/' || first[0] == '-')
                            ? static_cast<char>(std::tolower(static_cast<unsigned char>(first[1])))
                            : '?';
    // "/p:1234" gives the letter p, joined true and "1234" attached; "/p 1234" leaves attached
    // empty and the handle in argv[2].
    const bool joined = first.size() > 2 && first[2] == ':';
    const std::string attached = joined ? first.substr(3) : "";
    // Past the letter only a colon may follow, so "/config" is refused although it starts with a
    // valid c.
    if (std::string("spc").find(letter) == std::string::npos || (first.size() > 2 && !joined))
        return SaverUsageError("\"" + Echoed(first) + "\" is no screen saver command (/s, /p HWND or /c)");
    // The count includes the program's name: "/p 1234" makes 3, "/p:1234" and "/s" make 2. The
    // same number is the index of the first argument too many.
    const int expected_arguments = letter == 'p' && !joined ? 3 : 2;
    if (argc > expected_arguments)
        return SaverUsageError("\"" + Echoed(argv[expected_arguments]) + "\" is more than the command takes");
    if (letter == 'c') {
        unsigned long long owner = 0;
        if (joined && !ReadWindowId(attached, owner))
            return SaverUsageError("/c: takes the window to own the settings, decimal or 0x-hex");
        // Having no dialog is not a failure: the user is told, and the status stays 0.
        if (!EditSaverSettings(FormTarnwave::Design, owner))
            ShowMessage(FormTarnwave::Design, "Tarnwave has no settings here.");
        return 0;
    }
    if (letter == 'p') {
        const std::string parent = joined ? attached : argc > 2 ? argv[2] : "";
        if (!ReadWindowId(parent, options.preview_parent))
            return SaverUsageError("/p takes the window to preview in, decimal or 0x-hex");
    } else {
        options.saver = true;
    }
    const SaverSettings settings = LoadSaverSettings();
    // A stored rate of 0 means the display's own, unlike --fps 0 on the ordinary command line,
    // which means unpaced.
    options.pace = settings.fps > 0 ? Pace::PerSecond(settings.fps) : Pace::OfTheDisplay();
    options.show_fps = settings.show_fps;
    return RunTheWindow(options);
}

} // namespace

int main(int argc, char** argv)
{
    // argc may be 0, and then there is no name to look at.
    const bool screen_saver = argc > 0 && IsScreenSaver(argv[0]);
    // Must come before the screen saver's branch, where "/?" would be refused as an unknown
    // command.
    if (AsksForHelp(argc, argv)) {
        ShowMessage(FormTarnwave::Design, screen_saver ? SaverHelpText : HelpText);
        return 0;
    }
    if (screen_saver) return RunScreenSaver(argc, argv);
    using namespace program_options;
    // These texts serve both a bad value, thrown from the option handler, and a missing one,
    // caught below, so that either mistake reads the same.
    constexpr const char* WindowIdError = "--window-id takes a window id, decimal or 0x-hex, of at most 32 bits";
    constexpr const char* FpsError =
        "--fps takes display, or frames a second from 1 to 1000, or 0 for as fast as they come";
    constexpr const char* DelayError = "--delay takes microseconds from 0 to 10000000";
    constexpr const char* IdleError = "--idle takes the seconds idle before the screensaver, from 1 to 86400";
    constexpr unsigned long long MostDelay = 10'000'000;
    HostOptions options;
    // Kept apart from options because a value there can't show that it was given: --idle 180
    // leaves idle_seconds at its default.
    bool help = false, version = false, own_window = false, fps_given = false, delay_given = false;
    bool idle_given = false, animate_given = false;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        // "-root" and "-window-id" too, as XScreenSaver writes a hack's options.
        ReadCommandLine(
            args, Options,
            [&](int id, std::string_view value) {
            const std::string text(value);
            // Help and version only set a flag here, so the rest of the line is still read and a
            // mistake in it is reported instead.
            if (id == Help) {
                help = true;
            } else if (id == Version) {
                version = true;
            } else if (id == FullScreen) {
                options.full_screen = true;
            } else if (id == OwnWindow) {
                own_window = true;
            } else if (id == Root) {
                options.root = true;
            } else if (id == WindowId) {
                unsigned long long window = 0;
                if (!ReadWindowId(text, window))
                    throw std::invalid_argument(
                        NamesNoWindow(text) ? "--window-id 0 names no window: give a window's id" : WindowIdError);
                options.existing_window = static_cast<unsigned long>(window);
            } else if (id == Fps) {
                const auto per_second = DecimalNumber(text, 1000);
                if (text != "display" && !per_second) throw std::invalid_argument(FpsError);
                // "display" is no number, so per_second is empty and picks the display's rate;
                // "60" gives PerSecond(60).
                options.pace = per_second ? Pace::PerSecond(static_cast<int>(*per_second)) : Pace::OfTheDisplay();
                fps_given = true;
            } else if (id == Delay) {
                delay_given = true;
                const auto delay = DecimalNumber(text, MostDelay);
                if (!delay) throw std::invalid_argument(DelayError);
                options.pace = Pace::Every(std::chrono::microseconds(*delay));
            } else if (id == ShowFps || id == NoFps) {
                // The last one given wins, so --no-fps undoes a --show-fps before it.
                options.show_fps = id == ShowFps;
            } else if (id == Saver) {
                options.idle_saver = true;
            } else if (id == Idle) {
                const auto seconds = DecimalNumber(text, 86400);
                // Zero is a valid decimal number, so it has to be refused separately to keep the
                // range from 1.
                if (!seconds || *seconds == 0) throw std::invalid_argument(IdleError);
                options.idle_seconds = static_cast<int>(*seconds);
                idle_given = true;
            } else if (id == Background) {
                options.background = true;
            } else if (id == AnimateOnBattery) {
                options.animate_on_battery = true;
                animate_given = true;
            }
            },
            {.single_dash_long = true});
    } catch (const CommandLineError& error) {
        // A missing value never reaches the handler above, so its message is chosen here by the
        // option's id. Options without a text of their own, such as --visual, fall through to the
        // error's own words.
        if (error.kind == CommandLineError::Kind::MissingValue && error.id == WindowId)
            return UsageError(WindowIdError);
        if (error.kind == CommandLineError::Kind::MissingValue && error.id == Fps) return UsageError(FpsError);
        if (error.kind == CommandLineError::Kind::MissingValue && error.id == Delay) return UsageError(DelayError);
        if (error.kind == CommandLineError::Kind::MissingValue && error.id == Idle) return UsageError(IdleError);
        if (error.kind == CommandLineError::Kind::Unknown)
            return UsageError(("unknown option \"" + Echoed(error.option) + "\"").c_str());
        return UsageError(error.what());
    } catch (const std::invalid_argument& error) {
        return UsageError(error.what());
    }
    // Answered before the checks on combinations, so --help works even beside options that exclude
    // each other.
    if (help) {
        ShowMessage(FormTarnwave::Design, HelpText);
        return 0;
    }
    if (version) {
        ShowMessage(FormTarnwave::Design, (ProgramName() + " " TARNWAVE_VERSION).c_str());
        return 0;
    }
    // XScreenSaver's preview gives its window with --root as well: the window
    // named is the one to draw on.
    if (options.existing_window) options.root = false;
    // Each flag adds 1 and a window id is first reduced to whether it is set. "--fullscreen
    // --root" makes 2 and is refused; "--root --window-id 5" makes 1, because root was cleared
    // just above. --window has no other effect than to be counted here.
    if (own_window + options.full_screen + options.root + (options.existing_window != 0) + options.idle_saver +
            options.background >
        1)
        return UsageError("choose one of --window, --fullscreen, --root, --window-id, --saver and --background");
    if (idle_given && !options.idle_saver) return UsageError("--idle is the screensaver's: give it with --saver");
    if (animate_given && !options.background)
        return UsageError("--animate-on-battery is the background's: give it with --background");
    // Both options write the same pace, where the later would silently replace the earlier, so
    // only these flags can tell that both were given.
    if (fps_given && delay_given) return UsageError("choose one of --fps and --delay");
    return RunTheWindow(options);
}
