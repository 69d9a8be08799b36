// SessionState against stand-ins on buses of the test's own: locked and
// unlocked followed from each source, on battery followed, the session
// found as logind says it, services absent, hung, coming late and going,
// and a bus that goes, none of which may hold up the host.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BusStandIns.h"
#include "Following.h"
#include "SessionState.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class SessionStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dbus-daemon here";
        ASSERT_FALSE(system_.Address().empty()) << "the system bus did not start";
        ASSERT_FALSE(session_.Address().empty()) << "the session bus did not start";
        setenv("DBUS_SYSTEM_BUS_ADDRESS", system_.Address().c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", session_.Address().c_str(), 1);
        unsetenv("XDG_SESSION_ID");
        ReadBusAddressesAgain();
    }

    std::unique_ptr<StandIn> Start(const std::vector<std::string>& args) const
    {
        auto stand_in =
            std::make_unique<StandIn>(TARNWAVE_DESKTOP_SERVICES, args,
                                      std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + system_.Address(),
                                                               "DBUS_SESSION_BUS_ADDRESS=" + session_.Address()});
        EXPECT_TRUE(stand_in->Ready()) << "the stand-in " << args[0] << " did not start: " << stand_in->Said();
        return stand_in;
    }

    // Opened, its first answers in, each change counted.
    std::unique_ptr<dbus::SessionState> Opened()
    {
        auto state = dbus::SessionState::Open();
        state->OnChange([this] { ++changes_; });
        EXPECT_TRUE(follow_.Until(*state, [&] { return state->Settled(); })) << "the first answers never came";
        return state;
    }

    PrivateBus system_, session_;
    Following follow_;
    int changes_ = 0;
};

TEST_F(SessionStateTest, LockedIsFollowedFromEachSource)
{
    const struct {
        const char* source;
        std::vector<std::string> args;
        std::string lock, unlock;
    } cases[] = {
        {"LockedHint's new value", {"logind"}, "hint 1", "hint 0"},
        {"LockedHint only said to have changed", {"logind"}, "invalidate 1", "invalidate 0"},
        {"logind's Lock and Unlock", {"logind"}, "lock", "unlock"},
        {"freedesktop's screensaver", {"screensaver", "freedesktop"}, "active 1", "active 0"},
        {"GNOME's screensaver", {"screensaver", "gnome"}, "active 1", "active 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto service = Start(c.args);
        const auto state = Opened();
        EXPECT_TRUE(state->KnowsLocked());
        EXPECT_FALSE(state->Locked());
        EXPECT_FALSE(state->KnowsOnBattery()) << "no UPower here";
        const int before = changes_;
        ASSERT_TRUE(service->Tell(c.lock));
        EXPECT_TRUE(follow_.Until(*state, [&] { return state->Locked(); })) << service->Said();
        EXPECT_EQ(changes_, before + 1);
        ASSERT_TRUE(service->Tell(c.unlock));
        EXPECT_TRUE(follow_.Until(*state, [&] { return !state->Locked(); })) << service->Said();
        EXPECT_EQ(changes_, before + 2);
    }
}

TEST_F(SessionStateTest, ASessionLockedAtTheStartIsLocked)
{
    const std::vector<std::string> cases[] = {
        {"logind", "--locked"}, {"screensaver", "freedesktop", "--active"}, {"screensaver", "gnome", "--active"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const auto service = Start(args);
        const auto state = Opened();
        EXPECT_TRUE(state->Locked());
    }
}

// Our own session by its id, else logind's "auto" (the user's graphical
// session, for a program started outside it), else by our process.
TEST_F(SessionStateTest, TheSessionIsTheOneLogindNames)
{
    const std::string pid = std::to_string(getpid());
    const struct {
        const char* session_id; // XDG_SESSION_ID, or none
        std::vector<std::string> args;
        std::vector<std::string> asked;
    } cases[] = {
        {"c7", {"logind", "--locked"}, {"GetSession c7"}},
        {nullptr, {"logind", "--locked"}, {"GetSession auto"}},
        {nullptr, {"logind", "--locked", "--no-auto"}, {"GetSession auto", "GetSessionByPID " + pid}},
        {"c9", {"logind", "--locked"}, {"GetSession c9", "GetSessionByPID " + pid}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.session_id ? c.session_id : "no id") << " " << c.args.size());
        if (c.session_id)
            setenv("XDG_SESSION_ID", c.session_id, 1);
        else
            unsetenv("XDG_SESSION_ID");
        const auto service = Start(c.args);
        const auto state = Opened();
        EXPECT_TRUE(state->Locked());
        std::string asked = "ready\n";
        for (const auto& line : c.asked) asked += line + "\n";
        asked += "Get org.freedesktop.login1.Session LockedHint\n";
        EXPECT_EQ(service->Said(), asked);
    }
}

TEST_F(SessionStateTest, OnBatteryIsFollowed)
{
    const auto service = Start({"upower", "--on-battery"});
    const auto state = Opened();
    EXPECT_TRUE(state->KnowsOnBattery());
    EXPECT_TRUE(state->OnBattery());
    EXPECT_FALSE(state->KnowsLocked()) << "no logind here";
    ASSERT_TRUE(service->Tell("battery 0"));
    EXPECT_TRUE(follow_.Until(*state, [&] { return !state->OnBattery(); }));
    ASSERT_TRUE(service->Tell("battery 1"));
    EXPECT_TRUE(follow_.Until(*state, [&] { return state->OnBattery(); }));
    EXPECT_EQ(changes_, 3); // known, then each change
}

// No service on either bus, and no bus at all: nothing known, at once.
TEST_F(SessionStateTest, WhatIsAbsentIsNotKnownAtOnce)
{
    for (const bool buses : {true, false}) {
        SCOPED_TRACE(buses ? "buses without the services" : "no buses");
        if (!buses) {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1);
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
            ReadBusAddressesAgain();
        }
        const auto start = Clock::now();
        const auto state = Opened();
        // At once, not after a call's wait (libdbus's own is 25 s); bounded
        // loosely, as the machine may be busy.
        EXPECT_LT(Clock::now() - start, 5s);
        EXPECT_EQ(state->DescriptorCount(), buses ? 2U : 0U);
        EXPECT_FALSE(state->KnowsLocked());
        EXPECT_FALSE(state->Locked());
        EXPECT_FALSE(state->KnowsOnBattery());
        EXPECT_EQ(changes_, 0);
    }
}

// Every service there but answering nothing: Open and each Dispatch return
// at once, the questions are given up after a second, and answers that
// come after that change nothing.
TEST_F(SessionStateTest, HungServicesHoldNothingUp)
{
    const auto logind = Start({"logind", "--locked"});
    const auto upower = Start({"upower", "--on-battery"});
    const auto freedesktop = Start({"screensaver", "freedesktop", "--active"});
    const auto gnome = Start({"screensaver", "gnome", "--active"});
    for (const auto* service : {logind.get(), upower.get(), freedesktop.get(), gnome.get()}) service->Hang();
    const auto start = Clock::now();
    auto state = dbus::SessionState::Open();
    EXPECT_LT(Clock::now() - start, 5s); // no call waited on
    EXPECT_FALSE(state->Settled());
    EXPECT_TRUE(follow_.Until(
        *state, [&] { return state->Settled(); }, 3s));
    const auto settled = Clock::now() - start;
    // Given up after the program's own second, not libdbus's 25 s, and no
    // Dispatch waited on any of them (a wait would be that second).
    EXPECT_GT(settled, 900ms);
    EXPECT_LT(settled, 10s);
    EXPECT_LT(follow_.longest_dispatch, 500ms);
    EXPECT_FALSE(state->KnowsLocked());
    EXPECT_FALSE(state->KnowsOnBattery());
    for (const auto* service : {logind.get(), upower.get(), freedesktop.get(), gnome.get()}) service->Resume();
    follow_.For(*state, 300ms);
    EXPECT_FALSE(state->KnowsLocked());
    EXPECT_FALSE(state->KnowsOnBattery());
}

// A service that starts later is asked then; one that ends is no longer
// known, and one that comes back is asked again.
TEST_F(SessionStateTest, ServicesThatComeAndGoAreFollowed)
{
    const auto state = Opened();
    EXPECT_FALSE(state->KnowsLocked());
    auto logind = Start({"logind", "--locked"});
    auto upower = Start({"upower", "--on-battery"});
    EXPECT_TRUE(follow_.Until(*state, [&] { return state->Locked() && state->OnBattery(); }));
    logind->End();
    EXPECT_TRUE(follow_.Until(*state, [&] { return !state->KnowsLocked(); }));
    EXPECT_TRUE(state->OnBattery());
    upower->End();
    EXPECT_TRUE(follow_.Until(*state, [&] { return !state->KnowsOnBattery(); }));
    const auto saver = Start({"screensaver", "gnome", "--active"});
    EXPECT_TRUE(follow_.Until(*state, [&] { return state->Locked(); }));
    ASSERT_TRUE(saver->Tell("active 0"));
    logind = Start({"logind"});
    EXPECT_TRUE(follow_.Until(*state, [&] {
        return logind->Count("Get org.freedesktop.login1.Session LockedHint") == 1 && state->Settled() &&
               !state->Locked();
    })) << logind->Said();
    ASSERT_TRUE(logind->Tell("lock"));
    EXPECT_TRUE(follow_.Until(*state, [&] { return state->Locked(); })) << "the session that came back is followed";
}

// A bus that goes (its daemon ended) takes its socket out of the poll and
// its facts with it, and never the program, as libdbus's default would.
TEST_F(SessionStateTest, ABusThatGoesEndsNothing)
{
    auto upower = Start({"upower", "--on-battery"});
    const auto saver = Start({"screensaver", "gnome", "--active"});
    const auto state = Opened();
    ASSERT_TRUE(state->OnBattery() && state->Locked());
    kill(system_.Pid(), SIGKILL);
    EXPECT_TRUE(follow_.Until(*state, [&] { return state->DescriptorCount() == 1; }));
    follow_.For(*state, 100ms);
    EXPECT_FALSE(state->KnowsOnBattery()) << "UPower went with its bus";
    EXPECT_TRUE(state->Locked()) << "the session bus's screensaver is still there";
    EXPECT_LT(follow_.longest_dispatch, 500ms); // never a call's wait
}

} // namespace
