// The real SDL window host, on SDL's offscreen driver asked for by name, so
// that it runs without a display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FormTarnwave.h"
#include "Host.h"

namespace {

// Records the host's events and services, then hands them to FormTarnwave.
class RecordingWindow final : public WindowEvents {
public:
    RecordingWindow(WindowServices& host, std::vector<std::string>& log) : host_(host), form_(host), log_(log) {}

    void Load() override
    {
        log_.push_back("load");
        form_.Load();
    }
    void Activate() override
    {
        log_.push_back("activate " + std::to_string(static_cast<int>(host_.ScaleWidth())) + "x" +
                       std::to_string(static_cast<int>(host_.ScaleHeight())));
        // The user closes the window at once: the first message processing
        // of the render loop delivers it.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        form_.Activate();
        log_.push_back("activate returned");
    }
    void Unload(bool& cancel) override
    {
        log_.push_back("unload");
        form_.Unload(cancel);
    }

private:
    WindowServices& host_;
    FormTarnwave form_;
    std::vector<std::string>& log_;
};

class SdlHost : public testing::Test {
protected:
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }
};

TEST_F(SdlHost, EventsArriveInTheirOrderAndClosingEndsWithStatusZero)
{
    std::vector<std::string> log;
    const int status = RunWindowHost(
        FormTarnwave::Design, [&](WindowServices& host) { return std::make_unique<RecordingWindow>(host, log); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"load", "activate 601x400", "unload", "activate returned"}));
}

TEST_F(SdlHost, ErrorEscapingAHandlerIsReportedAndEndsWithStatusOne)
{
    // A window too wide for the tables: its frame 722 fails.
    const WindowDesign wide{"Tarnwave", 1328 * 15, 15, 15};
    testing::internal::CaptureStderr();
    const int status = RunWindowHost(wide, [](WindowServices& host) { return std::make_unique<FormTarnwave>(host); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "tarnwave: Subscript out of range\n");
}

// The window grows past what a surface can hold: SDL cannot give its
// pixels, and the program says so and ends, rather than drawing on into
// nothing.
class OutgrownWindow final : public WindowEvents {
public:
    explicit OutgrownWindow(WindowServices& host) : form_(host) {}
    void Load() override { form_.Load(); }
    void Activate() override
    {
        for (Uint32 id = 1; id < 100; ++id)
            if (SDL_Window* window = SDL_GetWindowFromID(id)) SDL_SetWindowSize(window, 1 << 30, 400);
        form_.Activate();
    }
    void Unload(bool& cancel) override { form_.Unload(cancel); }

private:
    FormTarnwave form_;
};

Uint32 PushQuit(Uint32, void*)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return 0;
}

TEST_F(SdlHost, AWindowThatCannotBeDrawnInIsReportedAndEndsWithStatusOne)
{
    testing::internal::CaptureStderr();
    // Should the failure go unseen, the user closes the window in the end.
    const SDL_TimerID closing = SDL_AddTimer(10000, PushQuit, nullptr);
    const int status = RunWindowHost(FormTarnwave::Design,
                                     [](WindowServices& host) { return std::make_unique<OutgrownWindow>(host); });
    SDL_RemoveTimer(closing);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.rfind("tarnwave: cannot draw in the window: ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

} // namespace
