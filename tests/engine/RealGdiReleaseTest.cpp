// Windows only: every way out of Show gives back, through the real Gdi32,
// each object it made, in the order the system asks for: the surface
// selected out before it is deleted, and before its memory context is.
// Wine's GetGuiResources answers 0, so counting objects proves nothing
// there; asking the system about each handle does.
#include <gtest/gtest.h>

#include <stdexcept>

#include "GdiLedger.h"
#include "MemoryTarget.h"
#include "Plasma.h"
#include "TestHost.h"

namespace {

// GetObjectType answers 0 for a handle that no longer stands for an object.
void ExpectAllGone(const GdiLedger& ledger)
{
    for (const HGDIOBJ made : ledger.Made()) EXPECT_EQ(GetObjectType(made), 0u) << made << " is still there";
}

// The memory context and the surface, as the ledger saw them made.
void ExpectReleasedInOrder(const GdiLedger& ledger)
{
    const auto& calls = ledger.Calls();
    ASSERT_GE(calls.size(), 3u);
    ASSERT_EQ(calls[0].name, "CreateCompatibleDC");
    ASSERT_EQ(calls[1].name, "CreateDIBSection");
    const HGDIOBJ memory = calls[0].result, surface = calls[1].result;
    ASSERT_EQ(calls[2].name, "SelectObject");
    const HGDIOBJ previous = calls[2].result;

    int deselected = -1;
    for (std::size_t i = 3; i < calls.size(); ++i)
        if (calls[i].name == "SelectObject" && calls[i].first == memory && calls[i].second == previous)
            deselected = static_cast<int>(i);
    const int surface_deleted = ledger.Find("DeleteObject", surface);
    const int memory_deleted = ledger.Find("DeleteDC", memory);
    ASSERT_GE(deselected, 0) << "the surface was never selected out";
    ASSERT_GE(surface_deleted, 0) << "the surface was never deleted";
    ASSERT_GE(memory_deleted, 0) << "the memory context was never deleted";
    EXPECT_LT(deselected, surface_deleted);
    EXPECT_LT(surface_deleted, memory_deleted);
    EXPECT_NE(calls[surface_deleted].result, nullptr) << "DeleteObject refused the surface";
    EXPECT_NE(calls[memory_deleted].result, nullptr) << "DeleteDC refused the memory context";
}

class RealGdiRelease : public testing::Test {
protected:
    void SetUp() override { test_host::Reset(); }
    void TearDown() override { test_host::Reset(); }
    Plasma plasma;
};

TEST_F(RealGdiRelease, HaltedLoopGivesBackEverything)
{
    const MemoryTarget target(601, 400);
    const GdiLedger ledger;
    test_host::OnEvents([&](int calls) {
        if (calls == 3) plasma.Halt();
    });
    plasma.Show(target.Dc(), 601, 400);
    ExpectReleasedInOrder(ledger);
    ExpectAllGone(ledger);
}

TEST_F(RealGdiRelease, FailingFrameGivesBackEverything)
{
    const MemoryTarget target(1328, 1);
    const GdiLedger ledger;
    EXPECT_THROW(plasma.Show(target.Dc(), 1328, 1), std::out_of_range);
    EXPECT_EQ(test_host::Calls(), 722) << "frame 722 is the first to fail";
    ExpectReleasedInOrder(ledger);
    ExpectAllGone(ledger);
}

TEST_F(RealGdiRelease, EarlyReturnsGiveBackWhatWasMade)
{
    const MemoryTarget target(8, 8);
    {
        GdiLedger ledger;
        ledger.FailNext("CreateCompatibleDC");
        plasma.Show(target.Dc(), 8, 8);
        EXPECT_EQ(ledger.Calls().size(), 1u) << "nothing after the context could not be made";
        EXPECT_TRUE(ledger.Made().empty());
    }
    for (const auto& [width, height, fail] : {std::tuple{8, 8, "CreateDIBSection"}, {0, 8, ""}, {8, -1, ""}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height << " " << fail);
        GdiLedger ledger;
        ledger.FailNext(fail);
        plasma.Show(target.Dc(), static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
        const auto& calls = ledger.Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().name, "CreateCompatibleDC");
        EXPECT_EQ(calls.back().name, "DeleteDC");
        EXPECT_EQ(calls.back().first, calls.front().result);
        EXPECT_NE(calls.back().result, nullptr);
        ExpectAllGone(ledger);
    }
    EXPECT_EQ(test_host::Calls(), 0) << "no frame drawn";
}

} // namespace
