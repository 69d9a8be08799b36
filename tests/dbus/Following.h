// A host's loop over a bus source, as the Wayland host will run it: poll
// its sockets for as long as it says, then Dispatch, until what the test
// waits for holds; each Dispatch's time kept, for none may wait.
#pragma once

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <dbus/dbus.h>

#include "GnomeIdleMonitor.h"
#include "SessionState.h"

// libdbus reads the buses' addresses once a process: a test that names
// other buses starts it afresh, with none of its connections open.
inline void ReadBusAddressesAgain()
{
    dbus_shutdown();
}

inline std::vector<pollfd> PollSet(const dbus::SessionState& state)
{
    return state.Descriptors();
}

inline std::vector<pollfd> PollSet(const dbus::GnomeIdleMonitor& monitor)
{
    return {monitor.Descriptor()};
}

struct Following {
    std::chrono::steady_clock::duration longest_dispatch{};

    template <class Source>
    bool Until(Source& source, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        using Clock = std::chrono::steady_clock;
        const auto until = Clock::now() + limit;
        while (!done()) {
            const int left =
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count());
            if (left <= 0) return false;
            auto fds = PollSet(source);
            const int asked = source.WaitMs();
            poll(fds.data(), fds.size(), asked < 0 ? left : std::min(asked, left));
            const auto start = Clock::now();
            source.Dispatch();
            longest_dispatch = std::max(longest_dispatch, Clock::now() - start);
        }
        return true;
    }
    // Everything that comes in the time, handled.
    template <class Source>
    void For(Source& source, std::chrono::milliseconds time)
    {
        Until(
            source, [] { return false; }, time);
    }
};
