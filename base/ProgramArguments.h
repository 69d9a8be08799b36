// A program's arguments as UTF-8, whatever the platform passes: on Windows
// the command line's own UTF-16, which main's argv would have narrowed to
// the ANSI code page ("Ωmega.gif" to "Omega.gif", "名前.png" to "??.png").
#pragma once

#include <string>
#include <vector>

// argv[1..argc-1], as text of any language.
std::vector<std::string> ProgramArguments(int argc, char** argv);
