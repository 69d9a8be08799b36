// A window target, once opened, or the reason it gave, word for word: the
// host says that reason as it is.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ShownTarget.h"

namespace {

// Checks that gdi::Opened hands back the very target it was given when Open() succeeds, and
// Open()'s own words when it fails. OpeningTarget answers Open() with the result its case chose,
// and its Begin() and End() do nothing, so no real window is needed. Each case moves a fresh
// target into Opened and looks at what comes out.
class OpeningTarget final : public gdi::ShownTarget {
public:
    explicit OpeningTarget(Outcome<void> opening) : opening_(std::move(opening)) {}
    Outcome<void> Open() override { return opening_; }
    bool Begin(gdi::PixelTarget&, gdi::Scaling*) override { return false; }
    void End() override {}

private:
    Outcome<void> opening_;
};

TEST(Opened, GivesTheTargetOrItsReason)
{
    const struct {
        const char* name;
        Outcome<void> opening;
        std::string why; // empty: opened
    } cases[] = {
        {"opened", {}, ""},
        {"not on X", Failure{"the window is not on X"}, "the window is not on X"},
        {"a colour map",
         Failure{"the window has 8 bits a pixel through a colour map, which this program does not "
                 "draw with"},
         "the window has 8 bits a pixel through a colour map, which this program does not draw with"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = std::make_unique<OpeningTarget>(c.opening);
        // Taken before the move, which leaves target null; it is compared only when opening
        // succeeded and the object still lives.
        const gdi::ShownTarget* made = target.get();
        const auto opened = gdi::Opened(std::move(target));
        ASSERT_EQ(static_cast<bool>(opened), c.why.empty());
        if (opened)
            EXPECT_EQ(opened->get(), made);
        else
            EXPECT_EQ(opened.Why(), c.why);
    }
}

} // namespace
