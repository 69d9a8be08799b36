// What a host with a console and no screen saver settings of the system's
// own gives the program: SDL's, where XScreenSaver keeps a hack's options in
// its command line, and the web's.
#include <cstdio>

#include "Host.h"

std::string ProgramName()
{
    return "tarnwave";
}

SaverSettings LoadSaverSettings()
{
    return {};
}

bool EditSaverSettings(const WindowDesign&, unsigned long long)
{
    return false;
}

void ShowMessage(const WindowDesign&, const char* text, bool error, const char*)
{
    std::fprintf(error ? stderr : stdout, "%s\n", text);
}
