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
    const int status = RunWindowHost(FormTarnwave::Design, [&](WindowServices& host) {
        return std::make_unique<RecordingWindow>(host, log);
    });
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

} // namespace
