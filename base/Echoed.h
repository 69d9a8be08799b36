// Text from the command line as a message may show it: control characters
// written as escapes, so nothing typed can move the cursor, clear the screen
// or forge a line, and a long text cut in its middle.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::size_t EchoLimit = 160; // characters kept of a longer text

std::string Echoed(std::string_view text);
