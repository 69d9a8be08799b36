// A desktop around a program under test: a real window manager (openbox)
// on the test's X server, minimising and restoring windows through it as
// a taskbar would, and the CPU time a program and its children have used.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "EndToEnd.h"

namespace desktop {

inline bool HaveWindowManager()
{
    return std::system("command -v openbox >/dev/null 2>&1") == 0;
}

// Whether the window has the property at all.
inline bool HasProperty(Display* display, Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False,
                                          AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                       type != None;
    if (data) XFree(data);
    return found;
}

// openbox on the display, with no configuration of the user's; started
// and waited for until it manages new windows. Its check window comes
// before that: a window mapped while it is still starting is never
// managed, nor shown. So a window of ours is mapped, again if need be,
// until openbox takes it.
class WindowManager {
public:
    WindowManager(Display* display, const std::string& name)
        : openbox_("openbox", {"--sm-disable"}, {"XDG_CONFIG_HOME"},
                   {"DISPLAY=" + name, "XDG_CONFIG_HOME=/nonexistent"})
    {
        using namespace std::chrono;
        const auto until = steady_clock::now() + seconds(10);
        auto soon = [&] { return steady_clock::now() < until && openbox_.Running(); };
        // The window manager's check window on the root comes first.
        while (!HasProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK") && soon())
            std::this_thread::sleep_for(milliseconds(20));
        const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        while (!running_ && soon()) {
            XMapWindow(display, probe);
            XSync(display, False);
            for (int look = 0; look < 25 && !(running_ = HasProperty(display, probe, "WM_STATE")); ++look)
                std::this_thread::sleep_for(milliseconds(20));
            if (!running_) XUnmapWindow(display, probe);
        }
        XDestroyWindow(display, probe);
        XSync(display, False);
    }
    bool Running() const { return running_; }

private:
    ChildProcess openbox_;
    bool running_ = false;
};

// Asks the window manager to minimise the window, as its own button would.
inline void Minimise(Display* display, Window window)
{
    XIconifyWindow(display, window, DefaultScreen(display));
    XFlush(display);
}

// Asks the window manager to show and activate it again, as a taskbar does.
inline void Restore(Display* display, Window window)
{
    constexpr long FromATaskbar = 2;
    end_to_end::SendClientMessage(display, DefaultRootWindow(display), window, "_NET_ACTIVE_WINDOW", FromATaskbar,
                                  SubstructureRedirectMask | SubstructureNotifyMask);
    XMapWindow(display, window);
    XFlush(display);
}

// Minimises ("minimise") or restores ("restore") the window as the desktop
// would: on X through the window manager; a Wine program's window, which
// Wine manages itself (it draws its frame), through the system, as its
// button does, by the cross build's window_command. True when it was asked.
inline bool AskAsTheDesktopWould(const char* action, Display* display, Window window, const std::string& display_name,
                                 const std::string& wine_window_command = "")
{
    if (wine_window_command.empty()) {
        if (std::string(action) == "minimise")
            Minimise(display, window);
        else
            Restore(display, window);
        return true;
    }
    ChildProcess command("wine", {wine_window_command, action, "Tarnwave"}, {},
                         {"DISPLAY=" + display_name, "WINEDEBUG=-all"});
    return command.WaitFor(std::chrono::seconds(10)) == std::optional<int>(0);
}

// What /proc says of a process: its process group, and its user and
// system CPU seconds.
struct ProcessStat {
    long process_group = 0;
    double cpu_seconds = 0;
};

inline std::optional<ProcessStat> ReadProcessStat(const std::filesystem::path& stat_file)
{
    std::ifstream in(stat_file);
    std::string stat;
    if (!std::getline(in, stat)) return std::nullopt;
    // Fields after the command's closing bracket: state is the third of
    // the line, process group the fifth, utime and stime the 14th and 15th.
    const auto end = stat.rfind(')');
    if (end == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(end + 2));
    std::string state;
    long parent = 0;
    ProcessStat read;
    fields >> state >> parent >> read.process_group;
    std::string skip;
    for (int i = 0; i < 8; ++i) fields >> skip;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    read.cpu_seconds = static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return read;
}

// User and system CPU seconds of one process.
inline double ProcessCpuSeconds(pid_t pid)
{
    const auto stat = ReadProcessStat("/proc/" + std::to_string(pid) + "/stat");
    return stat ? stat->cpu_seconds : 0;
}

// User and system CPU seconds of every process in the group (a test's
// child and whatever it started, as wine's launcher starts the program).
inline double GroupCpuSeconds(pid_t group)
{
    double total = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored))
        if (const auto stat = ReadProcessStat(entry.path() / "stat"); stat && stat->process_group == group)
            total += stat->cpu_seconds;
    return total;
}

// The group's share of one core over the given time, from now.
inline double CoreShare(pid_t group, std::chrono::milliseconds over)
{
    const double before = GroupCpuSeconds(group);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(over);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (GroupCpuSeconds(group) - before) / seconds;
}

} // namespace desktop
