// The program is its start-up window: the host creates and shows
// FormTarnwave, and ends when it is gone.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FormTarnwave.h"

namespace {

constexpr const char* Usage = "usage: tarnwave [--fullscreen | --root | --window-id ID]";

int UsageError(const char* what)
{
    std::fprintf(stderr, "tarnwave: %s; %s\n", what, Usage);
    return 2;
}

// A window id, decimal or 0x-hex, as X writes them.
bool ReadWindowId(const char* text, unsigned long& id)
{
    char* end = nullptr;
    id = std::strtoul(text, &end, 0);
    return *text && *text != '-' && end && *end == '\0' && id != 0;
}

} // namespace

int main(int argc, char** argv)
{
    HostOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fullscreen") == 0) {
            options.full_screen = true;
        } else if (std::strcmp(argv[i], "--root") == 0 || std::strcmp(argv[i], "-root") == 0) {
            options.root = true;
        } else if (std::strcmp(argv[i], "--window-id") == 0 || std::strcmp(argv[i], "-window-id") == 0) {
            if (i + 1 >= argc || !ReadWindowId(argv[++i], options.existing_window))
                return UsageError("--window-id takes a window id, decimal or 0x-hex");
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
