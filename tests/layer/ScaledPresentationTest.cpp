// A window context given a logical size shows the 601 × 400 frame scaled
// to whatever device it draws on: the largest fit with the aspect ratio
// kept, centred, black around it, each device pixel the frame pixel under
// its centre. The device here is plain memory, of any size.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Gdi.h"
#include "MemoryTarget.h"
#include "Plasma.h"
#include "Presentation.h"
#include "RowExpansion.h"
#include "TestHost.h"

namespace {

constexpr std::uint32_t Untouched = 0x00ABCDEF;

// Device pixels in memory, top row first, handed out as a window's.
// With red_first, in a canvas's order: red, green, blue, opaque.
class MemoryDevice final : public gdi::WindowTarget {
public:
    MemoryDevice(int width, int height, bool red_first = false, bool opaque = false)
        : width_(width), height_(height), red_first_(red_first), opaque_(opaque),
          pixels_(static_cast<std::size_t>(width) * height, Untouched)
    {
    }
    bool Begin(gdi::PixelTarget& pixels, gdi::Scaling*) override
    {
        pixels = {reinterpret_cast<std::uint8_t*>(pixels_.data()), width_ * 4, width_, height_, red_first_};
        pixels.opaque = opaque_;
        return true;
    }
    void End() override {}
    std::uint32_t At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

private:
    int width_, height_;
    bool red_first_, opaque_;
    std::vector<std::uint32_t> pixels_;
};

// The render loop's frame 1, drawn into a device of this size.
MemoryDevice ShowOn(int width, int height, bool red_first = false, bool opaque = false)
{
    MemoryDevice device(width, height, red_first, opaque);
    const HDC dc = gdi::CreateWindowContext(device);
    EXPECT_NE(gdi::SetLogicalSize(dc, 601, 400), 0);
    Plasma engine;
    test_host::OnEvents([&](int calls) {
        if (calls == 2) engine.Halt();
    });
    engine.Show(dc, 601, 400);
    test_host::Reset();
    gdi::ReleaseWindowContext(dc);
    return device;
}

TEST(ScaledPresentation, FitsTheLargestScaleCentred)
{
    struct {
        int device_width, device_height;
        Placement expected;
    } const cases[] = {
        {601, 400, {0, 0, 601, 400}},
        {1202, 800, {0, 0, 1202, 800}},
        {1920, 1080, {149, 0, 1622, 1080}},
        {1280, 1024, {0, 86, 1280, 851}},
        {640, 480, {0, 27, 640, 425}},
        {300, 400, {0, 100, 300, 199}},
        {1, 1, {0, 0, 1, 0}},
        {0, 400, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device_width << "x" << c.device_height);
        const Placement at = Fit(601, 400, c.device_width, c.device_height);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
        EXPECT_EQ(at.width, c.expected.width);
        EXPECT_EQ(at.height, c.expected.height);
    }
}

TEST(ScaledPresentation, HighDpiScreensTakeTheWholeScaleThatFits)
{
    struct {
        int dpi, room_width, room_height, expected;
    } const cases[] = {
        {96, 1920, 1080, 1},  {120, 1920, 1080, 1},  {144, 1920, 1080, 1},
        {191, 1920, 1080, 1}, {192, 1920, 1080, 2},  {240, 1920, 1080, 2},
        {288, 3840, 2160, 3}, {384, 3840, 2160, 4},  {288, 1920, 1080, 2}, // three times is 1803 x 1200: too tall
        {192, 1201, 800, 1},  {192, 1202, 799, 1},   {0, 1920, 1080, 1},
        {-96, 1920, 1080, 1}, {9600, 3840, 2160, 5}, // a screen that claims too much still fits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi in " << c.room_width << "x" << c.room_height);
        EXPECT_EQ(WholeScale(c.dpi, 601, 400, c.room_width, c.room_height), c.expected);
    }
}

TEST(ScaledPresentation, EachDevicePixelShowsTheFramePixelUnderItsCentre)
{
    const Plasma plasma;
    const auto frame = ShownFrame(plasma, 1, 601, 400);
    for (const auto& [width, height] : {std::pair{601, 400},
                                        {1202, 800},
                                        {1920, 1080},
                                        {640, 480},
                                        {500, 300},
                                        {3840, 2160},
                                        {1366, 768},
                                        {700, 500}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const MemoryDevice device = ShowOn(width, height);
        const Placement at = Fit(601, 400, width, height);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inside = x >= at.x && x < at.x + at.width && y >= at.y && y < at.y + at.height;
                std::uint32_t expected = 0; // black around the picture
                if (inside) {
                    // The centre of device pixel x + 1/2, in frame pixels.
                    const long long fx = (2LL * (x - at.x) + 1) * 601 / (2LL * at.width);
                    const long long fy = (2LL * (y - at.y) + 1) * 400 / (2LL * at.height);
                    expected = frame[static_cast<std::size_t>(fy * 601 + fx)];
                }
                wrong += device.At(x, y) != expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ScaledPresentation, IntegerScaleRepeatsEachPixelExactly)
{
    const Plasma plasma;
    const auto frame = ShownFrame(plasma, 1, 601, 400);
    const MemoryDevice device = ShowOn(1803, 1200); // 3 ×
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1803; ++x)
            ASSERT_EQ(device.At(x, y), frame[static_cast<std::size_t>(y / 3) * 601 + x / 3]) << x << "," << y;
}

// A canvas takes its pixels red first and opaque: the same frame, as it is
// and scaled, in that order; black around it.
TEST(ScaledPresentation, ACanvasGetsTheFrameInItsOwnOrder)
{
    const Plasma plasma;
    const auto frame = ShownFrame(plasma, 1, 601, 400);
    auto red_first = [](std::uint32_t pixel) {
        return 0xFF000000u | (pixel & 0xFF00u) | (pixel >> 16 & 0xFFu) | (pixel & 0xFFu) << 16;
    };
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const MemoryDevice device = ShowOn(601 * scale, 400 * scale, true);
        int wrong = 0;
        for (int y = 0; y < 400 * scale; ++y)
            for (int x = 0; x < 601 * scale; ++x)
                wrong += device.At(x, y) != red_first(frame[static_cast<std::size_t>(y / scale) * 601 + x / scale]);
        EXPECT_EQ(wrong, 0);
    }
}

// A compositor may read the fourth byte as alpha whatever the buffer's
// format: an opaque device gets 0xFF there, in the picture, as it is or
// scaled, and in the black around it.
TEST(ScaledPresentation, AnOpaqueDeviceGetsEveryFourthByteSet)
{
    const Plasma plasma;
    const auto frame = ShownFrame(plasma, 1, 601, 400);
    for (const auto& [width, height] : {std::pair{601, 400}, {1202, 800}, {1024, 700}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const MemoryDevice device = ShowOn(width, height, false, true);
        const gdi::ScaledPicture picture(601, 400, width, height);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int px = x - picture.at.x, py = y - picture.at.y;
                const bool inside = px >= 0 && px < picture.at.width && py >= 0 && py < picture.at.height;
                const std::uint32_t wanted =
                    0xFF000000u |
                    (inside ? frame[static_cast<std::size_t>(picture.rows[static_cast<std::size_t>(py)]) * 601 +
                                    static_cast<std::size_t>(picture.columns[static_cast<std::size_t>(px)])]
                            : 0u);
                wrong += device.At(x, y) != wanted;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A device that changes size, as a canvas does going full screen.
class ResizableDevice final : public gdi::WindowTarget {
public:
    explicit ResizableDevice(int width, int height) { Resize(width, height); }
    void Resize(int width, int height)
    {
        width_ = width;
        height_ = height;
        pixels_.assign(static_cast<std::size_t>(width) * height, Untouched);
    }
    bool Begin(gdi::PixelTarget& pixels, gdi::Scaling*) override
    {
        pixels = {reinterpret_cast<std::uint8_t*>(pixels_.data()), width_ * 4, width_, height_, false};
        return true;
    }
    void End() override {}
    const std::vector<std::uint32_t>& Pixels() const { return pixels_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

// Repaint draws the last frame again on the device as it now is, as a
// paused page does when its canvas is resized; once the frame's source is
// gone, it draws nothing.
TEST(ScaledPresentation, RepaintDrawsTheLastFrameAgainAtTheNewSize)
{
    const MemoryDevice expected = ShowOn(1920, 1080);
    ResizableDevice device(601, 400);
    const HDC dc = gdi::CreateWindowContext(device);
    ASSERT_NE(gdi::SetLogicalSize(dc, 601, 400), 0);
    EXPECT_EQ(gdi::Repaint(dc), 0) << "nothing drawn yet";
    Plasma engine;
    bool repainted = false;
    test_host::OnEvents([&](int calls) {
        if (calls != 2) return; // frame 1 drawn
        device.Resize(1920, 1080);
        repainted = gdi::Repaint(dc) != 0;
        engine.Halt();
    });
    engine.Show(dc, 601, 400);
    test_host::Reset();
    EXPECT_TRUE(repainted);
    int wrong = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            wrong += device.Pixels()[static_cast<std::size_t>(y) * 1920 + x] != expected.At(x, y);
    EXPECT_EQ(wrong, 0) << "frame 1, scaled to the new size, bars and all";
    EXPECT_EQ(gdi::Repaint(dc), 0) << "the frame's source is gone with the loop";
    gdi::ReleaseWindowContext(dc);
}

TEST(ScaledPresentation, OnlyWindowContextsTakeALogicalSize)
{
    const MemoryTarget memory(4, 4);
    EXPECT_EQ(gdi::SetLogicalSize(memory.Dc(), 601, 400), 0);
    MemoryDevice device(8, 8);
    const HDC dc = gdi::CreateWindowContext(device);
    EXPECT_EQ(gdi::SetLogicalSize(dc, 0, 400), 0);
    EXPECT_NE(gdi::SetLogicalSize(dc, 601, 400), 0);
    gdi::ReleaseWindowContext(dc);
}

// Each way the row expansion can run (eight, four or one device pixel at a
// time, stored through the cache or past it, aligned or not) gives every
// device pixel the logical pixel under it, the rows' ends and shrunk rows
// among them.
TEST(ScaledPresentation, EveryWayOfExpandingARowGivesTheSamePixels)
{
    std::vector<std::uint32_t> logical(601);
    for (std::size_t i = 0; i < logical.size(); ++i) logical[i] = 0x01000000u * (i % 7) + static_cast<std::uint32_t>(i);
    for (const int device_width : {601, 1202, 1280, 1622, 1803, 3397, 640, 300, 9}) {
        std::vector<int> under(static_cast<std::size_t>(device_width));
        for (int i = 0; i < device_width; ++i) under[static_cast<std::size_t>(i)] = LogicalUnder(i, 601, device_width);
        for (const int widest : {8, 4, 1})
            for (const bool streamed : {false, true})
                for (const std::size_t offset : {0, 1, 4}) { // pixels from a 32-byte boundary
                    SCOPED_TRACE(testing::Message() << device_width << " wide, " << widest << " at a time, "
                                                    << (streamed ? "streamed" : "cached") << ", offset " << offset);
                    gdi::RowExpansion expansion;
                    expansion.Plan(under, 601, widest);
                    alignas(32) std::uint32_t device[3397 + 8 + 1];
                    std::fill(std::begin(device), std::end(device), Untouched);
                    expansion.Expand(logical.data(), device + offset, streamed);
                    gdi::RowExpansion::Streamed();
                    int wrong = 0;
                    for (std::size_t i = 0; i < under.size(); ++i)
                        wrong += device[offset + i] != logical[static_cast<std::size_t>(under[i])];
                    EXPECT_EQ(wrong, 0);
                    EXPECT_EQ(device[offset + static_cast<std::size_t>(device_width)], Untouched);
                    if (offset > 0) {
                        EXPECT_EQ(device[offset - 1], Untouched);
                    }
                }
    }
}

} // namespace
