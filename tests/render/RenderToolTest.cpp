// tarnwave-render as users run it: a real process, real files, exit codes.
#include "RenderToolFixture.h"

namespace {

// The output is compared twice: with eight literal bytes, which hold whatever the linked engine
// computes, and then with EngineFrame for all 32. With neither a format nor a known extension, the
// file is one palette index a pixel, row after row, without a header.
TEST_F(RenderTool, OnePhaseIsTheEnginesFrame)
{
    const auto outcome = Run({"--size", "8x4", "--phase", "1", "-o", File("corner").string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // A plain success says nothing on stderr, so scripts can take output there as a notice or an
    // error.
    EXPECT_EQ(outcome.err, "");
    const std::string corner = Slurp(File("corner"));
    const unsigned char first_row[] = {67, 175, 197, 209, 80, 79, 40, 156};
    ASSERT_EQ(corner.size(), 32u);
    EXPECT_EQ(corner.substr(0, 8), std::string(std::begin(first_row), std::end(first_row)));
    EXPECT_EQ(corner, EngineFrame(1, 8, 4));
}

// Frame numbers wrap modulo the loop's 723 phases: 723 gives phase 0 and 724 phase 1. With "-o -"
// the frames go to stdout, which Run keeps in a file and reads back as bytes, and they follow one
// another with nothing between.
TEST_F(RenderTool, FramesFollowTheLoopsNumbering)
{
    // Frames 722..725 of a run are phases 722, 0, 1, 2.
    const auto outcome = Run({"--size", "601x400", "--frames", "722-725", "-o", "-"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, EngineFrame(722, 601, 400) + EngineFrame(0, 601, 400) + EngineFrame(1, 601, 400) +
                               EngineFrame(2, 601, 400));
}

TEST_F(RenderTool, PpmShowsEachPixelInItsPaletteColour)
{
    const auto outcome = Run({"--size", "601x400", "--frames", "1-2", "--format", "ppm", "-o", File("f.ppm").string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string ppm = Slurp(File("f.ppm"));
    const std::string header = "P6\n601 400\n255\n";
    // A PPM frame is its own header and three bytes a pixel: 15 + 721200 = 721215 bytes here.
    // Several frames are whole images end to end, so frame n starts at n * image.
    const std::size_t image = header.size() + 601u * 400u * 3u;
    // This has to stop the test on a mismatch, because the loop below reads through a raw pointer
    // at offsets worked out from this size.
    ASSERT_EQ(ppm.size(), 2 * image);
    const Plasma plasma;
    for (int frame = 0; frame < 2; ++frame) {
        // The range starts at frame 1, so the image at index 0 holds phase 1.
        const std::string indices = EngineFrame(frame + 1, 601, 400);
        EXPECT_EQ(ppm.substr(frame * image, header.size()), header);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            // The index goes through unsigned char because plain char may be signed, and an index
            // of 128 or more would then become a negative subscript.
            const RGBQUAD& colour = plasma.Colours()[static_cast<unsigned char>(indices[i])];
            const char* rgb = ppm.data() + frame * image + header.size() + 3 * i;
            // The channels are compared by name, since RGBQUAD stores blue first while PPM stores
            // red first. ASSERT ends the test at the first wrong pixel instead of reporting up to
            // 240400 of them a frame.
            ASSERT_EQ(static_cast<unsigned char>(rgb[0]), colour.rgbRed) << i;
            ASSERT_EQ(static_cast<unsigned char>(rgb[1]), colour.rgbGreen) << i;
            ASSERT_EQ(static_cast<unsigned char>(rgb[2]), colour.rgbBlue) << i;
        }
    }
}

TEST_F(RenderTool, HelpListsEveryOptionAndVersionSaysIt)
{
    const auto help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* part :
         {"--size", "--phase", "--frames", "--format", "--fps", "-o, --output", "--help", "--version", "indices", "ppm",
          "png", "gif", "--for PLACE", "--screen WxH", "--max-size SIZE", "tarnwave-render -o tarnwave.gif"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    // There is no -o here, which is otherwise a usage error with status 2: --version answers
    // before that is checked.
    const auto version = Run({"--size", "8x4", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tarnwave-render 1.00\n");
}

// --name=value as well as --name value; with no --format, the output's
// extension names the format, and anything else is raw indices.
TEST_F(RenderTool, FormatFollowsTheOutputsExtension)
{
    struct {
        std::vector<std::string> args;
        std::string file;
        // Formats with a signature need just their opening bytes; the raw rows give the whole
        // 32-byte frame. APNG shares PNG's signature, so its row shows that the format is accepted
        // with a .png name.
        std::string starts; // the file's first bytes
    } const cases[] = {
        {{"--size=8x4", "--phase=1"}, "f.ppm", "P6\n8 4\n255\n"},
        {{"--size", "8x4", "--phase", "1"}, "f.PNG", "\x89PNG"},
        {{"--size", "8x4", "--frames=1-2"}, "f.gif", "GIF89a"},
        {{"--size", "8x4", "--frames", "1-2", "--fps=25"}, "g.gif", "GIF89a"},
        {{"--size", "8x4", "--phase", "1"}, "f.raw", EngineFrame(1, 8, 4)},
        {{"--size", "8x4", "--phase", "1", "--format=indices"}, "i.dat", EngineFrame(1, 8, 4)},
        {{"--size", "8x4", "--phase", "1"}, "noextension", EngineFrame(1, 8, 4)},
        {{"--size", "8x4", "--frames", "1-2", "--format", "apng"}, "a.png", "\x89PNG"},
        {{"--size", "8x4", "--phase", "1", "--form", "ppm"}, "f.out", "P6\n"}, // an unambiguous abbreviation
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto args = c.args;
        args.push_back("--output=" + File(c.file).string());
        const auto outcome = Run(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // The comparison takes as many bytes as the row expects, three for "P6\n" and 32 for a raw
        // frame.
        EXPECT_EQ(Slurp(File(c.file)).substr(0, c.starts.size()), c.starts);
    }
}

// Without --size, the window's frames; without --phase or --frames, the
// whole loop.
TEST_F(RenderTool, TheLoopIsTheDefault)
{
    const struct {
        std::vector<std::string> args;
        int width, height, frames;
    } cases[] = {
        {{}, 601, 400, 723},
        {{"--size", "8x4"}, 8, 4, 723},
        {{"--phase", "5"}, 601, 400, 1},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.push_back("-o");
        args.push_back("-");
        const auto outcome = Run(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // The whole default loop is 601 * 400 * 723 = 173809200 bytes. The size must hold before
        // the last frame is cut out below, or the subtraction could wrap round.
        ASSERT_EQ(outcome.out.size(), static_cast<std::size_t>(c.width) * c.height * c.frames);
        const std::size_t frame = static_cast<std::size_t>(c.width) * c.height;
        // The loop runs over frames 1 to 723, so it opens on phase 1 and closes on phase 0. The
        // row with one frame asks for phase 5, which is then both first and last.
        EXPECT_EQ(outcome.out.substr(0, frame), EngineFrame(c.frames == 1 ? 5 : 1, c.width, c.height));
        EXPECT_EQ(outcome.out.substr(outcome.out.size() - frame), EngineFrame(c.frames == 1 ? 5 : 0, c.width, c.height))
            << "the loop ends on phase 0";
    }
    const auto both = Run({"--phase", "1", "--frames", "1-2", "-o", "-"});
    EXPECT_EQ(both.status, 2);
    // rfind with position 0 can match at the start alone, so this is a test for a prefix.
    EXPECT_EQ(both.err.rfind("tarnwave-render: give one of --phase and --frames, not both; usage: ", 0), 0u)
        << both.err;
}

TEST_F(RenderTool, BadArgumentsLeaveNoFile)
{
    // The rows sit on the edges of what is accepted: phases end at 722 though frame 723 is valid,
    // frames count from 1, and 32768 is one more than the 16-bit sides SynthesizeFrame takes.
    // Signs and blanks are refused even where the number itself would do.
    const std::vector<std::vector<std::string>> cases = {
        {"--size", "0x4", "--phase", "1"},
        {"--size", "8x-4", "--phase", "1"},
        {"--size", "32768x1", "--phase", "1"},
        {"--size", "8", "--phase", "1"},
        {"--size", "8x4", "--phase", "723"},
        {"--size", "8x4", "--phase", "-1"},
        {"--size", "8x4", "--phase", "-0"},
        {"--size", "8x4", "--phase", "+1"},
        {"--size", "8x4", "--phase", " 1"},
        {"--size", "8x4", "--phase", "1", "--frames", "1-2"},
        {"--size", "8x4", "--frames", "0-3"},
        {"--size", "8x4", "--frames", "5-3"},
        {"--size", "8x4", "--frames", "5"},
        {"--size", "8x4", "--phase", "1", "--format", "bmp"},
        {"--size", "8x4", "--size", "8x4", "--phase", "1"},
        {"--size", "8x4", "--phase", "1", "--colour"},
        {"--size", "8x4", "--phase"},
        {"--size", "8x4", "--phase", "1", "--f", "ppm"}, // --format, --frames or --fps?
        {"--size", "8x4", "--phase", "1", "stray"},
        {"--size", "8x4", "--phase", "1", "--fps", "10"}, // not a GIF by its name either
    };
    // Each row is copied, as the output option is appended to it. After the row ending in --phase,
    // "-o" lands where the missing value would be.
    for (auto args : cases) {
        std::string shown;
        for (const auto& arg : args) shown += arg + " ";
        SCOPED_TRACE(shown);
        args.push_back("-o");
        args.push_back(File("out").string());
        const auto outcome = Run(args);
        EXPECT_EQ(outcome.status, 2);
        // The first newline must be the last character. An empty message would pass too, npos
        // being equal to 0 - 1, but the usage check after it rules that out.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
        EXPECT_NE(outcome.err.find("usage: tarnwave-render [--size WxH"), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(File("out")));
    }
    EXPECT_EQ(Run({"--size", "8x4", "--phase", "1"}).status, 2) << "no -o";
}

// A mistake named as it was typed, and said for what it is.
TEST_F(RenderTool, MistakesAreNamedAsTyped)
{
    // No row names an output, so these mistakes must be reported ahead of the missing -o. An
    // abbreviation that resolves is named in full, as --vers becomes --version; an ambiguous one
    // is quoted as typed with its candidates.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"-xy"}, "unknown argument \"-xy\""},
        {{"-size", "601x400"}, "unknown argument \"-size\""},
        {{"-ho"}, "-o needs a value"},
        {{"--help=x"}, "--help takes no value"},
        {{"--vers=1"}, "--version takes no value"},
        {{"--f", "ppm"}, "--f is ambiguous: --frames, --format, --fps, --fit, --fill, --for, --force"},
        {{"--fo", "x"}, "--fo is ambiguous: --format, --for, --force"},
        {{"--colour"}, "unknown argument \"--colour\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const auto outcome = Run(c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err.rfind(std::string("tarnwave-render: ") + c.says + "; usage: ", 0), 0u)
            << "said: " << outcome.err;
    }
}

TEST_F(RenderTool, FailingFrameKeepsTheFramesBeforeIt)
{
    struct {
        std::vector<std::string> args;
        std::string message;
        // Whole frames written before the failure: frames 720 and 721 at 1328 bytes make 2656. In
        // the second row frame 723, which is phase 0, fails after 722 good ones, and the message
        // gives the frame number, not the phase.
        std::size_t bytes_kept;
    } const cases[] = {
        {{"--size", "1328x1", "--frames", "720-730"}, "tarnwave-render: frame 722: Subscript out of range\n", 2 * 1328},
        {{"--size", "1x1026", "--frames", "1-800"}, "tarnwave-render: frame 723: Subscript out of range\n", 722 * 1026},
        {{"--size", "1328x1", "--phase", "722"}, "tarnwave-render: phase 722: Subscript out of range\n", 0},
    };
    for (const auto& c : cases) {
        // The rows share one file name, and a file left by the row before would spoil the check
        // that none was made.
        fs::remove(File("out")); // a new file each time
        auto args = c.args;
        args.push_back("-o");
        args.push_back(File("out").string());
        const auto outcome = Run(args);
        // Status 1 is a render that failed, against 2 for arguments that were refused.
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(Failure(outcome.err), c.message);
        if (c.bytes_kept > 0)
            EXPECT_EQ(fs::file_size(File("out")), c.bytes_kept);
        else
            EXPECT_FALSE(fs::exists(File("out"))) << "no whole frame, no file";
    }
}

TEST_F(RenderTool, OutputThatCannotBeWrittenIsAnError)
{
    // The two rows fail at different moments: the first cannot be opened because its folder does
    // not exist, while /dev/full opens normally and refuses the data with ENOSPC.
    struct {
        std::string file;
        std::string reason;
    } const cases[] = {
        {File("missing/out").string(), "No such file or directory"},
        {"/dev/full", "No space left on device"},
    };
    for (const auto& c : cases) {
        const auto outcome = Run({"--size", "64x64", "--phase", "1", "-o", c.file});
        EXPECT_EQ(outcome.status, 1);
        // The whole text is compared, so the path must appear as given, with the system's reason
        // and no usage line.
        EXPECT_EQ(outcome.err, "tarnwave-render: " + c.file + ": " + c.reason + "\n");
    }
}

} // namespace
