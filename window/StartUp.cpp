// The program is its start-up window: the host creates and shows
// FormTarnwave, and ends when it is gone. Named .scr, it is a Windows
// screen saver and reads the command line the system gives one.
#include <cctype>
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

namespace {

constexpr const char* HelpText =
    "usage: tarnwave [--fullscreen | --root | --window-id ID] [--fps N]\n"
    "An animated palette plasma in a window of its own, until it is closed.\n"
    "\n"
    "  --fullscreen     start full screen (F11 or Alt+Enter toggles, Esc leaves)\n"
    "  --root           draw on XScreenSaver's window, or the root window (X only)\n"
    "  --window-id ID   draw on the X window ID, decimal or 0x-hex (X only)\n"
    "  --fps N          at most N frames a second, 1..1000; 0 as fast as they come\n"
    "                   (the default for a window; screensavers default to 60)\n"
    "  --help           this help\n"
    "  --version        the version";

// Both command lines end here once their options are read. The form is not built on this line: the
// host gets a factory and passes its own services to the form's constructor. The int that comes
// back becomes the exit status.
int RunTheWindow(const HostOptions& options)
{
    return RunWindowHost(FormTarnwave::Design, [](WindowServices& host) {
        return std::make_unique<FormTarnwave>(host);
    }, options);
}

// The 2 is returned through main as the exit status, the same value a bad screen saver command
// line gives.
int UsageError(const char* what)
{
    const std::string line = std::string("tarnwave: ") + what + "; try tarnwave --help";
    ShowMessage(FormTarnwave::Design, line.c_str(), true);
    return 2;
}

// A window id or handle, decimal or 0x-hex, as X and Windows write them.
bool ReadWindowId(const char* text, unsigned long long& id)
{
    char* end = nullptr;
    // Base 0 lets the prefix choose the base, so "0x1A" and "26" give the same id.
    id = std::strtoull(text, &end, 0);
    // strtoull would accept a minus sign and wrap the number round, so it is refused first. The
    // end must be the terminator, which rejects "12x". Zero is refused because main reads a zero
    // existing_window as no window given. The id is written even when the result is false, so
    // callers must test the result.
    return *text && *text != '-' && end && *end == '\0' && id != 0;
}

// The test is on the end of a lowercased copy, so "TARNWAVE.SCR" counts. The size check also keeps
// the subtraction from wrapping on short names; a null program becomes an empty name and gives
// false.
bool IsScreenSaver(const char* program)
{
    std::string name = program ? program : "";
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".scr") == 0;
}

// The screen saver's command line: /s, /p HWND, /c, or nothing (the last
// two ask for settings). "-s", "/S", "/p:HWND" and "/c:HWND" are spelt too.
int RunScreenSaver(int argc, char** argv)
{
    HostOptions options;
    const std::string first = argc > 1 ? argv[1] : "/c";
    // Only the first character after the slash or dash counts, in either case. Anything else
    // becomes '?', which matches no branch below and ends with 2.
    const char letter = first.size() >= 2 && (first[0] == '/' || first[0] == '-')
                            ? static_cast<char>(std::tolower(static_cast<unsigned char>(first[1])))
                            : '?';
    // "/p:1234" gives "1234" here; a bare "/p:" gives nothing, so the next argument is tried
    // instead.
    const std::string attached = first.size() > 3 && first[2] == ':' ? first.substr(3) : "";
    if (letter == 's') {
        options.saver = true;
    } else if (letter == 'p') {
        // With no handle in either place this is an empty string, which ReadWindowId refuses.
        const std::string parent = !attached.empty() ? attached : argc > 2 ? argv[2] : "";
        if (!ReadWindowId(parent.c_str(), options.preview_parent)) return 2;
    } else if (letter == 'c') {
        ShowMessage(FormTarnwave::Design, "Tarnwave has no settings.");
        return 0;
    } else {
        return 2;
    }
    return RunTheWindow(options);
}

} // namespace

int main(int argc, char** argv)
{
    // This comes before the option parser, since "/s" and "/p HWND" follow a different grammar.
    if (argc > 0 && IsScreenSaver(argv[0])) return RunScreenSaver(argc, argv);
    // Numbering from 256 keeps the long-only options clear of character codes such as 'h'.
    enum Option : int { Help = 'h', Version = 256, FullScreen, Root, WindowId, Fps };
    static constexpr CommandOption Options[] = {
        {"help", false, Help},   {"version", false, Version},  {"fullscreen", false, FullScreen},
        {"root", false, Root},   {"window-id", true, WindowId}, {"fps", true, Fps},
    };
    constexpr const char* WindowIdError = "--window-id takes a window id, decimal or 0x-hex";
    constexpr const char* FpsError = "--fps takes frames a second from 1 to 1000, or 0 for as fast as they come";
    HostOptions options;
    bool help = false, version = false;
    // The views point into argv, which outlives them.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        // "-root" and "-window-id" too, as XScreenSaver writes a hack's options.
        ReadCommandLine(args, Options, [&](int id, std::string_view value) {
            // strtoull and strtol need a terminated string, which a string_view does not promise.
            const std::string text(value);
            if (id == Help) {
                help = true;
            } else if (id == Version) {
                version = true;
            } else if (id == FullScreen) {
                options.full_screen = true;
            } else if (id == Root) {
                options.root = true;
            } else if (id == WindowId) {
                unsigned long long window = 0;
                if (!ReadWindowId(text.c_str(), window)) throw std::invalid_argument(WindowIdError);
                options.existing_window = static_cast<unsigned long>(window);
            } else if (id == Fps) {
                char* end = nullptr;
                const long fps = std::strtol(text.c_str(), &end, 10);
                // An empty text would pass the end test, so it is checked by itself. The range is
                // tested while the value is still a long, before the cast to int: "60" passes,
                // "60x" and "1001" do not.
                if (text.empty() || *end != '\0' || fps < 0 || fps > 1000) throw std::invalid_argument(FpsError);
                options.fps = static_cast<int>(fps);
            }
        }, {.single_dash_long = true});
    } catch (const CommandLineError& error) {
        if (error.kind == CommandLineError::Kind::MissingValue && error.id == WindowId) return UsageError(WindowIdError);
        if (error.kind == CommandLineError::Kind::MissingValue && error.id == Fps) return UsageError(FpsError);
        // The joined string is a temporary that lasts until UsageError has returned, so its c_str
        // stays valid throughout.
        return UsageError(("unknown option \"" + Echoed(error.option) + "\"").c_str());
    } catch (const std::invalid_argument& error) {
        return UsageError(error.what());
    }
    // Help wins over version, and both come before the check for clashing modes, so "--help --root
    // --fullscreen" still shows the help.
    if (help) {
        ShowMessage(FormTarnwave::Design, HelpText);
        return 0;
    }
    if (version) {
        ShowMessage(FormTarnwave::Design, "tarnwave " TARNWAVE_VERSION);
        return 0;
    }
    // Each term adds 0 or 1, so "--root --fullscreen" makes 2 and is refused, while no mode at all
    // makes 0 and gives a plain window.
    if (options.full_screen + options.root + (options.existing_window != 0) > 1)
        return UsageError("choose one of --fullscreen, --root and --window-id");
    return RunTheWindow(options);
}
