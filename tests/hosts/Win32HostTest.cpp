// Windows only: the Win32 host's start, over the real system, with a form
// that records what it was given. Started minimised, the window is
// activated only once it is restored, with its whole client area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Messages.h"
#include "ModuleTarnwave.h"
#include "Win32Host.h"

namespace {

constexpr WindowDesign Design{"Tarnwave", 9015, 6000, 15};

struct Seen {
    std::vector<std::string> events;
    float width = -1, height = -1;
    bool iconic_when_activated = true;
    bool restored_by_test = false;
};

HWND TheWindow()
{
    return FindWindowA("TarnwaveWindow", nullptr);
}

class RecordingForm final : public WindowEvents {
public:
    RecordingForm(WindowServices& host, Seen& seen, bool restore_later) : host_(host), seen_(seen)
    {
        restore_later_ = restore_later;
        seen_now_ = &seen;
    }
    void Load() override
    {
        seen_.events.push_back("load");
        // Restores the window a moment after it is shown, from the message loop.
        if (restore_later_) SetTimer(nullptr, 0, 200, &Restore);
    }
    void Activate() override
    {
        seen_.events.push_back("activate");
        seen_.width = host_.ScaleWidth();
        seen_.height = host_.ScaleHeight();
        seen_.iconic_when_activated = IsIconic(TheWindow());
        PostMessageA(TheWindow(), WM_CLOSE, 0, 0);
    }
    void Unload(bool&) override { seen_.events.push_back("unload"); }

private:
    static void CALLBACK Restore(HWND, UINT, UINT_PTR timer, DWORD)
    {
        KillTimer(nullptr, timer);
        seen_now_->events.push_back(IsIconic(TheWindow()) ? "restore from minimised" : "restore, not minimised");
        ShowWindow(TheWindow(), SW_RESTORE);
    }
    static inline bool restore_later_ = false;
    static inline Seen* seen_now_ = nullptr;

    WindowServices& host_;
    Seen& seen_;
};

Seen RunShown(int show, bool restore_later)
{
    Seen seen;
    const int status = RunWindowHostShown(
        Design, [&](WindowServices& host) { return std::make_unique<RecordingForm>(host, seen, restore_later); }, show);
    seen.events.push_back("status " + std::to_string(status));
    return seen;
}

TEST(Win32Host, StartedMinimisedItIsActivatedOnceRestored)
{
    for (const int show : {SW_SHOWMINNOACTIVE, SW_SHOWMINIMIZED, SW_MINIMIZE}) {
        SCOPED_TRACE(show);
        const Seen seen = RunShown(show, true);
        EXPECT_EQ(seen.events,
                  (std::vector<std::string>{"load", "restore from minimised", "activate", "unload", "status 0"}));
        EXPECT_EQ(seen.width, 601.0f);
        EXPECT_EQ(seen.height, 400.0f);
        EXPECT_FALSE(seen.iconic_when_activated);
    }
}

TEST(Win32Host, StartedShownItIsActivatedAtOnceWithItsClientArea)
{
    for (const int show : {SW_SHOWNORMAL, SW_SHOWDEFAULT, SW_SHOWMAXIMIZED, SW_SHOWNOACTIVATE, SW_HIDE}) {
        SCOPED_TRACE(show);
        const Seen seen = RunShown(show, false);
        EXPECT_EQ(seen.events, (std::vector<std::string>{"load", "activate", "unload", "status 0"}));
        EXPECT_EQ(seen.width, 601.0f);
        EXPECT_EQ(seen.height, 400.0f);
    }
}

// A message box's text in lines it shows as they are: none longer than 60
// characters, broken only at spaces (never inside "--help"), the lines
// given kept, and a word no line holds broken every 60 characters.
TEST(Messages, BoxTextIsInLinesOfSixtyBrokenAtSpaces)
{
    const std::string sentence =
        "Unknown option \"--colour-of-the-plasma\" given to the program.\n\n"
        "Tarnwave.exe --help lists the options, and Tarnwave.scr /? the screen saver's.";
    const std::string fitted = FitForABox(sentence.c_str());
    std::size_t from = 0;
    for (std::size_t at; (at = fitted.find('\n', from)) != std::string::npos; from = at + 1) {
        const std::string line = fitted.substr(from, at - from);
        EXPECT_LE(line.size(), 60u) << line;
        EXPECT_TRUE(line.empty() || (line.front() != ' ' && line.back() != ' ')) << "'" << line << "'";
    }
    EXPECT_LE(fitted.size() - from, 60u);
    EXPECT_NE(fitted.find("--help"), std::string::npos) << fitted;
    EXPECT_NE(fitted.find("\n\n"), std::string::npos) << "the paragraph lost: " << fitted;
    EXPECT_EQ(FitForABox("short"), "short");

    const std::string word(150, 'z');
    EXPECT_EQ(FitForABox(("--" + word).c_str()),
              "--" + word.substr(0, 58) + "\n" + word.substr(58, 60) + "\n" + word.substr(118));
}

} // namespace
