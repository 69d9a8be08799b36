// Every format at the smallest sizes and at the largest it takes: each is
// written whole and reads back at its size, or refused before the render.
// Small pictures are where encoders' row padding and SIMD overruns show,
// under the sanitizers most of all.
#include <webp/demux.h>
#include <webp/encode.h> // WEBP_MAX_DIMENSION

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "FfmpegTools.h"
#include "RenderToolFixture.h"

namespace {

class RenderSizes : public RenderTool {};

struct Read {
    int width = 0, height = 0, frames = 0;
};

bool operator==(const Read& a, const Read& b)
{
    return a.width == b.width && a.height == b.height && a.frames == b.frames;
}

std::ostream& operator<<(std::ostream& out, const Read& read)
{
    return out << read.width << "x" << read.height << ", " << read.frames << " frames";
}

Read Probed(const std::string& input)
{
    const std::string probed = Output(
        "ffprobe -v error -count_frames -show_entries "
        "stream=width,height,nb_read_frames -of default=noprint_wrappers=1 " +
        input);
    Read read;
    std::sscanf(probed.c_str(), "width=%d height=%d nb_read_frames=%d", &read.width, &read.height, &read.frames);
    return read;
}

// PPM images one after another, each of its own header.
Read PpmRead(const std::string& bytes)
{
    Read read;
    for (std::size_t at = 0; at < bytes.size();) {
        int width = 0, height = 0, used = 0;
        if (std::sscanf(bytes.c_str() + at, "P6\n%d %d\n255\n%n", &width, &height, &used) != 2 || used == 0) break;
        read = {width, height, read.frames + 1};
        at += static_cast<std::size_t>(used) + 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        if (at > bytes.size()) return {};
    }
    return read;
}

Read WebpRead(const std::string& bytes)
{
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux) return {};
    const Read read{static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH)),
                    static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)),
                    static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT))};
    WebPDemuxDelete(demux);
    return read;
}

struct Case {
    const char* format;           // -o's extension
    std::vector<std::string> how; // options beyond the size
    int block = 1;                // each frame pixel goes out as block x block
    int least = 1;                // the least side it holds
    bool every_size = true;       // all 64 sizes, else the edges and the diagonal
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.format;
    for (const auto& arg : c.how) *out << " " << arg;
}

const Case Cases[] = {
    {"raw", {}},
    {"ppm", {}},
    {"png", {}},
    {"gif", {}},
    {"webp", {}},
    {"apng", {}, 1, 1, false},
    {"mp4", {}, 2, 1, false},
    {"mp4", {"--scale", "1"}, 1, 1, false},
    {"webm", {}, 1, 1, false},
    {"mkv", {}, 1, 2, false},
};

class FormatSizes : public RenderSizes {
protected:
    // Renders two frames to `name` and reads back what it holds.
    Read Written(const std::string& format, const std::vector<std::string>& args, Outcome& outcome) const
    {
        const std::string name = format == "png" ? File("o-%d.png").string() : File("o." + format).string();
        auto all = args;
        all.insert(all.end(), {"--jobs", "2", "-o", name});
        outcome = Run(all);
        if (outcome.status != 0) return {};
        if (format == "raw") return {0, 0, static_cast<int>(Slurp(File("o.raw")).size())};
        if (format == "ppm") return PpmRead(Slurp(File("o.ppm")));
        if (format == "webp") return WebpRead(Slurp(File("o.webp")));
        if (format == "png") return Probed("-f image2 -start_number 1 -i " + Quote(File("o-%d.png")));
        return Probed(Quote(File("o." + format)));
    }

    // Only the captured stdout and stderr are left.
    std::size_t FilesLeft() const
    {
        std::size_t left = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++left;
        return left - 2;
    }

    void Clear() const
    {
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename() != "stdout" && entry.path().filename() != "stderr") fs::remove(entry.path());
    }
};

void ExpectRefused(const Outcome& outcome, std::size_t left)
{
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("tarnwave-render: ", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_EQ(left, 0u) << "no file";
}

class EachFormat : public FormatSizes, public testing::WithParamInterface<Case> {};

TEST_P(EachFormat, FromOneByOne)
{
    {
        const Case& c = GetParam();
        for (int width = 1; width <= 8; ++width)
            for (int height = 1; height <= 8; ++height) {
                const bool edge = width == 1 || height == 1 || width == 8 || height == 8 || width == height;
                if (!c.every_size && !edge) continue;
                const std::string size = std::to_string(width) + "x" + std::to_string(height);
                SCOPED_TRACE(std::string(c.format) + " " + size + (c.how.empty() ? "" : " " + c.how[0]));
                auto args = c.how;
                args.insert(args.end(), {"--size", size, "--frames", "1-2"});
                Outcome outcome;
                const Read read = Written(c.format, args, outcome);
                if (width < c.least || height < c.least) {
                    ExpectRefused(outcome, FilesLeft());
                    continue;
                }
                ASSERT_EQ(outcome.status, 0) << outcome.err;
                // H.264 in 4:2:0 takes even sides: an odd one gains a black row.
                const bool even = std::string(c.format) == "mp4";
                const auto side = [&](int frame) {
                    const int out = frame * c.block;
                    return even ? out + out % 2 : out;
                };
                const Read expected = std::string(c.format) == "raw" ? Read{0, 0, 2 * width * height}
                                                                     : Read{side(width), side(height), 2};
                EXPECT_EQ(read, expected);
                Clear();
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Small, EachFormat, testing::ValuesIn(Cases), [](const testing::TestParamInfo<Case>& row) {
    return std::string(row.param.format) + (row.param.how.empty() ? "" : "_scale_1");
});

// The widest and tallest each takes, as thin pictures a frame enlarges to,
// and one past it refused before the render. FFV1 keeps a picture 2 across
// exact only in one slice, which it takes for a short one alone.
TEST_F(FormatSizes, EveryFormatAtItsLargest)
{
    const struct {
        const char* format;
        int largest, across = 2;
    } cases[] = {
        {"raw", 32767},  {"ppm", 32767}, {"png", 32767},  {"gif", 32767},    {"webp", WEBP_MAX_DIMENSION},
        {"apng", 32767}, {"mp4", 16384}, {"webm", 16384}, {"mkv", 32767, 3}, {"mkv", 256, 2},
    };
    for (const auto& c : cases) {
        for (const bool wide : {true, false}) {
            for (const int side : {c.largest, c.largest + 1}) {
                const std::string across = std::to_string(c.across);
                const std::string thin =
                    wide ? std::to_string(side) + "x" + across : across + "x" + std::to_string(side);
                SCOPED_TRACE(std::string(c.format) + " " + thin);
                Outcome outcome;
                const Read read = Written(c.format, {"--size", "2x2", "--frames", "1-2", "--fill", thin}, outcome);
                if (side > c.largest) {
                    ExpectRefused(outcome, FilesLeft());
                    continue;
                }
                ASSERT_EQ(outcome.status, 0) << outcome.err;
                const Read expected = std::string(c.format) == "raw" ? Read{0, 0, 2 * c.across * side}
                                      : wide                         ? Read{side, c.across, 2}
                                                                     : Read{c.across, side, 2};
                EXPECT_EQ(read, expected);
                Clear();
            }
        }
    }
}

} // namespace
