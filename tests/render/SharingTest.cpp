// The loop as people share it: videos and animated images from
// tarnwave-render, decoded again by other programs (FFmpeg's ffmpeg and
// ffprobe, libwebp's decoder) and compared with the engine's frames.
#include <webp/demux.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>

#include "Formats.h"
#include "Placement.h"
#include "RenderToolFixture.h"

namespace {

constexpr int Loop = PhaseCount;

// What a command printed on its standard output.
std::string Output(const std::string& command)
{
    std::string out;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char block[1 << 16];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe.get())) > 0;) out.append(block, got);
    return out;
}

std::string Quote(const fs::path& path)
{
    std::string quoted(1, '\'');
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

// Frames first..last of a run as RGB, each pixel its palette colour.
std::string LoopRgb(int width, int height, int first, int last)
{
    static const Plasma plasma;
    std::string rgb;
    rgb.reserve(static_cast<std::size_t>(last - first + 1) * width * height * 3);
    for (int frame = first; frame <= last; ++frame)
        for (const char index : EngineFrame(frame % Loop, width, height)) {
            const RGBQUAD& c = plasma.Colours()[static_cast<unsigned char>(index)];
            rgb += static_cast<char>(c.rgbRed);
            rgb += static_cast<char>(c.rgbGreen);
            rgb += static_cast<char>(c.rgbBlue);
        }
    return rgb;
}

// ffprobe's view of a file's one stream: "key=value" lines.
std::string Probe(const fs::path& file)
{
    return Output(
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_name,pix_fmt,width,height,nb_read_frames:format=duration -of default=noprint_wrappers=1 " +
        Quote(file));
}

std::string Decoded(const fs::path& file)
{
    return Output("ffmpeg -v error -i " + Quote(file) + " -f rawvideo -pix_fmt rgb24 -");
}

// The big-endian 32-bit numbers of each chunk of one kind in a PNG file.
std::vector<std::string> Chunks(const std::string& png, const std::string& kind)
{
    std::vector<std::string> found;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i])); };
        const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        if (png.compare(at + 4, 4, kind) == 0) found.push_back(png.substr(at + 8, length));
        at += 12 + length;
    }
    return found;
}

std::uint32_t Number(const std::string& bytes, std::size_t at, int size = 4)
{
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

class Sharing : public RenderTool {};

// The exact formats give back every frame's colours, the loop's 723 frames
// at --fps, looping forever.
TEST_F(Sharing, ExactFormatsDecodeBackToTheLoopsFrames)
{
    constexpr int W = 61, H = 40;
    const std::string expected = LoopRgb(W, H, 1, Loop);
    const std::string size = std::to_string(W) + "x" + std::to_string(H);

    for (const char* name : {"loop.mkv", "loop.apng"}) {
        SCOPED_TRACE(name);
        const auto outcome = Run({"--size", size, "--frames", "1-723", "-o", File(name).string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        const std::string decoded = Decoded(File(name));
        ASSERT_EQ(decoded.size(), expected.size()) << "723 frames";
        EXPECT_TRUE(decoded == expected) << "every pixel its colour";
    }
    EXPECT_NE(Probe(File("loop.mkv")).find("duration=14.460000"), std::string::npos) << Probe(File("loop.mkv"));

    // APNG: plays forever, every frame 1/50 s, the last as long as the rest.
    const std::string apng = Slurp(File("loop.apng"));
    const auto control = Chunks(apng, "acTL");
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(Number(control[0], 0), 723u) << "frames";
    EXPECT_EQ(Number(control[0], 4), 0u) << "plays: 0 is forever";
    const auto frames = Chunks(apng, "fcTL");
    ASSERT_EQ(frames.size(), 723u);
    for (const auto& frame : frames) {
        ASSERT_EQ(Number(frame, 20, 2) * 50, Number(frame, 22, 2)) << "a delay of 1/50 s";
    }
    // Its frames are encoded in runs and joined: every chunk whole, the
    // frame chunks numbered 0, 1, 2 … through the file, and still-PNG image
    // data in the first frame only.
    std::uint32_t sequence = 0;
    int frames_begun = 0;
    for (std::size_t at = 8; at < apng.size();) {
        ASSERT_LE(at + 12, apng.size());
        const std::uint32_t length = Number(apng, at);
        const std::string kind = apng.substr(at + 4, 4);
        ASSERT_LE(at + 12 + length, apng.size()) << kind;
        const auto* bytes = reinterpret_cast<const Bytef*>(apng.data() + at + 4);
        ASSERT_EQ(crc32(0, bytes, 4 + length), Number(apng, at + 8 + length)) << kind << " at " << at;
        if (kind == "fcTL" || kind == "fdAT") {
            ASSERT_EQ(Number(apng, at + 8), sequence++) << kind << " at " << at;
        }
        if (kind == "fcTL") ++frames_begun;
        if (kind == "IDAT") {
            ASSERT_EQ(frames_begun, 1) << "at " << at;
        }
        at += 12 + length;
    }

    // WebP, through libwebp's own decoder.
    const auto outcome = Run({"--size", size, "--frames", "1-723", "--fps", "25", "-o", File("loop.webp").string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string webp = Slurp(File("loop.webp"));
    WebPData data{reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size()};
    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_RGBA;
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                         WebPAnimDecoderDelete);
    ASSERT_TRUE(decoder);
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder.get(), &info));
    EXPECT_EQ(info.frame_count, 723u);
    EXPECT_EQ(info.loop_count, 0u) << "0 is forever";
    EXPECT_EQ(info.canvas_width, static_cast<std::uint32_t>(W));
    std::string rgb;
    int timestamp = 0, frame = 0;
    for (std::uint8_t* rgba = nullptr; WebPAnimDecoderGetNext(decoder.get(), &rgba, &timestamp);) {
        ++frame;
        EXPECT_EQ(timestamp, frame * 40) << "1/25 s a frame";
        for (int i = 0; i < W * H; ++i) rgb.append(reinterpret_cast<const char*>(rgba + 4 * i), 3);
    }
    EXPECT_TRUE(rgb == expected) << "every pixel its colour";
}

// The lossy videos: their codec and layout, every frame at its time, and
// the picture within a floor of PSNR against the frames. H.264 in 4:2:0
// keeps one colour a 2 x 2 block: at the frame's own size it cannot follow
// the plasma's sharp colour edges, so by default each frame pixel goes out
// as 2 x 2, and says so. VP9 in 4:4:4 keeps every pixel's colour.
TEST_F(Sharing, VideosHoldTheLoopWithinTheirQuality)
{
    const struct {
        const char* file;
        std::vector<std::string> layout;
        const char* codec;
        const char* pixels;
        int scale;
        double floor_db;
        std::string says;
    } cases[] = {
        {"loop.mp4",
         {},
         "h264",
         "yuv420p",
         2,
         28.0,
         "tarnwave-render: H.264 in 4:2:0 keeps one colour a 2x2 block, so each frame pixel goes out as 2x2: "
         "480x320 (--scale 1 for 240x160)\n"},
        {"one.mp4", {"--scale", "1"}, "h264", "yuv420p", 1, 15.5, ""},
        {"loop.webm", {}, "vp9", "yuv444p", 1, 26.0, ""},
    };
    const auto reference = Run({"--size", "240x160", "--frames", "1-723", "-o", File("loop.ppm").string()});
    ASSERT_EQ(reference.status, 0) << reference.err;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args{"--size", "240x160", "--frames", "1-723", "-o", File(c.file).string()};
        args.insert(args.end(), c.layout.begin(), c.layout.end());
        const auto outcome = Run(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, c.says);
        const std::string probed = Probe(File(c.file));
        for (const std::string& line :
             {std::string("codec_name=") + c.codec, std::string("pix_fmt=") + c.pixels,
              "width=" + std::to_string(240 * c.scale), "height=" + std::to_string(160 * c.scale),
              std::string("nb_read_frames=723"), std::string("duration=14.460000")})
            EXPECT_NE(probed.find(line + "\n"), std::string::npos) << line << " in " << probed;
        // The frames as the video lays them out, each pixel a scale x scale square.
        const std::string as_laid_out = c.scale == 1 ? ""
                                                     : ",scale=" + std::to_string(240 * c.scale) + ":" +
                                                           std::to_string(160 * c.scale) + ":flags=neighbor";
        const std::string psnr =
            Output("ffmpeg -hide_banner -i " + Quote(File(c.file)) + " -f image2pipe -c:v ppm -framerate 50 -i " +
                   Quote(File("loop.ppm")) + " -lavfi '[0:v]format=rgb24[a];[1:v]format=rgb24" + as_laid_out +
                   "[b];[a][b]psnr' -f null - 2>&1");
        const auto average = psnr.find("average:");
        ASSERT_NE(average, std::string::npos) << psnr;
        EXPECT_GE(std::strtod(psnr.c_str() + average + 8, nullptr), c.floor_db);
    }

    // An odd size goes out padded, black, and says so.
    const auto odd = Run({"--size", "61x41", "--frames", "1-3", "--scale", "1", "-o", File("odd.mp4").string()});
    ASSERT_EQ(odd.status, 0) << odd.err;
    EXPECT_EQ(odd.err,
              "tarnwave-render: H.264 in 4:2:0 needs even sides, so 61x41 goes out as 62x42 with a black "
              "column on the right and row below\n");
    EXPECT_NE(Probe(File("odd.mp4")).find("width=62\nheight=42\n"), std::string::npos);
    // Its luma, that is: the chroma of 4:2:0 is shared with the column beside it.
    const std::string luma =
        Output("ffmpeg -v error -i " + Quote(File("odd.mp4")) + " -frames:v 1 -f rawvideo -pix_fmt gray -");
    ASSERT_EQ(luma.size(), 62u * 42u);
    int brightest = 0;
    for (int y = 0; y < 42; ++y)
        brightest = std::max(brightest, static_cast<int>(static_cast<unsigned char>(luma[y * 62 + 61])));
    for (int x = 0; x < 62; ++x)
        brightest = std::max(brightest, static_cast<int>(static_cast<unsigned char>(luma[41 * 62 + x])));
    EXPECT_LE(brightest, 48) << "the padding is black, give or take the codec's ringing";
}

// However many frames are made at once, the exact formats and the WebM
// come out byte for byte the same: the WebM's and the APNG's frames are
// encoded in runs, here with a last run cut short.
TEST_F(Sharing, EveryCoreMakesTheSameFile)
{
    for (const std::string format : {"indices", "ppm", "png", "gif", "webp", "apng", "mkv", "webm"}) {
        SCOPED_TRACE(format);
        std::string made[3];
        for (int i = 0; i < 3; ++i) {
            const std::string jobs = i == 0 ? "1" : i == 1 ? "3" : "7";
            const fs::path folder = File(format + jobs);
            fs::create_directory(folder);
            const std::string output = format == "png" ? (folder / "f%03d.png").string() : (folder / "out").string();
            const auto outcome =
                Run({"--size", "64x40", "--frames", "700-800", "--jobs", jobs, "--format", format, "-o", output});
            ASSERT_EQ(outcome.status, 0) << outcome.err;
            for (const auto& name : {"f700.png", "f750.png", "f800.png", "out"})
                if (fs::exists(folder / name)) made[i] += Slurp(folder / name);
        }
        EXPECT_FALSE(made[0].empty());
        EXPECT_TRUE(made[0] == made[1]) << "--jobs 3";
        EXPECT_TRUE(made[0] == made[2]) << "--jobs 7";
    }
}

// --scale and --fit draw the frame as full screen does: each image pixel
// the frame pixel under its centre, black around.
TEST_F(Sharing, ScaleAndFitDrawAsFullScreenDoes)
{
    const struct {
        std::vector<std::string> how;
        int width, height;
    } cases[] = {
        {{"--scale", "3"}, 24, 12}, {{"--fit", "50x10"}, 50, 10}, {{"--fit", "13x7"}, 13, 7},
        {{"--fit", "5x5"}, 5, 5},   {{"--scale", "1"}, 8, 4},
    };
    const std::string frame = EngineFrame(1, 8, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how[0] + " " + c.how[1]);
        const auto outcome = Run({"--size", "8x4", "--phase", "1", c.how[0], c.how[1], "-o", File("out").string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const Placement at = c.how[0] == "--fit" ? Fit(8, 4, c.width, c.height) : Placement{0, 0, c.width, c.height};
        std::string expected(static_cast<std::size_t>(c.width * c.height), '\0');
        for (int y = 0; y < at.height; ++y)
            for (int x = 0; x < at.width; ++x)
                expected[static_cast<std::size_t>((at.y + y) * c.width + at.x + x)] = frame[static_cast<std::size_t>(
                    (2 * y + 1) * 4 / (2 * at.height) * 8 + (2 * x + 1) * 8 / (2 * at.width))];
        EXPECT_TRUE(Slurp(File("out")) == expected);
    }

    // So a video for a 1920x1080 screen works, although no such frame would:
    // for H.264, at the largest even scale (2: 1202x800), on whole 2 x 2
    // blocks (from 358, 140), black around it; --fill fills it at any scale.
    for (const char* fitting : {"--fit", "--fill"}) {
        SCOPED_TRACE(fitting);
        const auto video =
            Run({"--size", "601x400", "--frames", "1-5", fitting, "1920x1080", "-o", File("hd.mp4").string()});
        ASSERT_EQ(video.status, 0) << video.err;
        const std::string probed = Probe(File("hd.mp4"));
        EXPECT_NE(probed.find("width=1920\nheight=1080\n"), std::string::npos) << probed;
        EXPECT_NE(probed.find("nb_read_frames=5\n"), std::string::npos) << probed;
        const std::string luma =
            Output("ffmpeg -v error -i " + Quote(File("hd.mp4")) + " -frames:v 1 -f rawvideo -pix_fmt gray -");
        ASSERT_EQ(luma.size(), 1920u * 1080u);
        const auto brightest = [&](int x0, int y0, int width, int height) {
            int most = 0;
            for (int y = y0; y < y0 + height; ++y)
                for (int x = x0; x < x0 + width; ++x)
                    most = std::max(most, static_cast<int>(static_cast<unsigned char>(luma[y * 1920 + x])));
            return most;
        };
        const bool whole = std::string(fitting) == "--fit";
        const int left = whole ? 358 : 149, top = whole ? 140 : 0, width = whole ? 1202 : 1622;
        EXPECT_LE(brightest(0, 0, left - 4, 1080), 48) << "black to the left";
        EXPECT_LE(brightest(left + width + 4, 0, 1920 - left - width - 4, 1080), 48) << "black to the right";
        if (whole) {
            EXPECT_LE(brightest(0, 0, 1920, top - 4), 48) << "black above";
        }
        EXPECT_GT(brightest(left + 4, top + 4, width - 8, 8), 48) << "the picture where it goes";
    }
}

// The smallest pictures too: FFV1's sixteen slices need four rows and
// columns, and a smaller picture goes out in one, exact; FFV1 keeps none of
// one row or column exact, which is said before anything is made.
TEST_F(Sharing, TheSmallestMatroskaIsExactOrRefused)
{
    const auto rgb = [&](const std::string& input) {
        return Output("ffmpeg -v error " + input + " -f rawvideo -pix_fmt rgb24 -");
    };
    for (const std::string size : {"2x2", "3x2", "2x3", "3x3"}) {
        SCOPED_TRACE(size);
        const auto made = Run({"--size", size, "--frames", "1-3", "-o", File("tiny.mkv").string()});
        ASSERT_EQ(made.status, 0) << made.err;
        const auto exact = Run({"--size", size, "--frames", "1-3", "--format", "ppm", "-o", File("tiny.ppm").string()});
        ASSERT_EQ(exact.status, 0) << exact.err;
        EXPECT_TRUE(rgb("-i " + Quote(File("tiny.mkv"))) == rgb("-f image2pipe -c:v ppm -i " + Quote(File("tiny.ppm"))))
            << "not the frames";
    }
    for (const std::string size : {"1x1", "3x1", "1x7"}) {
        SCOPED_TRACE(size);
        const auto refused = Run({"--size", size, "--frames", "1-3", "-o", File("thin.mkv").string()});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err.rfind("tarnwave-render: MKV holds pictures of 2x2 and larger, not " + size, 0), 0u)
            << refused.err;
        EXPECT_FALSE(fs::exists(File("thin.mkv")));
    }
}

// Pictures a few pixels across, through libswscale's YUV: it writes whole
// SIMD words past a narrow row's end, which once overran the picture's
// block (the 7x5 frame fitted to 3x3, padded to 4x4, aborted every time).
TEST_F(Sharing, TheSmallestYuvPicturesAreWhole)
{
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
        const auto& range = *FormatOf(format).quality;
        for (const int crf : {range.lowest, range.lowest + 1, range.standard, range.highest}) {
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
    EXPECT_NE(Output("ffprobe -v error -show_entries stream=profile,pix_fmt " + Quote(File("q0.mp4")))
                  .find("profile=High 4:4:4 Predictive\npix_fmt=yuv420p\n"),
              std::string::npos);
    const auto exact = Run({"--size", "30x20", "--frames", "1-5", "--scale", "2", "-o", File("q.apng").string()});
    ASSERT_EQ(exact.status, 0) << exact.err;
    const std::string converted = Output("ffmpeg -v error -i " + Quote(File("q.apng")) +
                                         " -vf scale=flags=area+accurate_rnd+full_chroma_inp,format=yuv420p "
                                         "-f rawvideo -");
    const auto furthest = [&](const char* file) {
        const std::string decoded =
            Output("ffmpeg -v error -i " + Quote(File(file)) + " -f rawvideo -pix_fmt yuv420p -");
        EXPECT_EQ(decoded.size(), converted.size());
        int most = 0;
        for (std::size_t i = 0; i < std::min(decoded.size(), converted.size()); ++i)
            most = std::max(
                most, std::abs(static_cast<unsigned char>(decoded[i]) - static_cast<unsigned char>(converted[i])));
        return most;
    };
    EXPECT_LE(furthest("q0.mp4"), 1) << "lossless";
    EXPECT_GT(furthest("q1.mp4"), 1) << "the measure tells lossless from lossy";
}

// Every format to a pipe: what comes through is whole, with status 0 (the
// videos as they play without going back: MP4 in fragments, Matroska and
// WebM without their index), or, for APNG, which writes its frame count at
// its start once all are made, nothing with status 2 and a line that says
// why.
TEST_F(Sharing, APipeCarriesAWholeFileOrNone)
{
    const auto piped = [&](const std::string& format, const fs::path& into) {
        const std::string command =
            "bash -c \"set -o pipefail; '" TARNWAVE_RENDER "' --size 64x48 --frames 1-30 --format " + format +
            " -o - 2>'" + File("said").string() + "' | cat > '" + into.string() + "'\"";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    for (const std::string format : {"mp4", "webm", "mkv", "gif"}) {
        SCOPED_TRACE(format);
        const fs::path file = File("piped." + format);
        ASSERT_EQ(piped(format, file), 0) << Slurp(File("said"));
        EXPECT_NE(Probe(file).find("nb_read_frames=30\n"), std::string::npos) << Probe(file);
    }
    const fs::path apng = File("piped.apng");
    EXPECT_EQ(piped("apng", apng), 2);
    EXPECT_EQ(fs::file_size(apng), 0u) << "nothing made";
    EXPECT_EQ(Slurp(File("said")).rfind("tarnwave-render: an APNG writes its frame count at its start", 0), 0u)
        << Slurp(File("said"));
}

// What the tool cannot write is a usage error that says what it can, and
// nothing is written: raw indices never go out under a media extension.
TEST_F(Sharing, WhatCannotBeWrittenIsRefusedAndNamed)
{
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = {"--size", "8x4", "--frames", "1-2"};
        for (const auto& arg : c.args)
            args.push_back(arg.rfind("out.", 0) == 0 || arg.rfind("png/", 0) == 0 ? File(arg).string() : arg);
        const auto outcome = Run(args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err.rfind(std::string("tarnwave-render: ") + c.says, 0), 0u) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line";
        std::size_t left = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++left;
        EXPECT_EQ(left, 2u) << "only the captured stdout and stderr";
    }
}

// A size beyond the wave tables says the largest of its aspect that holds,
// and that size is right: it holds, and the next one up does not.
TEST_F(Sharing, TooLargeASizeSaysTheLargestThatHolds)
{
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
        ASSERT_EQ(std::sscanf(outcome.err.c_str() + at + advice.size(), "%dx%d%n", &width, &height, &read), 2);
        EXPECT_EQ(outcome.err.substr(at + advice.size() + static_cast<std::size_t>(read)),
                  ", so make one that size or smaller and enlarge it with --scale N or --fit WxH\n");
        const auto holds = Run({"--size", std::to_string(width) + "x" + std::to_string(height), "--frames", c.frames,
                                "--format", "indices", "-o", "/dev/null"});
        EXPECT_EQ(holds.status, 0) << holds.err;
        // One step larger along the aspect's longer side.
        int w = 0, h = 0;
        std::sscanf(c.size, "%dx%d", &w, &h);
        const bool wide = w >= h;
        const int longer = (wide ? width : height) + 1;
        const int shorter =
            static_cast<int>(std::lround(static_cast<double>(longer) * (wide ? h : w) / (wide ? w : h)));
        const auto beyond =
            Run({"--size", std::to_string(wide ? longer : shorter) + "x" + std::to_string(wide ? shorter : longer),
                 "--frames", c.frames, "--format", "indices", "-o", "/dev/null"});
        EXPECT_EQ(beyond.status, 1) << "one step up leaves the tables";
    }
}

} // namespace
