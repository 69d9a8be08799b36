// A window's device context draws into the SDL window's own pixels. SDL's
// offscreen video driver gives a real window surface with no display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "Gdi.h"
#include "MemoryTarget.h"
#include "Plasma.h"
#include "SdlWindowTarget.h"
#include "TestHost.h"

namespace {

// Draws plasma frames through a window's device context, then checks the pixels and that nothing
// is left over. The fixture builds in order SDL, window, target and context, and takes them down
// in reverse, since each rests on the one before. FailingTarget stands in for a window that stops
// working, so the failure test needs no SDL.
class WindowContext : public testing::Test {
protected:
    void SetUp() override
    {
        // The video driver is chosen inside SDL_Init, so the hints must be set before it.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("Tarnwave", 0, 0, 601, 400, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        target_ = std::make_unique<sdl::SdlWindowTarget>(window_);
        dc_ = gdi::CreateWindowContext(*target_);
        ASSERT_NE(dc_, nullptr);
        test_host::Reset();
    }
    void TearDown() override
    {
        test_host::Reset();
        // The context was made over *target_, so it is released while the target still exists; a
        // result of 0 would mean the release failed.
        EXPECT_NE(gdi::ReleaseWindowContext(dc_), 0);
        target_.reset();
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    std::uint32_t Pixel(int x, int y) const
    {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        // Rows are pitch bytes apart, which may be more than 4 * width. The surface is read as 4
        // bytes a pixel, and the top byte is masked off below because only the colour is compared.
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
        std::uint32_t bits;
        std::memcpy(&bits, row + 4 * x, 4);
        return bits & 0x00FFFFFF;
    }

    SDL_Window* window_ = nullptr;
    std::unique_ptr<sdl::SdlWindowTarget> target_;
    HDC dc_ = nullptr;
};

TEST_F(WindowContext, ShowDrawsTheFrameIntoTheWindow)
{
    Plasma plasma;
    test_host::OnEvents([&](int calls) {
        if (calls == 2) plasma.Halt();
    });
    plasma.Show(dc_, 601, 400);

    const auto expected = ShownFrame(plasma, 1, 601, 400);
    // Mismatches are counted, so a wrong frame gives one failure and not up to 601 * 400 = 240400
    // of them.
    int wrong = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 601; ++x) wrong += Pixel(x, y) != expected[static_cast<std::size_t>(y) * 601 + x];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(DeleteDC(dc_), 0) << "a window's context is the host's to release";
}

// A window that can be drawn in for a few frames, then no more: the
// failure leaves the loop at once, by the way every error does, with all it
// made released.
class FailingTarget final : public gdi::WindowTarget {
public:
    explicit FailingTarget(int good_frames) : good_frames_(good_frames) {}
    bool Begin(gdi::PixelTarget& pixels, gdi::Scaling*) override
    {
        // With good_frames 3, calls one to three succeed and the fourth throws before the count
        // goes up, so Begun() stays at 3.
        if (begun_ == good_frames_) throw gdi::DrawingFailure("the window is gone");
        ++begun_;
        pixels = {reinterpret_cast<std::uint8_t*>(pixels_.data()), 601 * 4, 601, 400};
        return true;
    }
    void End() override {}
    int Begun() const { return begun_; }

private:
    int good_frames_, begun_ = 0;
    std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(601 * 400);
};

TEST(WindowContextFailure, EndsTheRenderLoopWithTheErrorAndReleasesEverything)
{
    FailingTarget target(3);
    const HDC dc = gdi::CreateWindowContext(target);
    // Counted once the context exists and compared before it is released, so the context is in
    // both counts and a difference can only come from Show.
    const std::size_t before = gdi::LiveObjects();
    test_host::Reset();
    Plasma plasma;
    test_host::OnEvents([&](int calls) {
        if (calls > 10) plasma.Halt(); // a loop that ignores the failure still ends
    });
    try {
        plasma.Show(dc, 601, 400);
        ADD_FAILURE() << "the loop went on drawing into nothing";
    } catch (const gdi::DrawingFailure& failure) {
        EXPECT_STREQ(failure.what(), "cannot draw in the window: the window is gone");
    }
    EXPECT_EQ(target.Begun(), 3);
    // Three good frames and the failed one make four event calls; a fifth would mean the loop had
    // gone round again.
    EXPECT_EQ(test_host::Calls(), 4) << "no frame after the failed one";
    EXPECT_EQ(gdi::LiveObjects(), before);
    test_host::Reset();
    EXPECT_NE(gdi::ReleaseWindowContext(dc), 0);
}

} // namespace
