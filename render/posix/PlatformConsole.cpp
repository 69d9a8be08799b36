/*
 * Gives the POSIX side of the console functions: errors go to stderr, and both console checks
 * answer false.
 */
#include "PlatformConsole.h"

#include <cstdio>
#include <cstring>

std::string SystemWords(int error)
{
    return std::strerror(error);
}

void ErrorLine(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}

bool AsksForHelpHere(const std::string&)
{
    return false;
}

bool IntroducedInItsOwnConsole()
{
    return false;
}
