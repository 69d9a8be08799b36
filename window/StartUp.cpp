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

constexpr const char* Usage = "usage: tarnwave [--fullscreen | --root | --window-id ID]";

int UsageError(const char* what)
{
    std::fprintf(stderr, "tarnwave: %s; %s\n", what, Usage);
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
    return RunWindowHost(FormTarnwave::Design, [](WindowServices& host) {
        return std::make_unique<FormTarnwave>(host);
    }, options);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 0 && IsScreenSaver(argv[0])) return RunScreenSaver(argc, argv);
    HostOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fullscreen") == 0) {
            options.full_screen = true;
        } else if (std::strcmp(argv[i], "--root") == 0 || std::strcmp(argv[i], "-root") == 0) {
            options.root = true;
        } else if (std::strcmp(argv[i], "--window-id") == 0 || std::strcmp(argv[i], "-window-id") == 0) {
            unsigned long long id = 0;
            if (i + 1 >= argc || !ReadWindowId(argv[++i], id))
                return UsageError("--window-id takes a window id, decimal or 0x-hex");
            options.existing_window = static_cast<unsigned long>(id);
        } else {
            return UsageError("unknown option");
        }
    }
    if (options.full_screen + options.root + (options.existing_window != 0) > 1)
        return UsageError("choose one of --fullscreen, --root and --window-id");
    return RunWindowHost(FormTarnwave::Design, [](WindowServices& host) {
        return std::make_unique<FormTarnwave>(host);
    }, options);
}
