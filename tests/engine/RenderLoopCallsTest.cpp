// What the render loop asks of the platform, call by call, over a recording
// stand-in that can also refuse to make things.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Plasma.h"
#include "RecordingGdi.h"
#include "TestHost.h"

namespace {

using recording::Call;
using recording::Calls;

// Contexts and bitmaps are plain numbers here, so arguments compare as numbers. Memory and Surface
// are the first handle of each kind made after recording::Reset; a second Show without that reset
// would not match them.
constexpr long long Target = 7;
constexpr long long Memory = recording::ContextBase + 1;
constexpr long long Surface = recording::BitmapBase + 1;

class RenderLoopCalls : public testing::Test {
protected:
    void SetUp() override
    {
        recording::Reset();
        // Both resets come before OnEvents, so each test starts with an empty record, a call count
        // of zero and only this handler.
        test_host::Reset();
        // DoEvents shows in the record, and halts before the given frame.
        test_host::OnEvents([this](int calls) {
            Calls().push_back({"DoEvents", {}});
            if (calls == halt_before_) plasma_.Halt();
        });
    }
    void TearDown() override { test_host::Reset(); }

    void Show(int width, int height)
    {
        plasma_.Show(recording::Context(Target), static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
    }

    // The names of the calls, with runs of row copies folded into one entry.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        // The last name is compared in its folded form, so a 400-row frame adds one entry for its
        // 400 copies. The test for empty must stay first, because back() needs an element.
        for (const Call& call : Calls())
            if (names.empty() || call.name != "RtlMoveMemory" || names.back() != "RtlMoveMemory rows")
                names.push_back(call.name == "RtlMoveMemory" ? "RtlMoveMemory rows" : call.name);
        return names;
    }

    // Matches the unfolded name, so row copies are found here one by one, unlike in Names.
    std::vector<Call> Only(const std::string& name) const
    {
        std::vector<Call> found;
        for (const Call& call : Calls())
            if (call.name == name) found.push_back(call);
        return found;
    }

    Plasma plasma_;
    // Call n of DoEvents comes just before frame n, so 2 lets exactly one frame through.
    int halt_before_ = 2;
};

TEST_F(RenderLoopCalls, OneFrameFromMakingToReleasing)
{
    Show(601, 400);
    const std::vector<std::string> expected = {
        "CreateCompatibleDC", "CreateDIBSection",   "SelectObject", "SetDIBColorTable",
        "DoEvents",           "RtlMoveMemory rows", "BitBlt",       "DoEvents",
        "SelectObject",       "DeleteObject",       "DeleteDC",
    };
    EXPECT_EQ(Names(), expected);

    const auto& calls = Calls();
    EXPECT_EQ(calls[0].args, (std::vector<long long>{0})) << "compatible with the screen";
    EXPECT_EQ(calls[1].args, (std::vector<long long>{Memory, 0 /* DIB_RGB_COLORS */, 0, 0}));
    EXPECT_EQ(calls[2].args, (std::vector<long long>{Memory, Surface}));
    // All 256 entries, from 0 on, are set from the engine's own palette; the pointer itself is
    // compared, not the colours.
    EXPECT_EQ(calls[3].args, (std::vector<long long>{Memory, 0, 256, recording::Number(&plasma_.Colours()[0])}));
    const auto blits = Only("BitBlt");
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].args, (std::vector<long long>{Target, 0, 0, 601, 400, Memory, 0, 0, 0x00CC0020}));
    // A bitmap must not be deleted while a context still has it selected, so the previous object
    // goes back first, then the surface is deleted, then the context.
    const auto& tail = std::vector<Call>(calls.end() - 3, calls.end());
    EXPECT_EQ(tail[0].args, (std::vector<long long>{Memory, recording::StockBitmap})) << "the previous object back";
    EXPECT_EQ(tail[1].args, (std::vector<long long>{Surface}));
    EXPECT_EQ(tail[2].args, (std::vector<long long>{Memory}));
}

TEST_F(RenderLoopCalls, SurfaceIsAnEightBitBottomUpBitmap)
{
    // A bitmap row takes a multiple of four bytes: 601 pixels need 604, while 600 need no padding.
    const struct {
        int width, stride;
    } cases[] = {{601, 604}, {600, 600}, {1, 4}, {3, 4}, {1327, 1328}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // Without this reset the record would keep the copies of earlier widths and the count of
        // five below would fail from the second case on.
        recording::Reset();
        test_host::Reset();
        test_host::OnEvents([this](int calls) {
            if (calls == 2) plasma_.Halt();
        });
        Show(c.width, 5);
        const BITMAPINFOHEADER& header = recording::last_info.bmiHeader;
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, c.width);
        EXPECT_EQ(header.biHeight, 5) << "positive: stored bottom-up";
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, 8);
        EXPECT_EQ(header.biCompression, 0u);
        EXPECT_EQ(header.biSizeImage, static_cast<DWORD>(5 * c.stride));
        EXPECT_EQ(header.biXPelsPerMeter | header.biYPelsPerMeter, 0);
        EXPECT_EQ(header.biClrUsed | header.biClrImportant, 0u);
        // The colour table is still all zero when the surface is made; the real colours arrive
        // afterwards through SetDIBColorTable.
        for (const RGBQUAD& colour : recording::last_info.bmiColors) {
            EXPECT_EQ(colour.rgbBlue | colour.rgbGreen | colour.rgbRed | colour.rgbReserved, 0);
        }
        // Frame row y goes to storage row 4 - y, top row first.
        const auto copies = Only("RtlMoveMemory");
        ASSERT_EQ(copies.size(), 5u);
        // A copy is recorded as its offset in the surface and its length. At width 601, row 0 goes
        // to 4 * 604 = 2416 and takes 601 bytes, so the three padding bytes are left out.
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(copies[y].args, (std::vector<long long>{(4 - y) * c.stride, c.width})) << "row " << y;
    }
}

TEST_F(RenderLoopCalls, NoMemoryContextMeansNothingElse)
{
    recording::fail_memory_context = true;
    Show(601, 400);
    EXPECT_EQ(Names(), (std::vector<std::string>{"CreateCompatibleDC"}));
    // A new engine is not running and nothing halts this one, so Show itself set the flag, and its
    // early return leaves it set.
    EXPECT_TRUE(plasma_.IsRunning());
}

TEST_F(RenderLoopCalls, NoSurfaceDeletesTheMemoryContext)
{
    recording::fail_surface = true;
    Show(601, 400);
    // Nothing was selected into the context yet, so neither SelectObject nor DeleteObject may
    // appear.
    EXPECT_EQ(Names(), (std::vector<std::string>{"CreateCompatibleDC", "CreateDIBSection", "DeleteDC"}));
    EXPECT_EQ(Calls().back().args, (std::vector<long long>{Memory}));
    EXPECT_TRUE(plasma_.IsRunning());
}

TEST_F(RenderLoopCalls, SizeBelowOneReleasesTheMemoryContext)
{
    Show(0, 400);
    // CreateDIBSection is missing because the size is tested after the context is made but before
    // the surface is.
    EXPECT_EQ(Names(), (std::vector<std::string>{"CreateCompatibleDC", "DeleteDC"}));
}

TEST_F(RenderLoopCalls, FailingFrameReleasesInOrderAndDrawsNoMore)
{
    halt_before_ = 0; // never
    // Column 1327 at phase 722 asks for wave index 2049, one past the last entry, so only the
    // exception ends this loop.
    EXPECT_THROW(Show(1328, 1), std::out_of_range);
    EXPECT_EQ(Only("BitBlt").size(), 721u);
    // One more than the blits, since messages are processed before the failing frame is computed.
    EXPECT_EQ(Only("DoEvents").size(), 722u);
    const std::vector<std::string> names = Names();
    const std::vector<std::string> tail(names.end() - 5, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"BitBlt", "DoEvents", "SelectObject", "DeleteObject", "DeleteDC"}))
        << "the failing frame copies no row and draws nothing";
}

} // namespace
