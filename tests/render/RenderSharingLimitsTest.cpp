// The renderer's pictures scaled and fitted as full screen draws them, and
// what it refuses to make: formats it cannot write, and sizes beyond the
// wave tables, with the largest that holds.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "FfmpegTools.h"
#include "Formats.h"
#include "Placement.h"
#include "RenderToolFixture.h"

namespace {

// --scale and --fit draw the frame as full screen does: each image pixel
// the frame pixel under its centre, black around.
TEST_F(Sharing, ScaleAndFitDrawAsFullScreenDoes)
{
    // Each row gives one layout option with its value, then the size the picture must come out at.
    // The frame is 8x4 throughout, so --scale 3 means 24x12, while --fit names the outer size
    // itself.
    const struct {
        std::vector<std::string> how;
        int width, height;
    } cases[] = {
        {{"--scale", "3"}, 24, 12}, {{"--fit", "50x10"}, 50, 10}, {{"--fit", "13x7"}, 13, 7},
        {{"--fit", "5x5"}, 5, 5},   {{"--scale", "1"}, 8, 4},
    };
    // One palette index a byte, row after row, so pixel x, y of the frame is at y * 8 + x.
    const std::string frame = EngineFrame(1, 8, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how[0] + " " + c.how[1]);
        // The output has no extension and no --format is given, so the tool writes raw indices,
        // which can be compared byte for byte without a decoder.
        const auto outcome = Run({"--size", "8x4", "--phase", "1", c.how[0], c.how[1], "-o", File("out").string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // A scaled frame covers the whole picture from its corner; a fitted one goes where Fit
        // puts it, and the rest is border.
        const Placement at = c.how[0] == "--fit" ? Fit(8, 4, c.width, c.height) : Placement{0, 0, c.width, c.height};
        // The picture starts as index 0 throughout, so whatever the loops below leave untouched is
        // the expected border.
        std::string expected(static_cast<std::size_t>(c.width * c.height), '\0');
        // The centre of row y lies (2y + 1) / (2 * height) of the way down, kept in whole numbers
        // by doubling. With --scale 3 the height is 12: row 2 gives 5 * 4 / 24 = 0 and row 3 gives
        // 7 * 4 / 24 = 1, so three rows share each frame row. Columns work the same way with 8.
        for (int y = 0; y < at.height; ++y)
            for (int x = 0; x < at.width; ++x)
                expected[static_cast<std::size_t>(at.y + y) * c.width + at.x + x] =
                    frame[static_cast<std::size_t>((2 * y + 1) * 4 / (2 * at.height)) * 8 +
                          static_cast<std::size_t>((2 * x + 1) * 8 / (2 * at.width))];
        // Compared as a bool, so a mismatch does not print the raw bytes of both pictures.
        EXPECT_TRUE(Slurp(File("out")) == expected);
    }

    // So a video for a 1920x1080 screen works, although no such frame would:
    // for H.264, at the largest even scale (2: 1202x800), on whole 2 x 2
    // blocks (from 358, 140), black around it; --fill fills it at any scale.
    for (const char* fitting : {"--fit", "--fill"}) {
        SCOPED_TRACE(fitting);
        // At scale 2 the frame is 1202x800; at 4 it would be 2404 wide, more than the screen.
        // Centring leaves (1920 - 1202) / 2 = 359 on the left, which moves to the even 358, and
        // (1080 - 800) / 2 = 140 above.
        const auto video =
            Run({"--size", "601x400", "--frames", "1-5", fitting, "1920x1080", "-o", File("hd.mp4").string()});
        ASSERT_EQ(video.status, 0) << video.err;
        const std::string probed = Probe(File("hd.mp4"));
        EXPECT_NE(probed.find("width=1920\nheight=1080\n"), std::string::npos) << probed;
        EXPECT_NE(probed.find("nb_read_frames=5\n"), std::string::npos) << probed;
        // Only the first frame's luma is read, one byte a pixel, so the brightness of x, y is at y
        // * 1920 + x.
        const std::string luma =
            Output("ffmpeg -v error -i " + Quote(File("hd.mp4")) + " -frames:v 1 -f rawvideo -pix_fmt gray -");
        // This has to stop the test on failure, because the lambda below indexes the string
        // without a check of its own.
        ASSERT_EQ(luma.size(), 1920u * 1080u);
        // Gives the largest luma sample in a rectangle. The cast through unsigned char matters
        // where char is signed, as samples above 127 would otherwise count as negative.
        const auto brightest = [&](int x0, int y0, int width, int height) {
            int most = 0;
            for (int y = y0; y < y0 + height; ++y)
                for (int x = x0; x < x0 + width; ++x)
                    most = std::max(most, static_cast<int>(static_cast<unsigned char>(luma[y * 1920 + x])));
            return most;
        };
        const bool whole = std::string(fitting) == "--fit";
        // Filling takes the full height of 1080, so the width is 601 * 1080 / 400 = 1622 and the
        // left edge is (1920 - 1622) / 2 = 149, with nothing above or below.
        const int left = whole ? 358 : 149, top = whole ? 140 : 0, width = whole ? 1202 : 1622;
        // The bands stop 4 pixels short of the picture, since lossy coding smears a sharp edge
        // into the black beside it; 48 leaves room for what remains.
        EXPECT_LE(brightest(0, 0, left - 4, 1080), 48) << "black to the left";
        EXPECT_LE(brightest(left + width + 4, 0, 1920 - left - width - 4, 1080), 48) << "black to the right";
        // With --fill the top is 0, so there is no band above to measure and top - 4 would be
        // negative.
        if (whole) {
            EXPECT_LE(brightest(0, 0, 1920, top - 4), 48) << "black above";
        }
        // A strip of 8 rows just inside the top edge must hold something bright; without this an
        // all-black video would pass the checks above.
        EXPECT_GT(brightest(left + 4, top + 4, width - 8, 8), 48) << "the picture where it goes";
    }
}

// What the tool cannot write is a usage error that says what it can, and
// nothing is written: raw indices never go out under a media extension.
TEST_F(Sharing, WhatCannotBeWrittenIsRefusedAndNamed)
{
    // The frame is 8x4 in every case, hence 5000 times makes 40000x20000 and 2100 times
    // 16800x8400. Area is limited apart from the sides: 16384x16384 is within MP4's longest side
    // but has more pixels than 16255x16255, so it is refused with a different message.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"-o", "out.jpg"},
         "cannot write \".jpg\" files; it writes .ppm, .png, .gif, .webp, .apng, .mp4, .webm, .mkv, and raw "
         "indices under no extension or .raw; usage: "},
        {{"-o", "png/%d.jpg"}, "cannot write \".jpg\" files"},
        {{"-o", "out.xyz"}, "cannot write \".xyz\" files"},
        {{"--format", "indices", "-o", "out.mp4"}, "--format indices cannot go out as a \".mp4\" file"},
        {{"--format", "gif", "-o", "out.png"}, "--format gif cannot go out as a \".png\" file"},
        {{"--format", "indices", "-o", "out.jpeg"}, "--format indices cannot go out as a \".jpeg\" file"},
        {{"--format", "avi", "-o", "out.avi"},
         "--format is indices, ppm, png, gif, webp, apng, mp4, webm, mkv, not \"avi\""},
        {{"--scale", "2", "--fit", "10x10", "-o", "out.gif"}, "give one of --scale and --fit, not both"},
        {{"--scale", "5000", "-o", "out.gif"}, "--scale 5000 makes 40000x20000, beyond 32767 a side"},
        {{"--scale", "0", "-o", "out.gif"}, "--scale takes a whole number from 1 to 32767"},
        {{"--fit", "1x1000", "-o", "out.gif"}, "--fit 1x1000 leaves no room for a 8x4 frame"},
        {{"--crf", "20", "-o", "out.gif"}, "--crf goes with mp4 or webm, the lossy formats, not gif"},
        {{"--crf", "52", "-o", "out.mp4"}, "--crf for mp4 is 0 to 51, not 52"},
        {{"--crf", "64", "-o", "out.mp4"}, "--crf for mp4 is 0 to 51, not 64"},
        {{"--crf", "64", "-o", "out.webm"}, "--crf for webm is 0 to 63, not 64"},
        {{"--scale", "2100", "-o", "out.mp4"}, "MP4 holds pictures of at most 16384 a side, not 16800x8400"},
        {{"--fit", "16385x4", "-o", "out.mp4"}, "MP4 holds pictures of at most 16384 a side, not 16385x4"},
        {{"--fit", "32767x32767", "-o", "out.webm"}, "WEBM holds pictures of at most 16384 a side, not 32767x32767"},
        {{"--fit", "16384x16384", "-o", "out.mp4"},
         "MP4 holds pictures of at most 16255x16255, or as many pixels in another shape, not 16384x16384"},
        {{"--fit", "9000x9000", "-o", "out.mkv"},
         "MKV holds pictures of at most 8192x8192, or as many pixels in another shape, not 9000x9000"},
        {{"--fps", "51", "-o", "out.gif"}, "a GIF holds at most 50 frames a second"},
        {{"--fps", "121", "-o", "out.mp4"}, "--fps takes frames per second from 1 to 120"},
        {{"--fps", "30", "-o", "out.ppm"}, "--fps goes with an animated format"},
        {{"--jobs", "0", "-o", "out.gif"}, "--jobs takes a number of frames from 1 to 256"},
        {{"--jobs", "257", "-o", "out.gif"}, "--jobs takes a number of frames from 1 to 256"},
        {{"--memory", "5", "-o", "out.gif"}, "--memory takes megabytes or gigabytes, as 800M or 6G, not \"5\""},
        {{"--memory", "0G", "-o", "out.gif"}, "--memory takes megabytes or gigabytes, as 800M or 6G, not \"0G\""},
        {{"--scale", "5000", "-o", "out.webp"}, "--scale 5000 makes"},
        {{"--fit", "20000x10000", "-o", "out.webp"}, "a WebP holds pictures up to 16383 a side, not 20000x10000"},
        {{"-o", "png/x-%03d.ppm"}, "PPM writes all its frames into one file, so -o takes no %d"},
        {{"-o", "png/%d.mp4"}, "MP4 writes all its frames into one file, so -o takes no %d"},
        {{"--format", "gif", "-o", "png/%d"}, "GIF writes all its frames into one file, so -o takes no %d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = {"--size", "8x4", "--frames", "1-2"};
        // Arguments that begin with "out." or "png/" are output paths and move into the test's
        // folder; the others, such as the bare format name "gif", must reach the tool unchanged.
        for (const auto& arg : c.args)
            args.push_back(arg.rfind("out.", 0) == 0 || arg.rfind("png/", 0) == 0 ? File(arg).string() : arg);
        const auto outcome = Run(args);
        // Status 2 marks a request refused as wrong usage; the tests below expect 1 for a
        // well-formed size that the wave tables cannot hold.
        EXPECT_EQ(outcome.status, 2);
        // Searching backwards from position 0 can match only at the start, so this tests a prefix,
        // and a case may quote just the beginning of a long message.
        EXPECT_EQ(outcome.err.rfind(std::string("tarnwave-render: ") + c.says, 0), 0u) << outcome.err;
        // The first newline must also be the last character. Empty output would satisfy this too,
        // as both sides become npos, so the prefix check above is what catches a silent refusal.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line";
        std::size_t left = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++left;
        // A partial output, or a png folder made for numbered frames, would be a third entry.
        EXPECT_EQ(left, 2u) << "only the captured stdout and stderr";
    }
}

// A size beyond the wave tables says the largest of its aspect that holds,
// and that size is right: it holds, and the next one up does not.
TEST_F(Sharing, TooLargeASizeSaysTheLargestThatHolds)
{
    // The aspect is the one the message prints, in lowest terms: 1280x720 divides by 80 to 16:9,
    // while 601 and 2000 share no factor. The last case asks for a single frame, so its advice is
    // checked against that frame alone.
    const struct {
        const char* size;
        const char* frames;
        const char* aspect;
    } cases[] = {
        {"1280x720", "1-723", "16:9"},
        {"601x2000", "1-723", "601:2000"},
        {"1920x1080", "1-1", "16:9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const auto outcome = Run({"--size", c.size, "--frames", c.frames, "-o", File("out").string()});
        EXPECT_EQ(outcome.status, 1);
        std::string advice = "; at ";
        advice += c.aspect;
        advice += " the wave tables hold frames up to ";
        const auto at = outcome.err.find(advice);
        ASSERT_NE(at, std::string::npos) << outcome.err;
        int width = 0, height = 0, read = 0;
        // The %n stores how many characters were read but does not count as a conversion, so
        // success is 2, and the text after the size starts at that offset.
        ASSERT_EQ(std::sscanf(outcome.err.c_str() + at + advice.size(), "%dx%d%n", &width, &height, &read), 2);
        EXPECT_EQ(outcome.err.substr(at + advice.size() + static_cast<std::size_t>(read)),
                  ", so make one that size or smaller and enlarge it with --scale N or --fit WxH\n");
        // Raw indices to /dev/null exercise the wave tables without an encoder or a file.
        const auto holds = Run({"--size", std::to_string(width) + "x" + std::to_string(height), "--frames", c.frames,
                                "--format", "indices", "-o", "/dev/null"});
        EXPECT_EQ(holds.status, 0) << holds.err;
        // One step larger along the aspect's longer side.
        int w = 0, h = 0;
        std::sscanf(c.size, "%dx%d", &w, &h);
        const bool wide = w >= h;
        const int longer = (wide ? width : height) + 1;
        // The shorter side follows the requested aspect, rounded to nearest. Were the advice for
        // 1280x720 to be 960x540, the step would be 961 by 961 * 720 / 1280 = 540.6, so 961x541.
        const int shorter =
            static_cast<int>(std::lround(static_cast<double>(longer) * (wide ? h : w) / (wide ? w : h)));
        // Puts the longer side back where it belongs: first for a wide picture, second for a tall
        // one such as 601x2000.
        const auto beyond =
            Run({"--size", std::to_string(wide ? longer : shorter) + "x" + std::to_string(wide ? shorter : longer),
                 "--frames", c.frames, "--format", "indices", "-o", "/dev/null"});
        EXPECT_EQ(beyond.status, 1) << "one step up leaves the tables";
    }
}

// One phase beyond the tables says its own largest and the loop's: the
// loop's holds for every frame of it, where one phase's larger may not.
TEST_F(Sharing, TooLargeAPhaseSaysTheLoopsLargestToo)
{
    const auto outcome = Run({"--size", "1920x1080", "--phase", "0", "-o", File("out").string()});
    EXPECT_EQ(outcome.status, 1);
    const std::string advice = "; at 16:9 the wave tables hold phase 0's frames up to ";
    const auto at = outcome.err.find(advice);
    ASSERT_NE(at, std::string::npos) << outcome.err;
    int width = 0, height = 0, loop_width = 0, loop_height = 0;
    // Reading stops at the first character that differs, so a count of 4 also proves the wording
    // between the two sizes.
    ASSERT_EQ(std::sscanf(outcome.err.c_str() + at + advice.size(), "%dx%d and the whole loop's up to %dx%d", &width,
                          &height, &loop_width, &loop_height),
              4)
        << outcome.err;
    const auto size = [](int w, int h) { return std::to_string(w) + "x" + std::to_string(h); };
    // The first size is promised for phase 0 alone, so it is tried with that phase; the loop's
    // size below is tried without --phase or --frames.
    const auto phase = Run({"--size", size(width, height), "--phase", "0", "--format", "indices", "-o", "/dev/null"});
    EXPECT_EQ(phase.status, 0) << phase.err;
    const auto loop = Run({"--size", size(loop_width, loop_height), "--format", "indices", "-o", "/dev/null"});
    EXPECT_EQ(loop.status, 0) << loop.err;
}

// Pictures a few pixels across, through libswscale's YUV: it writes whole
// SIMD words past a narrow row's end, which once overran the picture's
// block (the 7x5 frame fitted to 3x3, padded to 4x4, aborted every time).
TEST_F(Sharing, TheSmallestYuvPicturesAreWhole)
{
    // MP4 needs even sides, so 3x3 is padded to 4x4, 1x1 to 2x2 and 3x1 to 4x2, while WebM keeps
    // odd sides as they are. The MP4 cases without --fit say --scale 1 because the default would
    // double each frame pixel.
    const struct {
        std::vector<std::string> layout;
        const char* file;
        const char* size;
    } cases[] = {
        {{"--size", "7x5", "--fit", "3x3"}, "a.mp4", "width=4\nheight=4\n"},
        {{"--size", "1x1", "--scale", "1"}, "b.mp4", "width=2\nheight=2\n"},
        {{"--size", "3x1", "--scale", "1"}, "c.mp4", "width=4\nheight=2\n"},
        {{"--size", "1x1"}, "d.webm", "width=1\nheight=1\n"},
        {{"--size", "7x5", "--fit", "3x3"}, "e.webm", "width=3\nheight=3\n"},
        {{"--size", "5x2", "--fill", "17x3"}, "f.webm", "width=17\nheight=3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto args = c.layout;
        args.insert(args.end(), {"--frames", "1-3", "--jobs", "2", "-o", File(c.file).string()});
        const auto outcome = Run(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string probed = Probe(File(c.file));
        // Width and height are matched as one piece, which relies on ffprobe printing them on
        // adjacent lines in that order.
        EXPECT_NE(probed.find(c.size), std::string::npos) << probed;
        EXPECT_NE(probed.find("nb_read_frames=3\n"), std::string::npos) << probed;
    }
}

// Each lossy format takes the ends of the range its help gives; mp4's 0 is
// lossless H.264, still 4:2:0: the decoded samples are libswscale's own
// conversion of the exact frames, within its rounding (crf 1 is off by 4).
TEST_F(Sharing, EveryQualityInTheHelpsRangeIsTaken)
{
    for (const FrameFormat format : {FrameFormat::Mp4, FrameFormat::Webm}) {
        // The range is dereferenced unchecked, so a format may join this list only if it has a
        // quality range.
        const auto& range = *FormatOf(format).quality;
        // For mp4 this covers 0, 1, the default and 51. The value one above the lowest is also
        // needed after the loop, as the lossy file to compare with the lossless one.
        for (const int crf : {range.lowest, range.lowest + 1, range.standard, range.highest}) {
            // Builds names such as q0.mp4 and q1.mp4, which the checks after the loop open by
            // those exact names.
            std::string name = std::to_string(crf);
            name.insert(0, 1, 'q');
            name += '.';
            name += FormatOf(format).name;
            SCOPED_TRACE(name);
            const auto outcome =
                Run({"--size", "30x20", "--frames", "1-5", "--crf", std::to_string(crf), "-o", File(name).string()});
            ASSERT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_NE(Probe(File(name)).find("nb_read_frames=5\n"), std::string::npos) << Probe(File(name));
        }
    }
    // H.264 has lossless coding only in its High 4:4:4 Predictive profile, so that name appears
    // even though the samples are 4:2:0.
    EXPECT_NE(Output("ffprobe -v error -show_entries stream=profile,pix_fmt " + Quote(File("q0.mp4")))
                  .find("profile=High 4:4:4 Predictive\npix_fmt=yuv420p\n"),
              std::string::npos);
    // The MP4s went out with each frame pixel as 2x2 by default, so the exact copy asks for
    // --scale 2 to have the same 60x40 picture.
    const auto exact = Run({"--size", "30x20", "--frames", "1-5", "--scale", "2", "-o", File("q.apng").string()});
    ASSERT_EQ(exact.status, 0) << exact.err;
    // Each 60x40 frame becomes 2400 luma and 2 * 600 chroma bytes, 18000 for the five. The scaler
    // flags belong to the comparison: other ones would round or average the chroma differently and
    // could exceed the tolerance of 1.
    const std::string converted = Output("ffmpeg -v error -i " + Quote(File("q.apng")) +
                                         " -vf scale=flags=area+accurate_rnd+full_chroma_inp,format=yuv420p "
                                         "-f rawvideo -");
    // Gives the largest difference of any one sample, luma or chroma, over all five frames, so a
    // single wrong sample shows where an average would hide it.
    const auto furthest = [&](const char* file) {
        const std::string decoded =
            Output("ffmpeg -v error -i " + Quote(File(file)) + " -f rawvideo -pix_fmt yuv420p -");
        EXPECT_EQ(decoded.size(), converted.size());
        int most = 0;
        // A size mismatch is reported above without ending the lambda, so the loop stops at the
        // shorter string to stay within both.
        for (std::size_t i = 0; i < std::min(decoded.size(), converted.size()); ++i)
            most = std::max(
                most, std::abs(static_cast<unsigned char>(decoded[i]) - static_cast<unsigned char>(converted[i])));
        return most;
    };
    EXPECT_LE(furthest("q0.mp4"), 1) << "lossless";
    EXPECT_GT(furthest("q1.mp4"), 1) << "the measure tells lossless from lossy";
}

} // namespace
