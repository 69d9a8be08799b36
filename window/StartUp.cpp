// The program is its start-up window: the host creates and shows
// FormTarnwave, and ends when it is gone. Named .scr, it is a Windows
// screen saver and reads the command line the system gives one.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FormTarnwave.h"

namespace {

constexpr const char* Help =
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

int RunTheWindow(const HostOptions& options)
{
    return RunWindowHost(FormTarnwave::Design, [](WindowServices& host) {
        return std::make_unique<FormTarnwave>(host);
    }, options);
}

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
    id = std::strtoull(text, &end, 0);
    return *text && *text != '-' && end && *end == '\0' && id != 0;
}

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
    const char letter = first.size() >= 2 && (first[0] == '/' || first[0] == '-')
                            ? static_cast<char>(std::tolower(static_cast<unsigned char>(first[1])))
                            : '?';
    const std::string attached = first.size() > 3 && first[2] == ':' ? first.substr(3) : "";
    if (letter == 's') {
        options.saver = true;
    } else if (letter == 'p') {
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
    if (argc > 0 && IsScreenSaver(argv[0])) return RunScreenSaver(argc, argv);
    HostOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            ShowMessage(FormTarnwave::Design, Help);
            return 0;
        } else if (option == "--version") {
            ShowMessage(FormTarnwave::Design, "tarnwave " TARNWAVE_VERSION);
            return 0;
        } else if (option == "--fullscreen") {
            options.full_screen = true;
        } else if (option == "--root" || option == "-root") {
            options.root = true;
        } else if (option == "--window-id" || option == "-window-id") {
            unsigned long long id = 0;
            if (i + 1 >= argc || !ReadWindowId(argv[++i], id))
                return UsageError("--window-id takes a window id, decimal or 0x-hex");
            options.existing_window = static_cast<unsigned long>(id);
        } else if (option == "--fps") {
            char* end = nullptr;
            const long fps = i + 1 < argc ? std::strtol(argv[++i], &end, 10) : -1;
            if (!end || *end != '\0' || end == argv[i] || fps < 0 || fps > 1000)
                return UsageError("--fps takes frames a second from 1 to 1000, or 0 for as fast as they come");
            options.fps = static_cast<int>(fps);
        } else {
            return UsageError("unknown option");
        }
    }
    if (options.full_screen + options.root + (options.existing_window != 0) > 1)
        return UsageError("choose one of --fullscreen, --root and --window-id");
    return RunTheWindow(options);
}
