// The builds of the program the end-to-end tests run: the Linux program,
// and the Windows one under Wine when the build has it.
#pragma once

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace end_to_end {

using namespace std::chrono_literals;

// A build of the program as a user starts it, and how long its close may take.
struct Program {
    std::string name;
    std::string command;
    std::vector<std::string> args;
    std::chrono::milliseconds close_within;
    // Wine may draw the window's frame itself (the test script asks it to,
    // there being no window manager): the X window is then the whole window
    // and the client area lies inside it.
    bool may_draw_own_frame;
    // Scaled, a screen pixel whose centre lies exactly between two frame
    // pixels may show either (Wine's stretching takes the first).
    bool either_on_edges;
};

inline void PrintTo(const Program& program, std::ostream* out)
{
    *out << program.name;
}

inline std::vector<Program> Programs()
{
    std::vector<Program> programs = {{"Linux", TARNWAVE_PROGRAM, {}, 2s, false, false}};
#if defined(TARNWAVE_WINDOWS_PROGRAM)
    // Wine takes a while to pass a window manager's close request on.
    programs.push_back({"Windows", "wine", {TARNWAVE_WINDOWS_PROGRAM}, 5s, true, true});
#endif
    return programs;
}

// A Wine server keeps the screen it started on, and lingers a moment after
// its last program: a run on another screen waits for it to end first.
inline void StartOnANewScreen(const Program& program)
{
    if (program.command == "wine") {
        EXPECT_EQ(std::system("wineserver -w"), 0);
    }
}

} // namespace end_to_end
