// Running tarnwave-render as users run it: a real process, in a scratch
// folder of the test's own, with its exit status and output kept.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Plasma.h"
#include "Synthesis.h"

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

inline std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RenderTool : public testing::Test {
protected:
    void SetUp() override
    {
        // A parameterised test's name has a slash: one folder, not two.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fs::temp_directory_path() / ("tarnwave-render-test-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path File(const std::string& name) const { return dir_ / name; }

    // Runs the tool; `shell_prefix` goes before it in the shell (limits),
    // and `program` is the command that starts it.
    Outcome Run(const std::vector<std::string>& args, const std::string& shell_prefix = "",
                const std::string& program = "'" TARNWAVE_RENDER "'") const
    {
        std::string command = shell_prefix + program;
        for (const auto& arg : args) command += " '" + arg + "'";
        command += " >'" + File("stdout").string() + "' 2>'" + File("stderr").string() + "'";
        const int raw = std::system(command.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = Slurp(File("stdout"));
        outcome.err = Slurp(File("stderr"));
        return outcome;
    }

    fs::path dir_;
};

// The loop as people share it, what the renderer makes and refuses: one
// suite over two files.
class Sharing : public RenderTool {};

// What a failed run said, up to the advice after it: "tarnwave-render:
// frame 722: Subscript out of range" and its line's end.
inline std::string Failure(const std::string& err)
{
    const auto advice = err.find("; at ");
    return advice == std::string::npos ? err : err.substr(0, advice) + "\n";
}

inline std::string EngineFrame(int phase, int width, int height)
{
    static const Plasma plasma;
    std::string pixels(static_cast<std::size_t>(width) * height, '\0');
    SynthesizeFrame(plasma, static_cast<std::int16_t>(phase), static_cast<std::int16_t>(width),
                    static_cast<std::int16_t>(height), reinterpret_cast<std::uint8_t*>(pixels.data()));
    return pixels;
}
