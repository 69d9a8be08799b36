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
#include <optional>

#include "FfmpegTools.h"
#include "Placement.h"
#include "RenderToolFixture.h"

namespace {

constexpr int Loop = PhaseCount;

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

// An animated WebP through libwebp's own decoder: its frames as RGB, one
// after another, and when each ends.
struct Webp {
    WebPAnimInfo info{};
    std::vector<int> timestamps;
    std::string rgb;
};

std::optional<Webp> DecodedWebp(const fs::path& file)
{
    const std::string webp = Slurp(file);
    WebPData data{reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return std::nullopt;
    options.color_mode = MODE_RGBA;
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                         WebPAnimDecoderDelete);
    Webp decoded;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &decoded.info)) return std::nullopt;
    const auto pixels = static_cast<std::size_t>(decoded.info.canvas_width) * decoded.info.canvas_height;
    int timestamp = 0;
    for (std::uint8_t* rgba = nullptr; WebPAnimDecoderGetNext(decoder.get(), &rgba, &timestamp);) {
        decoded.timestamps.push_back(timestamp);
        for (std::size_t i = 0; i < pixels; ++i) decoded.rgb.append(reinterpret_cast<const char*>(rgba + 4 * i), 3);
    }
    return decoded;
}

// The peak signal to noise ratio of one picture against another of the same size, in dB.
double Psnr(const std::string& shown, const std::string& meant)
{
    double squares = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const double error = static_cast<unsigned char>(shown[i]) - static_cast<unsigned char>(meant[i]);
        squares += error * error;
    }
    return squares == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * static_cast<double>(shown.size()) / squares);
}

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
    const auto webp = DecodedWebp(File("loop.webp"));
    ASSERT_TRUE(webp);
    EXPECT_EQ(webp->info.frame_count, 723u);
    EXPECT_EQ(webp->info.loop_count, 0u) << "0 is forever";
    EXPECT_EQ(webp->info.canvas_width, static_cast<std::uint32_t>(W));
    for (std::size_t frame = 0; frame < webp->timestamps.size(); ++frame) {
        EXPECT_EQ(webp->timestamps[frame], static_cast<int>(frame + 1) * 40) << "1/25 s a frame";
    }
    EXPECT_TRUE(webp->rgb == expected) << "every pixel its colour";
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
// come out byte for byte the same, and each run's frames are the loop's
// (the WebM's within its quality): the WebM's and the APNG's frames are
// encoded in runs, here with a last run cut short, across the loop's end.
TEST_F(Sharing, EveryCoreMakesTheSameFile)
{
    constexpr int W = 64, H = 40, First = 700, Last = 800;
    const std::string expected = LoopRgb(W, H, First, Last);
    std::string indices;
    for (int frame = First; frame <= Last; ++frame) indices += EngineFrame(frame % Loop, W, H);
    // Each format's frames as RGB, read back by a decoder other than the
    // renderer's own; the raw indices as they are.
    const auto frames_of = [&](const std::string& format, const fs::path& folder) -> std::string {
        const std::string out = Quote(folder / "out");
        if (format == "indices") return Slurp(folder / "out");
        if (format == "webp") return DecodedWebp(folder / "out").value_or(Webp{}).rgb;
        if (format == "ppm") return FfmpegRgb("-f image2pipe -c:v ppm -i " + out);
        if (format == "png") return FfmpegRgb("-start_number 700 -i " + Quote(folder / "f%03d.png"));
        const std::string demuxer = format == "mkv" || format == "webm" ? "matroska" : format;
        return FfmpegRgb("-f " + demuxer + " -i " + out);
    };
    for (const std::string format : {"indices", "ppm", "png", "gif", "webp", "apng", "mkv", "webm"}) {
        SCOPED_TRACE(format);
        std::string made[3];
        for (int i = 0; i < 3; ++i) {
            const std::string jobs = i == 0 ? "1" : i == 1 ? "3" : "7";
            SCOPED_TRACE("--jobs " + jobs);
            const fs::path folder = File(format + jobs);
            fs::create_directory(folder);
            const std::string output = format == "png" ? (folder / "f%03d.png").string() : (folder / "out").string();
            const auto outcome = Run({"--size", std::to_string(W) + "x" + std::to_string(H), "--frames",
                                      std::to_string(First) + "-" + std::to_string(Last), "--jobs", jobs, "--format",
                                      format, "-o", output});
            ASSERT_EQ(outcome.status, 0) << outcome.err;
            for (const auto& name : {"f700.png", "f750.png", "f800.png", "out"})
                if (fs::exists(folder / name)) made[i] += Slurp(folder / name);
            const std::string frames = frames_of(format, folder);
            const std::string& meant = format == "indices" ? indices : expected;
            ASSERT_EQ(frames.size(), meant.size()) << "101 frames";
            if (format == "webm") {
                EXPECT_GE(Psnr(frames, meant), 26.0) << "VP9 in 4:4:4, within its quality";
            } else {
                EXPECT_TRUE(frames == meant) << "every pixel its colour";
            }
        }
        EXPECT_FALSE(made[0].empty());
        EXPECT_TRUE(made[0] == made[1]) << "--jobs 3";
        EXPECT_TRUE(made[0] == made[2]) << "--jobs 7";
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

} // namespace
