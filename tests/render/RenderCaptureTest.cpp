// tarnwave-render's captures, decoded again with the same libraries and
// compared with the engine's own indices and palette, byte for byte.
#include <gif_lib.h>
#include <png.h>
#include <pty.h>

#include <csetjmp>
#include <cstring>

#include "PaletteImage.h"
#include "RenderToolFixture.h"

namespace {

// Runs the renderer as a program of its own, reads its PNG and GIF files back and compares them
// with the engine: indices against EngineFrame, palettes against Plasma's colours. Further tests
// check refused arguments, failures part way through a run, and what a terminal is shown, for
// which RunOnATerminal starts the tool on a pseudo-terminal. Output files go into the fixture's
// directory through File(), so a test can list that directory to see what a run left behind.
void ExpectPaletteIsThePlasmas(const Plasma& plasma, int count, const auto& colour_at)
{
    // The size is checked before any entry is read. An ASSERT here leaves only this helper, so the
    // calling test goes on to its other checks.
    ASSERT_EQ(count, Plasma::PaletteSize);
    for (int i = 0; i < count; ++i) {
        const RGBQUAD& expected = plasma.Colours()[i];
        const auto [red, green, blue] = colour_at(i);
        ASSERT_EQ(red, expected.rgbRed) << "entry " << i;
        ASSERT_EQ(green, expected.rgbGreen) << "entry " << i;
        ASSERT_EQ(blue, expected.rgbBlue) << "entry " << i;
    }
}

class Capture : public RenderTool {
protected:
    // Only its colours are read, as the expected palette; the expected indices come from
    // EngineFrame.
    const Plasma plasma_;
};

TEST_F(Capture, PngFramesAreTheIndicesUnderThePalette)
{
    const auto outcome =
        Run({"--size", "601x400", "--frames", "722-724", "--format", "png", "-o", File("frame-%03d.png").string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "") << "no progress line when stderr is not a terminal";
    for (const int frame : {722, 723, 724}) {
        SCOPED_TRACE(frame);
        // The pattern's %03d adds no zeros to a three-digit frame number, so to_string gives the
        // same name.
        const PaletteImage image = ReadPng(File("frame-" + std::to_string(frame) + ".png"));
        EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(image.bit_depth, 8);
        EXPECT_EQ(image.width, 601);
        EXPECT_EQ(image.height, 400);
        ExpectPaletteIsThePlasmas(plasma_, static_cast<int>(image.palette.size()), [&](int i) {
            return std::tuple{image.palette[i].red, image.palette[i].green, image.palette[i].blue};
        });
        // EngineFrame takes a phase, so the frame number is first brought into the cycle with the
        // modulo.
        EXPECT_TRUE(image.indices == EngineFrame(frame % PhaseCount, 601, 400));
    }
}

TEST_F(Capture, OnePngFrameIsTheFileNamed)
{
    const std::string name = File("100% plasma.png").string(); // a literal name, not a pattern
    const auto outcome = Run({"--size", "33x17", "--phase", "0", "--format", "png", "-o", name});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(ReadPng(name).indices == EngineFrame(0, 33, 17));
}

TEST_F(Capture, GifIsTheLoopWithItsPaletteAndDelay)
{
    // A GIF delay is a whole number of hundredths of a second: 100 / 30 = 3.33 gives 3, and 100 /
    // 40 = 2.5 rounds up to 3. Without --fps the delay is 2, the same as for 50.
    struct {
        std::vector<std::string> fps;
        int delay;
    } const cases[] = {
        {{}, 2}, {{"--fps", "30"}, 3}, {{"--fps", "40"}, 3}, {{"--fps", "50"}, 2}, {{"--fps", "1"}, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        std::vector<std::string> args = {"--size", "40x30", "--frames", "722-725", "--format", "gif"};
        args.insert(args.end(), c.fps.begin(), c.fps.end());
        args.insert(args.end(), {"-o", File("loop.gif").string()});
        const auto outcome = Run(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;

        int error = 0;
        GifFileType* gif = DGifOpenFileName(File("loop.gif").c_str(), &error);
        ASSERT_NE(gif, nullptr);
        // Slurping reads every image and extension into memory; the image count and SavedImages
        // used below are filled by it.
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        EXPECT_EQ(gif->SWidth, 40);
        EXPECT_EQ(gif->SHeight, 30);
        ASSERT_NE(gif->SColorMap, nullptr);
        ExpectPaletteIsThePlasmas(plasma_, gif->SColorMap->ColorCount, [&](int i) {
            const GifColorType& colour = gif->SColorMap->Colors[i];
            return std::tuple{colour.Red, colour.Green, colour.Blue};
        });
        ASSERT_EQ(gif->ImageCount, 4);
        bool loops_forever = false;
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            EXPECT_EQ(image.ImageDesc.ColorMap, nullptr) << "the global table serves every frame";
            // One byte a pixel, 1200 in all. The length is given outright because an index of 0
            // would end a C string.
            const std::string raster(reinterpret_cast<const char*>(image.RasterBits), 40 * 30);
            EXPECT_TRUE(raster == EngineFrame((722 + i) % PhaseCount, 40, 30)) << "frame " << 722 + i;
            GraphicsControlBlock timing{};
            ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &timing), GIF_OK);
            EXPECT_EQ(timing.DelayTime, c.delay);
            // The loop count takes two neighbouring blocks: the 11-byte name, then 3 bytes holding
            // a 1 and a 16-bit count, low byte first, where 0 means for ever. Stopping at e + 1
            // keeps the second block within the array, and an image with fewer than two blocks is
            // passed over.
            for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
                const ExtensionBlock& block = image.ExtensionBlocks[e];
                const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
                if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                    std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3)
                    loops_forever = data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
            }
        }
        EXPECT_TRUE(loops_forever) << "a NETSCAPE2.0 block with a loop count of 0";
        DGifCloseFile(gif, &error);
    }
}

TEST_F(Capture, FramePatternsAndFormatOptionsAreChecked)
{
    // Several PNG frames need a file pattern with exactly one %d of modest width, so none, two,
    // another letter, a width of 123, a bare % and standard output are all refused. The last three
    // cases give --fps to a format that does not take it, or a rate just outside 1 to 50.
    const std::vector<std::vector<std::string>> cases = {
        {"--format", "png", "--frames", "1-2", "-o", "frames.png"},
        {"--format", "png", "--frames", "1-2", "-o", "f-%d-%d.png"},
        {"--format", "png", "--frames", "1-2", "-o", "f-%s.png"},
        {"--format", "png", "--frames", "1-2", "-o", "f-%x.png"},
        {"--format", "png", "--frames", "1-2", "-o", "f-%123d.png"},
        {"--format", "png", "--frames", "1-2", "-o", "f-%"},
        {"--format", "png", "--frames", "1-2", "-o", "-"},
        {"--format", "ppm", "--frames", "1-2", "--fps", "25", "-o", "f.ppm"},
        {"--format", "gif", "--frames", "1-2", "--fps", "0", "-o", "f.gif"},
        {"--format", "gif", "--frames", "1-2", "--fps", "51", "-o", "f.gif"},
    };
    for (auto args : cases) {
        args.insert(args.begin(), {"--size", "8x8"});
        // Only file names are moved into the test's directory. "f-%" has no extension and is
        // matched whole; "-" must stay as it is to mean standard output.
        for (auto& arg : args)
            if (arg.find(".png") != std::string::npos || arg.find(".gif") != std::string::npos ||
                arg.find(".ppm") != std::string::npos || arg == "f-%")
                arg = File(arg).string();
        const auto outcome = Run(args);
        EXPECT_EQ(outcome.status, 2) << args.back();
        EXPECT_NE(outcome.err.find("usage:"), std::string::npos) << outcome.err;
    }
    std::size_t left = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++left;
    EXPECT_EQ(left, 2u) << "only the captured stdout and stderr";

    // %% is a percent sign; the width pads with zeros or spaces.
    const auto outcome =
        Run({"--size", "8x8", "--frames", "7-8", "--format", "png", "-o", File("%%-%4d-%02d").string()});
    EXPECT_EQ(outcome.status, 2) << "two conversions";
    EXPECT_EQ(Run({"--size", "8x8", "--frames", "7-8", "--format", "png", "-o", File("%%-%4d.png").string()}).status,
              0);
    // %4d pads 7 to four places with three spaces, and %% leaves a single percent sign.
    EXPECT_TRUE(fs::exists(File("%-   7.png")));
    EXPECT_TRUE(fs::exists(File("%-   8.png")));
}

TEST_F(Capture, FailingFrameKeepsWhatTheFormatAllows)
{
    // 1328 x 1 fails at frame 722: the PNGs before it stay, a GIF is not left
    // half made, and no temporary file is left behind either way.
    auto png = Run({"--size", "1328x1", "--frames", "720-723", "--format", "png", "-o", File("f-%d.png").string()});
    // Status 1 is a failure while running; arguments refused beforehand give 2.
    EXPECT_EQ(png.status, 1);
    EXPECT_EQ(Failure(png.err), "tarnwave-render: frame 722: Subscript out of range\n");
    EXPECT_TRUE(fs::exists(File("f-720.png")));
    EXPECT_TRUE(fs::exists(File("f-721.png")));
    EXPECT_FALSE(fs::exists(File("f-722.png")));

    auto gif = Run({"--size", "1328x1", "--frames", "720-723", "--format", "gif", "-o", File("f.gif").string()});
    EXPECT_EQ(gif.status, 1);
    EXPECT_EQ(Failure(gif.err), "tarnwave-render: frame 722: Subscript out of range\n");
    EXPECT_FALSE(fs::exists(File("f.gif")));

    // A directory is listed in no set order, so the names are sorted. Comparing the whole list
    // also shows up any temporary file, whatever its name.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"f-720.png", "f-721.png", "stderr", "stdout"}));
}

TEST_F(Capture, OutputThatCannotBeWrittenNeverLooksDone)
{
    // A file size limit makes every format's writes fail part way, as a
    // full disk would. What was there before stays as it was.
    for (const std::string format : {"indices", "ppm", "png", "gif", "webp", "apng", "mkv", "mp4", "webm"}) {
        SCOPED_TRACE(format);
        const fs::path target = File("out." + format);
        {
            // The unnamed stream is closed at the end of this statement, so the text is on disk
            // before the tool runs.
            std::ofstream(target) << "earlier";
        }
        // H.264 at its own size, which has nothing to say before the failure.
        const auto outcome = Run({"--size", "600x400", "--frames", "1-10", "--scale", "1", "--format", format, "-o",
                                  format == "png" ? File("out-%d.png").string() : target.string()},
                                 "ulimit -f 64; ");
        // One raw frame is 600 * 400 = 240000 indices, while 64 blocks are 32768 or 65536 bytes,
        // depending on the shell's block size, so uncompressed output fails within its first
        // frame.
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("File too large"), std::string::npos) << outcome.err;
        // The first newline must also be the last character. For empty text both sides would be
        // npos, so it is the check before this one that proves there is a message.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
        EXPECT_EQ(Slurp(target), "earlier");
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
        // The PNG run writes to a numbered name and not to target, so its unfinished first frame
        // is looked for here.
        EXPECT_FALSE(fs::exists(File("out-1.png")));
    }
    const auto missing =
        Run({"--size", "8x8", "--frames", "1-2", "--format", "gif", "-o", File("no/such.gif").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tarnwave-render: " + File("no/such.gif").string() + ": No such file or directory\n");
}

// Runs the tool with a pseudo-terminal as its stderr, as in a user's shell,
// and gives what the terminal was sent and the exit status.
std::pair<std::string, int> RunOnATerminal(const std::vector<std::string>& args)
{
    // forkpty makes the terminal the child's standard input, output and error, so what is read
    // from this descriptor holds both output streams.
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) return {"forkpty failed", -1};
    if (child == 0) {
        // execv wants an array of char* ending in a null pointer. The pointers borrow from args,
        // which outlives the call.
        std::vector<char*> argv{const_cast<char*>(TARNWAVE_RENDER)};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(TARNWAVE_RENDER, argv.data());
        // Reached only if execv failed. _exit ends the child without running the test program's
        // exit handlers or flushing its copied buffers a second time.
        _exit(127);
    }
    std::string shown;
    char buffer[256];
    // Linux reports the child's closed terminal as a read error, not as end of file, so 0 and -1
    // both end the loop. All output is read before waitpid, as a child blocked on a full terminal
    // would never exit.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    return {shown, WEXITSTATUS(status)};
}

TEST_F(Capture, ProgressShowsOnATerminal)
{
    const auto [shown, status] =
        RunOnATerminal({"--size", "64x64", "--frames", "1-40", "--format", "gif", "-o", File("p.gif").string()});
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("tarnwave-render: 40/40 frames"), std::string::npos) << shown;
    EXPECT_NE(shown.find("frames/s"), std::string::npos);
    EXPECT_NE(shown.find("s left"), std::string::npos);
}

// Binary frames are never sent to a terminal: one line says how to keep
// them, before any frame is made.
TEST_F(Capture, NoFramesToATerminal)
{
    for (const char* format : {"indices", "ppm", "png", "gif", "webp", "mp4", "webm", "mkv"}) {
        SCOPED_TRACE(format);
        const auto [shown, status] = RunOnATerminal({"--size", "8x8", "--phase", "1", "--format", format, "-o", "-"});
        EXPECT_EQ(status, 2) << shown;
        // rfind with position 0 can match only at the very start, so this is a test for a prefix.
        EXPECT_EQ(shown.rfind("tarnwave-render: standard output is a terminal, which shows ", 0), 0u) << shown;
        EXPECT_NE(shown.find("write it to a file with -o FILE, or pipe it into a program"), std::string::npos);
        // The terminal sends a newline as "\r\n", which still leaves '\n' as the last character.
        EXPECT_EQ(shown.find('\n'), shown.size() - 1) << "one line: " << shown;
    }
}

TEST_F(Capture, ErrorAfterProgressStandsOnItsOwnLine)
{
    // Frame 722 fails late enough in the run for progress to have been shown first, which the
    // ASSERT below makes sure of.
    const auto [shown, status] =
        RunOnATerminal({"--size", "1328x1", "--frames", "1-800", "--format", "gif", "-o", File("p.gif").string()});
    EXPECT_EQ(status, 1) << shown;
    ASSERT_NE(shown.find("frames/s"), std::string::npos) << "progress was shown: " << shown;
    // The progress line is wiped (spaces over it) and the error starts at the margin.
    const auto error = shown.find("tarnwave-render: frame 722: Subscript out of range");
    ASSERT_NE(error, std::string::npos) << shown;
    ASSERT_GT(error, 0u);
    EXPECT_EQ(shown[error - 1], '\r') << shown;
    // Starting at error - 2 steps over the '\r' just before the message and finds the one before
    // it. With the error at 27 and returns at 20 and 26, the search for a non-space starts at 21
    // and must stop at 26, which is error - 1.
    const auto wiped_from = shown.rfind('\r', error - 2);
    ASSERT_NE(wiped_from, std::string::npos);
    EXPECT_EQ(shown.find_first_not_of(' ', wiped_from + 1), error - 1) << "only spaces over the progress: " << shown;
}

TEST_F(Capture, StandardViewerReadsThem)
{
    // The shell's command -v gives 0 only if the program is found; without it the test is skipped,
    // not failed.
    if (std::system("command -v identify >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick here";
    ASSERT_EQ(Run({"--size", "601x400", "--phase", "1", "--format", "png", "-o", File("a.png").string()}).status, 0);
    ASSERT_EQ(Run({"--size", "60x40", "--frames", "1-5", "--format", "gif", "-o", File("a.gif").string()}).status, 0);
    const std::string command = "identify '" + File("a.png").string() + "' '" + File("a.gif").string() + "' > '" +
                                File("identified").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << Slurp(File("identified"));
    const std::string identified = Slurp(File("identified"));
    EXPECT_NE(identified.find("PNG 601x400"), std::string::npos) << identified;
    EXPECT_NE(identified.find("256c"), std::string::npos) << identified;
    // Images are numbered from 0, so [4] is the fifth and last of frames 1 to 5.
    EXPECT_NE(identified.find("a.gif[4] GIF 60x40"), std::string::npos) << identified;
}

} // namespace
