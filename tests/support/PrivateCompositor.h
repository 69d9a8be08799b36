// What the harnesses of the compositors users run (sway, KWin, GNOME's
// gnome-shell) share: a folder of their own, the user they run as, their
// process group, the session buses of their own, and their helper commands
// run with a bounded wait. Each one is started headless, in a runtime
// folder of its own, and gone when the test is done.
#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "XvfbServer.h"

// What every compositor harness offers a test.
class PrivateCompositor {
public:
    virtual ~PrivateCompositor() = default;
    // Whether it came up, its outputs as asked.
    virtual bool Up() const = 0;
    // What a client needs to find it.
    virtual std::vector<std::string> Environment() const = 0;
    // The outputs as a PNG file in `folder`, in their own pixels; empty if
    // none was written.
    virtual std::filesystem::path Screenshot(const std::filesystem::path& folder) const = 0;
    // Ends the compositor now, as a crash would for its clients.
    virtual void Stop() = 0;
};

namespace private_compositor {

// True if it holds within the time, looked at every 20 ms.
inline bool Await(std::chrono::milliseconds limit, const std::function<bool()>& holds)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (holds()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Who a compositor runs as: sway will not run as root, and gnome-shell
// tells root in a notification over the desktop that it should not; so
// under root (as CI is) they run as nobody, and as the user otherwise.
struct RunAs {
    bool other = false; // through setpriv, as `uid`
    uid_t uid = getuid();
    gid_t gid = getgid();
};

inline RunAs Unprivileged()
{
    RunAs as;
    if (geteuid() != 0) return as;
    if (const passwd* nobody = getpwnam("nobody")) {
        as.other = true;
        as.uid = nobody->pw_uid;
        as.gid = nobody->pw_gid;
    }
    return as;
}

// The command line that runs `args` as that user.
inline std::vector<std::string> As(const RunAs& as, std::vector<std::string> args)
{
    if (!as.other) return args;
    std::vector<std::string> line{"setpriv", "--reuid=" + std::to_string(as.uid), "--regid=" + std::to_string(as.gid),
                                  "--clear-groups"};
    line.insert(line.end(), args.begin(), args.end());
    return line;
}

// A folder under /tmp only its owner reaches (0700), given to that user;
// removed with all in it.
class Folder {
public:
    explicit Folder(const char* what, const RunAs& owner = {})
    {
        std::string made = std::string("/tmp/tarnwave-") + what + "-XXXXXX";
        if (!mkdtemp(made.data())) return;
        path_ = made;
        Own(path_, owner);
    }
    ~Folder()
    {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Empty if it could not be made.
    const std::filesystem::path& Path() const { return path_; }
    // A folder in it, as private, for the same owner.
    std::filesystem::path Make(const std::string& name, const RunAs& owner = {}) const
    {
        auto made = path_ / name;
        std::filesystem::create_directories(made);
        Own(made, owner);
        return made;
    }
    // A file in it, readable by its owner's compositor.
    std::filesystem::path Write(const std::string& name, const std::string& text, const RunAs& owner = {}) const
    {
        auto written = path_ / name;
        std::filesystem::create_directories(written.parent_path());
        std::ofstream(written) << text;
        for (auto at = written; at != path_; at = at.parent_path()) (void)!chown(at.c_str(), owner.uid, owner.gid);
        return written;
    }

private:
    static void Own(const std::filesystem::path& path, const RunAs& owner)
    {
        chmod(path.c_str(), 0700);
        (void)!chown(path.c_str(), owner.uid, owner.gid);
    }

    std::filesystem::path path_;
};

// Starts a compositor in a process group of its own (with the clients and
// helpers it starts), with `set` added to the environment and `unset`
// taken out, its output to `log`. Its pid, or -1.
inline pid_t StartGroup(const std::vector<std::string>& args, const std::vector<std::string>& set,
                        const std::vector<std::string>& unset, const std::filesystem::path& log)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int quiet = open("/dev/null", O_RDONLY);
        dup2(quiet, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        for (const auto& name : unset) unsetenv(name.c_str());
        for (const auto& entry : set) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid > 0) setpgid(pid, pid); // either side may get there first
    return pid;
}

// Ends a group started so, at once, and collects its leader.
inline void KillGroup(pid_t& pid)
{
    if (pid > 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// Runs a helper command to its end (swaymsg, grim, a D-Bus script): whether
// it exited 0 within the time. `out`, if given, gets what it wrote.
inline bool Run(const std::vector<std::string>& args, const std::vector<std::string>& set,
                std::chrono::milliseconds limit = std::chrono::seconds(10), std::string* out = nullptr)
{
    ChildProcess helper(args.front(), std::vector<std::string>(args.begin() + 1, args.end()), {}, set);
    const auto status = helper.WaitFor(limit);
    if (out) *out = helper.Out() + helper.Err();
    return status == 0;
}

// The helper scripts' own python: Debian's, where python3-dbus and
// python3-gi are, whatever python3 comes first on the path.
inline const char* const Python = "/usr/bin/python3";

inline std::string Script(const char* name)
{
    return std::string(TARNWAVE_SUPPORT_DIR) + "/" + name;
}

// A D-Bus bus of a compositor's own, session or system alike: no service
// is started on demand (nothing of the desktop's comes along), and any
// user may connect, the compositor's user and the test's. It listens in
// `folder`, and goes when the test is done.
class PrivateBus {
public:
    PrivateBus(const Folder& folder, const std::string& name)
    {
        const auto config = folder.Write(name + ".conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" + folder.Path().string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        pid_ = StartAndAwaitReady(
            {"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address={fd}"}, address_);
    }
    ~PrivateBus()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when it did not start.
    const std::string& Address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// Whether a program is on the path.
inline bool Installed(const std::string& program)
{
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace private_compositor
