// The program's options as a table, for ReadCommandLine: in a header of
// its own so that the tests can hold the help to it. What each does, for
// --help: help/, a file for each platform.
#pragma once

#include "CommandLine.h"

namespace program_options {

// Laid out by hand.
// clang-format off
enum Option : int {
    Help = 'h', Version = 256, FullScreen, OwnWindow, Root, WindowId, Fps, Delay, ShowFps, NoFps, Ignored,
    IgnoredWithValue, Saver, Idle, Background, AnimateOnBattery,
};
inline constexpr CommandOption Options[] = {
    {"help", false, Help},         {"version", false, Version},     {"fullscreen", false, FullScreen},
    {"window", false, OwnWindow},  {"root", false, Root},           {"window-id", true, WindowId},
    {"fps", true, Fps},            {"delay", true, Delay},          {"show-fps", false, ShowFps},
    {"no-fps", false, NoFps},      {"install", false, Ignored},     {"noinstall", false, Ignored},
    {"mono", false, Ignored},      {"pair", false, Ignored},        {"visual", true, IgnoredWithValue},
    {"saver", false, Saver},       {"idle", true, Idle},            {"background", false, Background},
    {"animate-on-battery", false, AnimateOnBattery},
};
// clang-format on

} // namespace program_options
