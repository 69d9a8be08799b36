// tarnwave-render.exe, the Windows build, run under Wine as a user runs it:
// its PNGs, through the platform's imaging component, hold the engine's
// indices and palette exactly; its GIF is byte for byte the Linux build's;
// and its help offers only what it writes.
#include <chrono>
#include <set>
#include <thread>

#include "ChildProcess.h"
#include "PaletteImage.h"
#include "RenderToolFixture.h"
#include "XvfbServer.h"

namespace {

class WindowsRender : public RenderTool {
protected:
    void SetUp() override
    {
        RenderTool::SetUp();
        // Wine's server keeps the screen it started on: wait for any other's to end.
        ASSERT_EQ(std::system("wineserver -w"), 0);
        ASSERT_FALSE(screen_.Display().empty());
        setenv("DISPLAY", screen_.Display().c_str(), 1);
    }
    void TearDown() override
    {
        EXPECT_EQ(std::system("wineserver -w"), 0);
        RenderTool::TearDown();
    }

    // The Windows build under Wine; paths as Wine sees the Linux ones.
    Outcome RunWindows(const std::vector<std::string>& args) const
    {
        return Run(args, "", "wine '" TARNWAVE_WINDOWS_RENDER "'");
    }
    static std::string OnWine(const fs::path& path)
    {
        std::string name("Z:");
        name += path.string();
        return name;
    }

    XvfbServer screen_;
};

TEST_F(WindowsRender, PngFramesAreTheIndicesUnderThePalette)
{
    const auto outcome = RunWindows({"--size", "61x40", "--frames", "721-724", "-o", OnWine(File("f%d.png"))});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const Plasma plasma;
    for (int frame = 721; frame <= 724; ++frame) {
        SCOPED_TRACE(frame);
        std::string name = std::to_string(frame);
        name.insert(0, 1, 'f');
        name += ".png";
        const PaletteImage image = ReadPng(File(name));
        ASSERT_EQ(image.colour_type, PNG_COLOR_TYPE_PALETTE) << "an indexed PNG";
        ASSERT_EQ(image.bit_depth, 8);
        ASSERT_EQ(image.width, 61);
        ASSERT_EQ(image.height, 40);
        const std::string expected = EngineFrame(frame % PhaseCount, 61, 40);
        ASSERT_EQ(image.indices.size(), expected.size());
        // The pixels are the indices, or at least each shows its index's colour.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto index = static_cast<unsigned char>(image.indices[i]);
            ASSERT_LT(index, image.palette.size());
            const RGBQUAD& wanted = plasma.Colours()[static_cast<unsigned char>(expected[i])];
            const png_color& got = image.palette[index];
            ASSERT_EQ(got.red, wanted.rgbRed) << i;
            ASSERT_EQ(got.green, wanted.rgbGreen) << i;
            ASSERT_EQ(got.blue, wanted.rgbBlue) << i;
        }
    }
}

TEST_F(WindowsRender, GifIsTheLinuxBuildsByteForByte)
{
    const auto windows =
        RunWindows({"--size", "61x40", "--frames", "1-723", "--fps", "25", "-o", OnWine(File("w.gif"))});
    ASSERT_EQ(windows.status, 0) << windows.err;
    const auto linux = Run({"--size", "61x40", "--frames", "1-723", "--fps", "25", "-o", File("l.gif").string()});
    ASSERT_EQ(linux.status, 0) << linux.err;
    EXPECT_TRUE(Slurp(File("w.gif")) == Slurp(File("l.gif")));
}

TEST_F(WindowsRender, HelpOffersOnlyWhatItWrites)
{
    const auto help = RunWindows({"--help"});
    ASSERT_EQ(help.status, 0);
    for (const char* offered : {"png:", "gif:", "indices:", "ppm:"})
        EXPECT_NE(help.out.find(offered), std::string::npos) << offered;
    for (const char* missing : {"mp4", "webm", "mkv", "webp", "apng", "--crf"})
        EXPECT_EQ(help.out.find(missing), std::string::npos) << missing;
    const auto video = RunWindows({"--size", "8x4", "--frames", "1-2", "-o", OnWine(File("v.mp4"))});
    EXPECT_EQ(video.status, 2);
    EXPECT_EQ(video.err.rfind("tarnwave-render: cannot write \".mp4\" files; it writes .ppm, .png, .gif, and raw", 0),
              0u)
        << video.err;
    EXPECT_FALSE(fs::exists(File("v.mp4")));
    const auto crf = RunWindows({"--size", "8x4", "--phase", "1", "--crf", "20", "-o", OnWine(File("c.png"))});
    EXPECT_EQ(crf.status, 2);
    EXPECT_EQ(crf.err.rfind("tarnwave-render: --crf is for lossy video, which this build does not write;", 0), 0u)
        << crf.err;
}

// Files named in any language, as Explorer and the command prompt write
// them: the command line taken as the system's UTF-16, the files opened by
// their wide names (the ANSI code page had "Omega.gif" written, and "??.png"
// refused).
TEST_F(WindowsRender, FilesNamedInAnyLanguage)
{
    for (const std::string name : {"Ωmega.gif", "名前.png"}) {
        SCOPED_TRACE(name);
        const std::string plain = "plain" + fs::path(name).extension().string();
        const std::vector<std::string> frames{"--size", "8x4", "--phase", "1", "-o"};
        // Wine reads the Unix command line in the locale's character set.
        const auto as_named = [&](const std::string& file) {
            auto args = frames;
            args.push_back(OnWine(File(file)));
            return Run(args, "LC_ALL=C.UTF-8 ", "wine '" TARNWAVE_WINDOWS_RENDER "'");
        };
        const auto named = as_named(name), ascii = as_named(plain);
        ASSERT_EQ(named.status, 0) << named.err;
        ASSERT_EQ(ascii.status, 0) << ascii.err;
        ASSERT_TRUE(fs::exists(File(name))) << "written by another name";
        EXPECT_EQ(Slurp(File(name)), Slurp(File(plain)));
    }
}

// Where Windows refuses an output, the reason is the system's own message
// (FormatMessage: Wine's table words them as here, Windows' as "Access is
// denied." and "The filename, directory name, or volume label syntax is
// incorrect."), never the C library's; the name on standard error, not a
// console, is UTF-8. Devices are written as devices, and no file is made.
TEST_F(WindowsRender, OutputsInWindowsOwnWords)
{
    fs::create_directory(File("folder"));
    struct {
        std::string output;
        int status;
        std::string says; // the whole of standard error, less its line end
    } const cases[] = {
        {"NUL", 0, ""},
        {"\\\\.\\NUL", 0, ""},
        {OnWine(File("folder")), 1, "tarnwave-render: " + OnWine(File("folder")) + ": Access denied"},
        {OnWine(File("a?b.png")), 1, "tarnwave-render: " + OnWine(File("a?b.png")) + ": Invalid name"},
        {OnWine(File("Ωdir")) + "\\名前.gif", 1,
         "tarnwave-render: " + OnWine(File("Ωdir")) + "\\名前.gif: Path not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const auto outcome = Run({"--size", "8x4", "--phase", "1", "-o", c.output}, "LC_ALL=C.UTF-8 ",
                                 "wine '" TARNWAVE_WINDOWS_RENDER "'");
        EXPECT_EQ(outcome.status, c.status);
        std::string err = outcome.err;
        std::erase(err, '\r');
        EXPECT_EQ(err, c.says.empty() ? "" : c.says + "\n");
        for (const char* c_library : {"Permission denied", "Invalid argument", "No such file", "Input/output error"})
            EXPECT_EQ(err.find(c_library), std::string::npos) << err;
    }
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"folder", "stderr", "stdout"})) << "a file made, or one left behind";
}

// A file another program holds open, as cmd holds what it writes to, cannot
// be replaced: it is left as it was, and the reason is the system's (Wine's
// words here; Windows says it is being used by another process), where the
// C library had "Input/output error".
TEST_F(WindowsRender, FileHeldByAnotherProgramIsLeftAsItWas)
{
    const fs::path held = File("held.gif");
    // pause waits on the pipe, holding its output open, until the test ends it.
    const ChildProcess holder("sh", {"-c", "sleep 60 | wine cmd /c 'pause > " + OnWine(held) + "'"}, {},
                              {"DISPLAY=" + screen_.Display(), "WINEDEBUG=-all"});
    for (int tries = 0; tries < 200 && (!fs::exists(held) || fs::file_size(held) == 0); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(held) && fs::file_size(held) > 0) << "cmd never held the file";
    const std::string before = Slurp(held);
    const auto outcome = RunWindows({"--size", "8x4", "--phase", "1", "-o", OnWine(held)});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err.rfind("tarnwave-render: " + OnWine(held) + ": ", 0), 0u) << outcome.err;
    for (const char* c_library : {"Input/output error", "Permission denied"})
        EXPECT_EQ(outcome.err.find(c_library), std::string::npos) << outcome.err;
    EXPECT_EQ(Slurp(held), before);
}

// Asked as Windows programs are asked, it gives its help; started from a
// command prompt with nothing to do, it says its usage at once, as the
// Linux build does, and waits for no key (only a console of its own,
// Explorer's, is waited on).
TEST_F(WindowsRender, HelpAsWindowsAsksForIt)
{
    const auto help = RunWindows({"--help"});
    ASSERT_EQ(help.status, 0);
    for (const char* asked : {"/?", "-?", "/HELP"}) {
        SCOPED_TRACE(asked);
        const auto outcome = RunWindows({asked});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, help.out);
    }
    const auto nothing = RunWindows({});
    EXPECT_EQ(nothing.status, 2);
    EXPECT_NE(nothing.err.find("usage:"), std::string::npos) << nothing.err;
    EXPECT_EQ(nothing.out.find("Press any key"), std::string::npos) << nothing.out;
}

// Its mistakes in the Linux build's words, whatever MinGW's getopt_long
// reports ("--version=1" comes back from it as a missing value).
TEST_F(WindowsRender, CommandLineMistakesInTheLinuxBuildsWords)
{
    const std::vector<std::string> cases[] = {{"--version=1"}, {"--help=x"}, {"-ho"}, {"--colour"}, {"--size"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        // The usage after it names the options each build has.
        const auto mistake = [](std::string err) {
            std::erase(err, '\r');
            return err.substr(0, err.find("; usage:"));
        };
        const auto on_linux = Run(args), on_windows = RunWindows(args);
        EXPECT_EQ(on_windows.status, on_linux.status);
        EXPECT_EQ(mistake(on_windows.err), mistake(on_linux.err));
    }
}

} // namespace
