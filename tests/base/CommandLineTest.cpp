// The one command-line reader of both programs, on each platform's
// getopt_long (glibc's on Linux, MinGW's under Wine): the same mistakes get
// the same words, however each library reports them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

constexpr int Fps = 256, Root = 257, Version = 258, Frames = 259;
const CommandOption Options[] = {
    {"help", false, 'h'},  {"output", true, 'o'},       {"fps", true, Fps},       {"fullscreen", false, 'f'},
    {"root", false, Root}, {"version", false, Version}, {"frames", true, Frames},
};

// What reading the arguments says: the options taken, or the mistake.
std::string Read(const std::vector<std::string_view>& args, CommandLineStyle style = {})
{
    std::string taken;
    try {
        ReadCommandLine(
            args, Options,
            [&](int id, std::string_view value) {
            taken += std::to_string(id);
            if (!value.empty()) taken.append("=").append(value);
            taken += ' ';
            },
            style);
    } catch (const CommandLineError& error) {
        return error.what();
    }
    return taken;
}

TEST(CommandLine, TheSameMistakesInTheSameWords)
{
    const struct {
        std::vector<std::string_view> args;
        std::string says;
    } cases[] = {
        {{"--fps=30", "-o", "x.png", "--fullscreen"}, "256=30 111=x.png 102 "},
        {{"--fps", "30", "--out=y.gif"}, "256=30 111=y.gif "},
        {{"--root=1"}, "--root takes no value"},
        {{"--fullscreen=1"}, "--fullscreen takes no value"},
        {{"--help=x"}, "--help takes no value"},
        {{"--vers=1"}, "--version takes no value"},
        {{"--fps"}, "--fps needs a value"},
        {{"-o"}, "-o needs a value"},
        {{"-ho"}, "-o needs a value"},
        {{"--fr"}, "--fr needs a value"},
        {{"--fu=1"}, "--fullscreen takes no value"},
        {{"--f"}, "--f is ambiguous: --fps, --fullscreen, --frames"},
        {{"-xy"}, "unknown argument \"-xy\""},
        {{"--colour"}, "unknown argument \"--colour\""},
        {{"plain"}, "unknown argument \"plain\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.args.front()));
        EXPECT_EQ(Read(c.args), c.says);
    }
}

// X programs' single dash for long names, as XScreenSaver writes a hack's.
TEST(CommandLine, ASingleDashServesLongNamesWhereAsked)
{
    const CommandLineStyle x{true};
    EXPECT_EQ(Read({"-root", "-fps", "20"}, x), "257 256=20 ");
    EXPECT_EQ(Read({"-root=1"}, x), "-root takes no value");
    EXPECT_EQ(Read({"-fps"}, x), "-fps needs a value");
}

} // namespace
