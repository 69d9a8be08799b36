// The program is its start-up window: the host creates and shows
// FormTarnwave, and ends when it is gone.
#include <cstdio>
#include <cstring>

#include "FormTarnwave.h"

int main(int argc, char** argv)
{
    HostOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fullscreen") == 0) {
            options.full_screen = true;
        } else {
            std::fprintf(stderr, "tarnwave: unknown option; usage: tarnwave [--fullscreen]\n");
            return 2;
        }
    }
    return RunWindowHost(FormTarnwave::Design, [](WindowServices& host) {
        return std::make_unique<FormTarnwave>(host);
    }, options);
}
