// Files for the places people post the loop, checked as a site would:
// read back by ffprobe for their size, picture, rate, length and the order
// of their boxes, and decoded by ffmpeg for their quality against the
// exact frames. --screen's frames, --max-size's search and their refusals.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "FfmpegTools.h"
#include "RenderToolFixture.h"

namespace {

using ffmpeg_tools::Output;
using ffmpeg_tools::Quote;

std::string Probe(const fs::path& file)
{
    return Output(
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_name,profile,pix_fmt,width,height,r_frame_rate,nb_read_frames:format=duration,size "
        "-of default=noprint_wrappers=1 " +
        Quote(file));
}

// The boxes at the top of an MP4, in order, as ffprobe reads them.
std::string TopBoxes(const fs::path& file)
{
    const std::string trace = Output("ffprobe -v trace " + Quote(file) + " 2>&1");
    std::string boxes;
    for (std::size_t at = 0; (at = trace.find("type:'", at)) != std::string::npos; at += 6)
        if (trace.compare(at + 11, 15, " parent:'root' ") == 0) boxes += trace.substr(at + 6, 4) + " ";
    return boxes;
}

// ffmpeg's RGB PSNR of a video against the exact frames, each laid out as
// the video lays it: `scale` times, each pixel a square.
double MeasuredPsnr(const fs::path& video, const fs::path& frames, int width, int height, int scale, int fps)
{
    const std::string laid_out =
        ",scale=" + std::to_string(width * scale) + ":" + std::to_string(height * scale) + ":flags=neighbor";
    const std::string psnr =
        Output("ffmpeg -hide_banner -i " + Quote(video) + " -f image2pipe -c:v ppm -framerate " + std::to_string(fps) +
               " -i " + Quote(frames) + " -lavfi '[0:v]format=rgb24[a];[1:v]format=rgb24" + laid_out +
               "[b];[a][b]psnr' -f null - 2>&1");
    const auto average = psnr.find("average:");
    return average == std::string::npos ? -1 : std::strtod(psnr.c_str() + average + 8, nullptr);
}

// The figure after `before` in what the tool said, as "27.68 dB".
double SaidNumber(const std::string& said, const std::string& before, const std::string& after)
{
    const auto end = said.find(after);
    if (end == std::string::npos) return -1;
    const auto start = said.rfind(before, end);
    return start == std::string::npos ? -1 : std::strtod(said.c_str() + start + before.size(), nullptr);
}

class Places : public RenderTool {};

// Each place's file of the whole loop: under its limit by no more than a
// few per cent where the quality was searched, its picture, rate and length,
// the index before the frames, and the PSNR the tool says, as ffmpeg finds it.
TEST_F(Places, EachPlacesFileIsWhatTheSiteTakes)
{
    const struct {
        const char* place;
        std::int64_t most_bytes;
        bool searched; // the format's own quality is too large for it
        int frame_width, frame_height, scale;
        double floor_db;
    } cases[] = {
        // The loop's frames are all fine detail: 10 MiB holds them poorly.
        {"discord", 10LL << 20, true, 601, 400, 2, 14.5},
        {"x", 512'000'000, false, 601, 400, 2, 28.5},
        // 25 Mbit/s for 14.46 s
        {"reels", 45'187'500, true, 540, 960, 2, 17.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const fs::path video = File(std::string(c.place) + ".mp4");
        const auto outcome = Run({"--for", c.place, "-o", video.string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const auto size = static_cast<std::int64_t>(fs::file_size(video));
        EXPECT_LE(size, c.most_bytes);
        if (c.searched) {
            EXPECT_GE(size, c.most_bytes * 95 / 100) << "within a few per cent";
        }
        EXPECT_NE(outcome.err.find(std::to_string(size) + " bytes), within"), std::string::npos) << outcome.err;

        const int width = c.frame_width * c.scale, height = c.frame_height * c.scale;
        const std::string probed = Probe(video);
        for (const std::string& line :
             {std::string("codec_name=h264"), std::string("profile=High"), std::string("pix_fmt=yuv420p"),
              "width=" + std::to_string(width), "height=" + std::to_string(height), std::string("r_frame_rate=50/1"),
              std::string("nb_read_frames=723"), std::string("duration=14.460000"), "size=" + std::to_string(size)})
            EXPECT_NE(probed.find(line + "\n"), std::string::npos) << line << " in " << probed;
        const std::string boxes = TopBoxes(video);
        EXPECT_EQ(boxes.rfind("ftyp moov ", 0), 0u) << "the index first: " << boxes;
        EXPECT_NE(boxes.find("mdat"), std::string::npos) << boxes;

        const fs::path frames = File("frames.ppm");
        ASSERT_EQ(
            Run({"--size", std::to_string(c.frame_width) + "x" + std::to_string(c.frame_height), "-o", frames.string()})
                .status,
            0);
        const double measured = MeasuredPsnr(video, frames, c.frame_width, c.frame_height, c.scale, 50);
        const double said = SaidNumber(outcome.err, "; ", " dB RGB PSNR against the exact frames");
        EXPECT_GE(measured, c.floor_db);
        EXPECT_NEAR(said, measured, 0.01) << outcome.err;
        fs::remove(frames);
        fs::remove(video);
    }
}

// A GIF cannot lose quality to fit, and the loop's is far over X's 15 MB:
// refused with the size it would be, and a file that was there kept.
TEST_F(Places, APlaceNoLayoutFitsIsRefusedAndLosesNothing)
{
    const fs::path gif = File("loop.gif");
    {
        std::ofstream(gif) << "mine";
    }
    const auto outcome = Run({"--for", "x-gif", "-o", gif.string()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_NE(outcome.err.find("a GIF of 601x400 at 50 fps is "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("over X's 15 MB"), std::string::npos) << outcome.err;
    EXPECT_EQ(Slurp(gif), "mine");
}

TEST_F(Places, ThePlacesOptionsAreCheckedFirst)
{
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--for", "myspace"}, "--for is discord, x, x-gif or reels, not \"myspace\""},
        {{"--for", "discord", "--size", "8x4"}, "--for discord chooses the picture and its quality itself, so --size"},
        {{"--for", "discord", "--crf", "20"}, "--for discord chooses the picture and its quality itself, so --crf"},
        {{"--for", "reels", "--scale", "2"}, "--for reels chooses the picture and its quality itself, so --scale"},
        {{"--for", "x", "--fps", "1"}, "X takes videos of at most 140 s, and 723 frames at 1 fps last 723.0 s"},
        {{"--max-size", "10MiB", "--format", "gif"}, "--max-size goes with mp4 or webm, the lossy formats, not gif"},
        {{"--max-size", "10XB"}, "--max-size takes a size such as 10MiB, 15MB or 8000000, not \"10XB\""},
        {{"--max-size", "0"}, "--max-size takes a size"},
        {{"--max-size", ".5M"}, "--max-size takes a size"},
        {{"--screen", "1921x1081", "--format", "mp4"},
         "--screen 1921x1081: no whole scale of 2 and more of frames the wave tables hold makes it; the nearest "
         "screen one does is 1920x1080"},
        {{"--screen", "1920x1080", "--size", "8x4"}, "give one of --size and --screen, not both"},
        {{"--screen", "1920x1080", "--fit", "8x4"}, "--screen lays out the picture itself, so --fit goes without it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        auto args = c.args;
        args.push_back("-o");
        args.push_back(File("out").string());
        const auto outcome = Run(args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err.rfind(std::string("tarnwave-render: ") + c.says, 0), 0u) << outcome.err;
        EXPECT_FALSE(fs::exists(File("out")));
    }
    const auto gif_named = Run({"--for", "discord", "-o", File("out.gif").string()});
    EXPECT_EQ(gif_named.status, 2);
    EXPECT_NE(gif_named.err.find("--format mp4 cannot go out as a \".gif\" file"), std::string::npos) << gif_named.err;
}

// --max-size on a small loop: the crf searched to land just under, for
// either lossy video; where even the worst quality is too large, no file.
TEST_F(Places, MaxSizeLandsJustUnder)
{
    const struct {
        const char* file;
        const char* limit;
        std::int64_t bytes;
        double within; // the share of the limit it reaches at least
    } cases[] = {
        {"small.mp4", "1MB", 1'000'000, 0.95},
        {"small.webm", "2MiB", 2LL << 20, 0.80}, // libvpx takes whole crfs only
        {"tiny.mp4", "600k", 600'000, 0.95},
    };
    // Its tries in a scratch folder of their own, gone once it is done.
    const fs::path scratch = File("tmp");
    fs::create_directory(scratch);
    const std::string in_scratch = "TMPDIR=" + Quote(scratch) + " ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto outcome = Run({"--size", "120x80", "--max-size", c.limit, "-o", File(c.file).string()}, in_scratch);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const auto size = static_cast<std::int64_t>(fs::file_size(File(c.file)));
        EXPECT_LE(size, c.bytes);
        EXPECT_GE(static_cast<double>(size), c.within * static_cast<double>(c.bytes)) << outcome.err;
        EXPECT_NE(outcome.err.find("dB RGB PSNR against the exact frames\n"), std::string::npos) << outcome.err;
        EXPECT_TRUE(fs::is_empty(scratch));
    }
    {
        std::ofstream(File("kept.mp4")) << "mine";
    }
    const auto impossible = Run({"--size", "120x80", "--max-size", "1k", "-o", File("kept.mp4").string()}, in_scratch);
    EXPECT_EQ(impossible.status, 1);
    EXPECT_NE(impossible.err.find("even at crf 51, over 1k"), std::string::npos) << impossible.err;
    EXPECT_EQ(Slurp(File("kept.mp4")), "mine");
    EXPECT_TRUE(fs::is_empty(scratch));
}

// A screen's own shape at the smallest whole scale the tables allow, an
// even one for H.264: every pixel of it a frame pixel, no bars.
TEST_F(Places, ScreenFramesFillTheScreen)
{
    const struct {
        const char* screen;
        const char* file;
        int width, height, scale;
    } cases[] = {
        {"1920x1080", "wall.png", 960, 540, 2},  {"1920x1080", "wall.mp4", 960, 540, 2},
        {"3840x2160", "wall.mp4", 960, 540, 4},  {"2560x1440", "wall.mp4", 640, 360, 4},
        {"1080x1920", "phone.mp4", 540, 960, 2}, {"1366x768", "laptop.png", 683, 384, 2},
        {"1200x900", "old.png", 600, 450, 2},    {"3000x1500", "odd.png", 1000, 500, 3},
        {"3000x1500", "even.mp4", 750, 375, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.file);
        const auto outcome = Run({"--screen", c.screen, "--phase", "7", "-o", File(c.file).string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const std::string square = std::to_string(c.scale) + "x" + std::to_string(c.scale);
        std::string said = "tarnwave-render: frames of ";
        said.append(size).append(", each pixel ").append(square).append(", fill ").append(c.screen).append("\n");
        EXPECT_EQ(outcome.err, said);
        const std::string probed = Probe(File(c.file));
        EXPECT_NE(probed.find("width=" + std::to_string(c.width * c.scale) +
                              "\nheight=" + std::to_string(c.height * c.scale) + "\n"),
                  std::string::npos)
            << probed;
    }
    // The PNG's pixels: the frame of that size, each pixel a 2 x 2 square.
    const std::string decoded =
        Output("ffmpeg -v error -i " + Quote(File("laptop.png")) + " -f rawvideo -pix_fmt pal8 - | head -c 1049088");
    const std::string frame = EngineFrame(7, 683, 384);
    ASSERT_EQ(decoded.size(), 1366u * 768u);
    bool exact = true;
    for (int y = 0; y < 768 && exact; ++y)
        for (int x = 0; x < 1366 && exact; ++x) exact = decoded[y * 1366 + x] == frame[(y / 2) * 683 + x / 2];
    EXPECT_TRUE(exact);
}

// An MP4 file has its index first, for the web; to a pipe it still goes
// out in fragments, which play as they come.
TEST_F(Places, Mp4FilesHaveTheirIndexFirst)
{
    const auto file = Run({"--size", "60x40", "--frames", "1-30", "-o", File("f.mp4").string()});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(TopBoxes(File("f.mp4")).rfind("ftyp moov ", 0), 0u) << TopBoxes(File("f.mp4"));
    // The fixture sends standard output to a file: through cat, a pipe.
    const int raw =
        std::system(("'" TARNWAVE_RENDER "' --size 60x40 --frames 1-30 --format mp4 -o - 2>/dev/null | cat >" +
                     Quote(File("p.mp4")))
                        .c_str());
    ASSERT_EQ(raw, 0);
    const std::string boxes = TopBoxes(File("p.mp4"));
    EXPECT_EQ(boxes.rfind("ftyp moov moof ", 0), 0u) << boxes;
    EXPECT_NE(Probe(File("p.mp4")).find("nb_read_frames=30\n"), std::string::npos);

    // Within a size, the tries are files, and the one kept goes down the
    // pipe whole, index first.
    ASSERT_EQ(std::system(("'" TARNWAVE_RENDER "' --size 60x40 --frames 1-30 --format mp4 --max-size 100k -o - "
                           "2>/dev/null | cat >" +
                           Quote(File("within.mp4")))
                              .c_str()),
              0);
    EXPECT_EQ(TopBoxes(File("within.mp4")).rfind("ftyp moov ", 0), 0u) << TopBoxes(File("within.mp4"));
    EXPECT_LE(fs::file_size(File("within.mp4")), 100'000u);
}

} // namespace
