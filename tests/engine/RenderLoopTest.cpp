// The render loop over the real drawing layer, drawing into a 32-bit memory
// target so that every pixel that reaches it can be checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

#include "LiveGdiObjects.h"
#include "MemoryTarget.h"
#include "Plasma.h"
#include "TestHost.h"

namespace {

class RenderLoop : public testing::Test {
protected:
    void SetUp() override { test_host::Reset(); }
    // Handlers refer to locals of the test that set them, so they are dropped before the next test
    // can call Show.
    void TearDown() override { test_host::Reset(); }
    Plasma plasma_;
};

// Runs Show until the call of DoEvents before frame `frames + 1`, keeping
// what the target showed after each frame listed in `keep`.
std::vector<std::vector<std::uint32_t>> RunFrames(Plasma& plasma, const MemoryTarget& target, int width, int height,
                                                  int frames, std::vector<int> keep)
{
    std::vector<std::vector<std::uint32_t>> kept;
    test_host::Reset();
    // This handler refers to locals of RunFrames and stays set after it returns, so reset the host
    // or set another handler before calling Show again.
    test_host::OnEvents([&](int calls) {
        // DoEvents runs before each frame, so call n sees the target after n - 1 frames.
        const int drawn = calls - 1;
        // Pictures are stored in the order they were drawn, whatever the order of the list. Frame
        // 0 would give the target before any drawing.
        for (const int frame : keep)
            if (frame == drawn) kept.push_back(target.Pixels());
        // Halting comes after the copy, so the last frame can be kept too. For 3 frames, call 4
        // keeps frame 3 and then halts.
        if (drawn == frames) plasma.Halt();
    });
    plasma.Show(target.Dc(), static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
    return kept;
}

TEST_F(RenderLoop, FramesArriveInOrderFromPhaseOne)
{
    // Odd widths pad the surface's rows; each must still land pixel for pixel.
    const struct {
        int width, height;
    } sizes[] = {{601, 400}, {600, 400}, {1, 1}, {7, 3}, {2, 5}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const MemoryTarget target(size.width, size.height);
        ASSERT_TRUE(target.Made());
        // The same engine serves all five sizes, which also shows that each Show starts again at
        // phase 1.
        const auto kept = RunFrames(plasma_, target, size.width, size.height, 3, {1, 2, 3});
        // Must stop the test on failure, because the loop below indexes all three pictures.
        ASSERT_EQ(kept.size(), 3u);
        for (int frame = 1; frame <= 3; ++frame)
            EXPECT_TRUE(kept[frame - 1] == ShownFrame(plasma_, frame, size.width, size.height)) << "frame " << frame;
    }
}

TEST_F(RenderLoop, TopRowOfTheFrameIsTheTopRowShown)
{
    const MemoryTarget target(601, 400);
    // Nothing needs keeping, as the target still holds frame 1 once the loop has ended.
    RunFrames(plasma_, target, 601, 400, 1, {});
    // The target holds colours, not palette indices, so the expected index is looked up first. A
    // picture shown upside down would have its bottom row here.
    EXPECT_EQ(target.At(0, 0), Bits32(plasma_.Colours()[67]));  // (0, 0) at phase 1
    EXPECT_EQ(target.At(1, 0), Bits32(plasma_.Colours()[175])); // (1, 0)
    EXPECT_EQ(target.At(0, 1), Bits32(plasma_.Colours()[37]));  // (0, 1)
    EXPECT_EQ(target.At(600, 399), Bits32(plasma_.Colours()[191]));
}

TEST_F(RenderLoop, FramesOneCycleApartAreIdentical)
{
    const MemoryTarget target(64, 48);
    // There are 723 phases and frame n has phase n modulo 723, so frame 723 has phase 0 and frame
    // 724 phase 1 again. The results sit at 0 to 4 in the order listed.
    const auto kept = RunFrames(plasma_, target, 64, 48, 725, {1, 2, 723, 724, 725});
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_TRUE(kept[3] == kept[0]) << "frame 724 repeats frame 1";
    EXPECT_TRUE(kept[4] == kept[1]) << "frame 725 repeats frame 2";
    EXPECT_TRUE(kept[2] == ShownFrame(plasma_, 0, 64, 48)) << "frame 723 has phase 0";
}

TEST_F(RenderLoop, HaltDuringMessagesEndsTheLoopBeforeTheNextFrame)
{
    for (const int halt_before : {1, 2, 5}) {
        test_host::Reset();
        // Each case gets a new target in a known colour; otherwise pixels from the case before
        // could pass for a drawn frame.
        MemoryTarget fresh(32, 16, 0x00123456);
        test_host::OnEvents([&](int calls) {
            if (calls == halt_before) plasma_.Halt();
        });
        plasma_.Show(fresh.Dc(), 32, 16);
        // No further call follows the one that halts: Show tests the flag between processing
        // messages and drawing.
        EXPECT_EQ(test_host::Calls(), halt_before);
        if (halt_before == 1)
            EXPECT_EQ(fresh.Pixels(), std::vector<std::uint32_t>(32 * 16, 0x00123456)) << "nothing drawn";
        else
            EXPECT_TRUE(fresh.Pixels() == ShownFrame(plasma_, halt_before - 1, 32, 16)) << "frame n was not drawn";
    }
}

TEST_F(RenderLoop, HaltBeforeShowHasNoEffectOnIt)
{
    const MemoryTarget target(8, 8);
    plasma_.Halt();
    plasma_.Halt();
    RunFrames(plasma_, target, 8, 8, 4, {});
    // Four frames take four calls and the fifth halts. Show sets the running flag itself, so the
    // two earlier halts are lost.
    EXPECT_EQ(test_host::Calls(), 5);
    EXPECT_FALSE(plasma_.IsRunning());
}

TEST_F(RenderLoop, ShowCalledAgainFromAHandlerRunsItsOwnLoop)
{
    const MemoryTarget outer(16, 8);
    const MemoryTarget inner(24, 12);
    std::vector<std::uint32_t> outer_after_inner;
    int inner_calls = 0;
    test_host::OnEvents([&](int calls) {
        if (calls == 3) { // outer: two frames drawn, now a nested activation
            // Calls 1 and 2 precede the two outer frames. Show is entered again inside call 3, so
            // calls 4 to 7 belong to the inner loop and arrive while this handler is still
            // waiting.
            plasma_.Show(inner.Dc(), 24, 12);
            outer_after_inner = outer.Pixels();
            return;
        }
        if (calls > 3) {                            // inside the inner loop
            // Both loops test the one flag of the same engine. This halt, at call 7, ends the
            // inner loop after three frames, and nothing sets the flag again for the outer one.
            if (++inner_calls == 4) plasma_.Halt(); // after three inner frames
        }
    });
    plasma_.Show(outer.Dc(), 16, 8);

    EXPECT_EQ(inner_calls, 4);
    EXPECT_EQ(test_host::Calls(), 3 + 4) << "one Halt ends the inner loop, then the outer at its next test";
    EXPECT_TRUE(inner.Pixels() == ShownFrame(plasma_, 3, 24, 12)) << "the inner loop counts its own phase from 1";
    EXPECT_TRUE(outer.Pixels() == ShownFrame(plasma_, 2, 16, 8)) << "the outer loop drew nothing after the inner one";
    // The copy was taken between the end of the inner loop and that of the outer, so equality
    // shows that no outer frame followed.
    EXPECT_EQ(outer_after_inner, outer.Pixels());
}

TEST_F(RenderLoop, OversizeFrameFailsOnItsFrameAndReleasesEverything)
{
    // Width 1328 reaches index 2049 at phase 722. Height 1026 reaches -1025 at phase 0, which is
    // frame 723, so 722 frames succeed.
    const struct {
        int width, height, last_good_frame;
    } cases[] = {{1328, 1, 721}, {1, 1026, 722}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const MemoryTarget target(c.width, c.height);
        // Counted after the target is made, so its own handles are in both counts and only what
        // Show leaves behind could differ.
        const auto live = LiveGdiObjects();
        try {
            // The frame limit lies far beyond one cycle of 723, so the loop can end only by the
            // exception.
            RunFrames(plasma_, target, c.width, c.height, 100000, {});
            ADD_FAILURE() << "Show returned";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "Subscript out of range");
        }
        EXPECT_EQ(test_host::Calls(), c.last_good_frame + 1);
        EXPECT_TRUE(target.Pixels() == ShownFrame(plasma_, c.last_good_frame, c.width, c.height));
        EXPECT_EQ(LiveGdiObjects(), live) << "every handle released";
    }
}

TEST_F(RenderLoop, SizesBelowOneDrawNothing)
{
    const MemoryTarget target(4, 4, 0x00ABCDEF);
    const auto live = LiveGdiObjects();
    for (const auto& [width, height] : {std::pair{0, 4}, {4, 0}, {-3, 4}, {4, -3}, {-1, -1}}) {
        // Clears the flag first, so finding it set afterwards proves that this Show set it and not
        // the one before.
        plasma_.Halt();
        plasma_.Show(target.Dc(), static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
        EXPECT_TRUE(plasma_.IsRunning()) << "a quiet early return leaves Running set";
    }
    EXPECT_EQ(test_host::Calls(), 0);
    EXPECT_EQ(target.Pixels(), std::vector<std::uint32_t>(16, 0x00ABCDEF));
    EXPECT_EQ(LiveGdiObjects(), live);
}

} // namespace
