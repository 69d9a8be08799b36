// A step's value or its reason, and C objects released once, by their own
// function: what every platform's opening and owning code leans on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Outcome.h"
#include "Owned.h"

namespace {

TEST(Outcome, CarriesTheValueOrTheReasonUnchanged)
{
    const struct {
        const char* name;
        Outcome<int> outcome;
        bool succeeded;
        int value;
        std::string why;
    } cases[] = {
        {"a value", 7, true, 7, ""},
        {"zero is a value too", 0, true, 0, ""},
        {"a failure", Failure{"cannot open the X display"}, false, 0, "cannot open the X display"},
        {"an empty reason is still a failure", Failure{}, false, 0, ""},
        {"a reason kept byte for byte", Failure{"XSCREENSAVER_WINDOW is \"0x\", not a window id"}, false, 0,
         "XSCREENSAVER_WINDOW is \"0x\", not a window id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<bool>(c.outcome), c.succeeded);
        if (c.succeeded)
            EXPECT_EQ(*c.outcome, c.value);
        else
            EXPECT_EQ(c.outcome.Why(), c.why);
    }
}

TEST(Outcome, OfNothingIsDoneOrWhyNot)
{
    const struct {
        const char* name;
        Outcome<void> outcome;
        bool succeeded;
        std::string why;
    } cases[] = {
        {"done", {}, true, ""},
        {"not done", Failure{"no such window"}, false, "no such window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<bool>(c.outcome), c.succeeded);
        EXPECT_EQ(c.outcome.Why(), c.why);
    }
}

TEST(Outcome, HandsOverAValueThatCanOnlyMove)
{
    Outcome<std::unique_ptr<int>> made = std::make_unique<int>(5);
    ASSERT_TRUE(made);
    const std::unique_ptr<int> taken = std::move(*made);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 5);
}

// A C library's object and its release function, which notes what it freed.
struct Thing {
    int id;
};
std::vector<int> released;

void ReleaseThing(Thing* thing)
{
    released.push_back(thing->id);
}
// As XCloseDisplay and FT_Done_Face do, it says something back.
int CloseThing(Thing* thing)
{
    released.push_back(-thing->id);
    return 0;
}
using ThingHandle = Thing*;

static_assert(sizeof(Owned<Thing, ReleaseThing>) == sizeof(std::unique_ptr<Thing>), "the deleter costs nothing");

TEST(Owned, ReleasesEachObjectOnceByItsOwnFunction)
{
    Thing one{1}, two{2}, three{3}, four{4};
    released.clear();
    {
        Owned<Thing, ReleaseThing> owned(&one);
        owned.reset(&two); // the first goes now
        EXPECT_EQ(released, std::vector<int>{1});
        const Owned<Thing, ReleaseThing> none; // nothing to release
        Owned<Thing, ReleaseThing> handed(&three);
        EXPECT_EQ(handed.release(), &three); // no longer ours
        const OwnedHandle<ThingHandle, CloseThing> closed(&four);
    }
    EXPECT_EQ(released, (std::vector<int>{1, -4, 2}));
}

} // namespace
