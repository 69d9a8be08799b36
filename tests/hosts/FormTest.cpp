// The window's handlers over a test host: a 32-bit memory target stands in
// for the client area, and the message processing is the test's.
#include <gtest/gtest.h>

#include <stdexcept>

#include "FormTarnwave.h"
#include "MemoryTarget.h"
#include "TestHost.h"

namespace {

// Marks pixels never drawn. A drawn pixel of exactly this colour would end the measuring in
// DrawnSize too early.
constexpr std::uint32_t Untouched = 0x00ABCDEF;

class FakeServices final : public WindowServices {
public:
    FakeServices(float width, float height) : width_(width), height_(height) {}
    HDC DeviceContext() override { return target.Dc(); }
    float ScaleWidth() override { return width_; }
    float ScaleHeight() override { return height_; }

    // Larger than the designed client area of 601 by 400, so a margin stays untouched and the
    // drawn size can be measured.
    MemoryTarget target{700, 500, Untouched};

private:
    float width_, height_;
};

// The size of what reached the target, from its top-left corner.
std::pair<int, int> DrawnSize(const MemoryTarget& target)
{
    // Only the top row and the left column are walked, up to the first untouched pixel; the bounds
    // are those of the target in FakeServices.
    int width = 0, height = 0;
    while (width < 700 && target.At(width, 0) != Untouched) ++width;
    while (height < 500 && target.At(0, height) != Untouched) ++height;
    return {width, height};
}

class Form : public testing::Test {
protected:
    void SetUp() override { test_host::Reset(); }
    void TearDown() override { test_host::Reset(); }
};

TEST_F(Form, DesignIsSixHundredAndOneByFourHundredPixels)
{
    EXPECT_STREQ(FormTarnwave::Design.caption, "Tarnwave");
    EXPECT_EQ(FormTarnwave::Design.client_width_twips / FormTarnwave::Design.twips_per_pixel, 601);
    EXPECT_EQ(FormTarnwave::Design.client_height_twips / FormTarnwave::Design.twips_per_pixel, 400);
    // No remainder may be left, or the whole-number divisions above would hide a part of a pixel.
    EXPECT_EQ(FormTarnwave::Design.client_width_twips % FormTarnwave::Design.twips_per_pixel, 0);
    EXPECT_EQ(FormTarnwave::Design.client_height_twips % FormTarnwave::Design.twips_per_pixel, 0);
}

TEST_F(Form, ActivateRunsTheLoopOnTheClientAreaUntilUnload)
{
    FakeServices host(601, 400);
    FormTarnwave form(host);
    bool cancel = false;
    test_host::OnEvents([&](int calls) {
        // Unload arrives from within Activate, during message processing, so it has to stop a loop
        // that is still on the stack.
        if (calls == 3) form.Unload(cancel); // the user closes it after two frames
    });
    form.Load();
    // The engine is made on first need, so none exists until Activate or Unload asks for one.
    EXPECT_EQ(form.EngineIfMade(), nullptr) << "load does nothing";
    form.Activate();

    EXPECT_FALSE(cancel) << "the unload is never cancelled";
    EXPECT_EQ(test_host::Calls(), 3) << "no frame after the unload";
    EXPECT_EQ(DrawnSize(host.target), (std::pair{601, 400}));
    const auto frame = ShownFrame(*form.EngineIfMade(), 2, 601, 400);
    // Samples rows 0 to 399 in steps of 57 and columns 0 to 549 in steps of 61, 80 pixels in all.
    for (int y = 0; y < 400; y += 57)
        for (int x = 0; x < 601; x += 61) ASSERT_EQ(host.target.At(x, y), frame[y * 601 + x]) << x << ", " << y;
}

TEST_F(Form, ClientSizeRoundsHalvesToEven)
{
    // Halves go to the even neighbour: 600.5 gives 600 and 601.5 gives 602, while 399.5 gives 400.
    // Rounding halves up would turn 600.5 into 601.
    const struct {
        float width, height;
        int drawn_width, drawn_height;
    } cases[] = {{601.0f, 400.0f, 601, 400}, {600.5f, 399.5f, 600, 400}, {601.5f, 1.4f, 602, 1}};
    for (const auto& c : cases) {
        test_host::Reset();
        FakeServices host(c.width, c.height);
        FormTarnwave form(host);
        bool cancel = false;
        test_host::OnEvents([&](int calls) {
            if (calls == 2) form.Unload(cancel);
        });
        form.Activate();
        EXPECT_EQ(DrawnSize(host.target), (std::pair{c.drawn_width, c.drawn_height})) << c.width << " x " << c.height;
    }
}

TEST_F(Form, UnloadBeforeActivationMakesAnEngineOnlyToHaltIt)
{
    FakeServices host(601, 400);
    FormTarnwave form(host);
    bool cancel = false;
    form.Load();
    form.Unload(cancel);
    ASSERT_NE(form.EngineIfMade(), nullptr);
    EXPECT_FALSE(form.EngineIfMade()->IsRunning());
    EXPECT_FALSE(cancel);
    EXPECT_EQ(test_host::Calls(), 0) << "no render loop";
    EXPECT_EQ(DrawnSize(host.target), (std::pair{0, 0}));
}

TEST_F(Form, OneEngineForTheWindowsLife)
{
    FakeServices host(8, 8);
    FormTarnwave form(host);
    bool cancel = false;
    form.Unload(cancel);
    // Unload has made the engine by now, so Activate must find and use this one; a second engine
    // would show as another address.
    const Plasma* engine = form.EngineIfMade();
    test_host::OnEvents([&](int calls) {
        if (calls == 2) form.Unload(cancel);
    });
    form.Activate();
    EXPECT_EQ(form.EngineIfMade(), engine);
}

TEST_F(Form, ErrorFromShowReachesTheHostsReport)
{
    // Wider than the tables allow: frame 722 fails, and the error passes out
    // of the handler untouched to the outermost one.
    FakeServices host(1328, 1);
    FormTarnwave form(host);
    std::string reported;
    // The outermost runner catches the exception, passes its text to the report and answers false.
    const bool handled = RunOutermost([&] { form.Activate(); }, [&](const char* text) { reported = text; });
    EXPECT_FALSE(handled);
    EXPECT_EQ(reported, "Subscript out of range");
    EXPECT_EQ(test_host::Calls(), 722);
}

TEST_F(Form, SizeBeyondSixteenBitsIsAnOverflow)
{
    FakeServices host(40000.0f, 400.0f);
    FormTarnwave form(host);
    // The limit is 32767. Wrapped to 16 bits, 40000 would become -25536, and Show would quietly
    // draw nothing instead of reporting an error.
    EXPECT_THROW(form.Activate(), std::overflow_error);
}

} // namespace
