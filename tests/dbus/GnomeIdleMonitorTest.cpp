// GnomeIdleMonitor against a stand-in of mutter's idle monitor, and against
// the real one in a headless gnome-shell when that starts here: idle after
// the time asked, active again on input, a monitor missing refused in words
// at once, one that goes and comes back followed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BusStandIns.h"
#include "ChildProcess.h"
#include "Following.h"
#include "GnomeIdleMonitor.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using dbus::GnomeIdleMonitor;

class GnomeIdleMonitorTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dbus-daemon here";
        ASSERT_FALSE(bus_.Address().empty()) << "the session bus did not start";
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address().c_str(), 1);
        ReadBusAddressesAgain();
    }
    std::unique_ptr<StandIn> Start(std::vector<std::string> args = {}) const
    {
        args.insert(args.begin(), "idle-monitor");
        auto stand_in = std::make_unique<StandIn>(
            TARNWAVE_DESKTOP_SERVICES, args, std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + bus_.Address()});
        EXPECT_TRUE(stand_in->Ready()) << stand_in->Said();
        return stand_in;
    }
    std::unique_ptr<GnomeIdleMonitor> Opened(std::chrono::milliseconds after)
    {
        auto opened = GnomeIdleMonitor::Open(after);
        EXPECT_TRUE(opened) << opened.Why();
        if (!opened) return nullptr;
        (*opened)->OnChange([this] { ++changes_; });
        return std::move(*opened);
    }

    PrivateBus bus_;
    Following follow_;
    int changes_ = 0;
};

TEST_F(GnomeIdleMonitorTest, IdleAfterTheTimeAndActiveAgainOnInput)
{
    const auto service = Start();
    {
        const auto monitor = Opened(5000ms);
        ASSERT_TRUE(monitor);
        EXPECT_FALSE(monitor->Idle());
        EXPECT_TRUE(service->Says("AddIdleWatch 5000 -> 1"));
        for (int stretch = 0; stretch < 2; ++stretch) {
            SCOPED_TRACE(stretch);
            ASSERT_TRUE(service->Tell("idle 4000"));
            follow_.For(*monitor, 100ms);
            EXPECT_FALSE(monitor->Idle()) << "idle before the time";
            ASSERT_TRUE(service->Tell("idle 5000"));
            EXPECT_TRUE(follow_.Until(*monitor, [&] { return monitor->Idle(); }));
            // The user-active watch is set, and then input comes.
            ASSERT_TRUE(service->Says("GetIdletime", 5s));
            follow_.For(*monitor, 50ms);
            EXPECT_TRUE(monitor->Idle());
            ASSERT_TRUE(service->Tell("active"));
            EXPECT_TRUE(follow_.Until(*monitor, [&] { return !monitor->Idle(); }));
        }
        EXPECT_EQ(changes_, 4);
        EXPECT_LT(follow_.longest_dispatch, 500ms); // never a call's wait
        EXPECT_EQ(service->Count("AddUserActiveWatch -> 2") + service->Count("AddUserActiveWatch -> 3"), 2U);
    }
    EXPECT_TRUE(service->Says("RemoveWatch 1")) << "the idle watch was left behind: " << service->Said();
}

// Idle already at the start; and input between the idle watch's firing and
// the user-active watch's setting, which that watch never sees.
TEST_F(GnomeIdleMonitorTest, IdleAtTheStartAndInputBeforeTheWatchAreSeen)
{
    {
        const auto service = Start();
        ASSERT_TRUE(service->Tell("idle 9000"));
        const auto monitor = Opened(5000ms);
        ASSERT_TRUE(monitor);
        EXPECT_TRUE(monitor->Idle());
        ASSERT_TRUE(service->Tell("active"));
        EXPECT_TRUE(follow_.Until(*monitor, [&] { return !monitor->Idle(); })) << service->Said();
    }
    const auto service = Start({"--activity-before-watch"});
    const auto monitor = Opened(5000ms);
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(service->Tell("idle 5000"));
    EXPECT_TRUE(follow_.Until(*monitor, [&] { return monitor->Idle(); }));
    EXPECT_TRUE(follow_.Until(*monitor, [&] { return !monitor->Idle(); })) << service->Said();
}

TEST_F(GnomeIdleMonitorTest, NoMonitorIsRefusedInWordsAtOnce)
{
    const struct {
        const char* address;
        const char* why;
    } cases[] = {
        {nullptr,
         "GNOME's idle monitor (org.gnome.Mutter.IdleMonitor) did not answer: "
         "Name \"org.gnome.Mutter.IdleMonitor\" does not exist"},
        {"unix:path=/nonexistent/bus", "there is no session bus to reach GNOME's idle monitor on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.address) {
            setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
            ReadBusAddressesAgain();
        }
        const auto start = Clock::now();
        const auto opened = GnomeIdleMonitor::Open(1000ms);
        // At once, not after a call's wait (libdbus's own is 25 s); bounded
        // loosely, as the machine may be busy.
        EXPECT_LT(Clock::now() - start, 5s);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.Why(), c.why);
    }
}

// A monitor that hangs refuses the open in a second; one that goes (a
// gnome-shell restarted) leaves the user not idle, and its watch is set
// again when it comes back.
TEST_F(GnomeIdleMonitorTest, AMonitorHungGoneOrBackIsFollowed)
{
    {
        const auto hung = Start();
        hung->Hang();
        const auto start = Clock::now();
        const auto opened = GnomeIdleMonitor::Open(1000ms);
        EXPECT_FALSE(opened);
        EXPECT_LT(Clock::now() - start, 10s); // its own second a call, not libdbus's 25 s
        hung->Resume();
    }
    auto service = Start();
    const auto monitor = Opened(3000ms);
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(service->Tell("idle 3000"));
    EXPECT_TRUE(follow_.Until(*monitor, [&] { return monitor->Idle(); }));
    service->End();
    EXPECT_TRUE(follow_.Until(*monitor, [&] { return monitor->Lost(); }));
    EXPECT_FALSE(monitor->Idle());
    service = Start();
    EXPECT_TRUE(follow_.Until(*monitor, [&] { return !monitor->Lost(); }));
    EXPECT_TRUE(service->Says("AddIdleWatch 3000 -> 1"));
    ASSERT_TRUE(service->Tell("idle 3000"));
    EXPECT_TRUE(follow_.Until(*monitor, [&] { return monitor->Idle(); })) << service->Said();
}

// The real monitor: gnome-shell headless on buses of the test's own, its
// input through mutter's remote desktop.
TEST_F(GnomeIdleMonitorTest, RealGnomeShell)
{
    if (std::system("command -v gnome-shell >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gnome-shell here";
    const PrivateBus system;
    ASSERT_FALSE(system.Address().empty());
    char made[] = "/tmp/tarnwave-gnome-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::filesystem::path home = made;
    struct Scratch {
        std::filesystem::path path;
        ~Scratch() { std::filesystem::remove_all(path); }
    } scratch{home};
    std::filesystem::create_directory(home / "run");
    chmod((home / "run").c_str(), 0700);
    const std::vector<std::string> environment{"DBUS_SESSION_BUS_ADDRESS=" + bus_.Address(),
                                               "DBUS_SYSTEM_BUS_ADDRESS=" + system.Address(), "HOME=" + home.string(),
                                               "XDG_RUNTIME_DIR=" + (home / "run").string(),
                                               "XDG_CONFIG_HOME=" + (home / "config").string()};
    ChildProcess shell("gnome-shell", {"--headless", "--wayland", "--no-x11", "--virtual-monitor", "640x480"},
                       {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_ID"}, environment);
    std::unique_ptr<GnomeIdleMonitor> monitor;
    for (const auto until = Clock::now() + 20s; !monitor && Clock::now() < until && shell.Running();) {
        if (auto opened = GnomeIdleMonitor::Open(400ms))
            monitor = std::move(*opened);
        else
            std::this_thread::sleep_for(100ms);
    }
    if (!monitor) GTEST_SKIP() << "gnome-shell's idle monitor did not come up here: " << shell.Err().substr(0, 2000);
    const auto start = Clock::now();
    EXPECT_TRUE(follow_.Until(
        *monitor, [&] { return monitor->Idle(); }, 5s))
        << "never idle";
    const StandIn input(TARNWAVE_GNOME_INPUT, {}, environment);
    ASSERT_TRUE(input.Ready()) << input.Said();
    ASSERT_TRUE(input.Tell("move"));
    EXPECT_TRUE(follow_.Until(
        *monitor, [&] { return !monitor->Idle(); }, 5s))
        << "input was not seen";
    const auto moved = Clock::now();
    EXPECT_TRUE(follow_.Until(
        *monitor, [&] { return monitor->Idle(); }, 5s))
        << "never idle again";
    const auto idle_again = Clock::now() - moved;
    EXPECT_GT(idle_again, 300ms); // not before its time; after it, within the wait above
    EXPECT_LT(follow_.longest_dispatch, 500ms); // never a call's wait
    std::printf("gnome-shell: idle again %lld ms after input (asked 400), first idle %lld ms after the open\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(idle_again).count()),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(moved - start).count()));
}

} // namespace
