// What the renderer meets of the system it runs on: the system's words for why a call
// failed, its lines on standard error. A file for each platform.
#pragma once

#include <string>

// Why the call just failed, in the system's words. error is its errno; on
// Windows the call's own error (GetLastError) says more where it has one: a
// file in use by another program, a folder, a name Windows cannot have.
std::string SystemWords(int error);

// A line on standard error, written UTF-8; to a Windows console through its
// wide calls, which show names in any language as they are.
void ErrorLine(const std::string& line);

// Whether the one argument asks for the help as the system's own programs
// are asked: /?, -? and /help on Windows, as --help is everywhere.
bool AsksForHelpHere(const std::string& argument);

// Started with nothing to do in a console of its own (Explorer's, on
// Windows, which closes when the program ends): says what the program is and
// how to use it, and waits for a key. False where the console is another
// program's, or there is none of its own (never on Linux).
bool IntroducedInItsOwnConsole();
