// Programs started by tests: a real process with its own environment, its
// output kept in files, and a bounded wait for its exit.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ChildProcess {
public:
    // Runs program with args; `unset` names environment variables it must
    // not see and `set` adds NAME=VALUE entries.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& unset = {}, const std::vector<std::string>& set = {})
        : out_path_(TempPath("out")), err_path_(TempPath("err"))
    {
        std::fflush(nullptr); // else the child's freopen writes out our buffered output again
        pid_ = fork();
        if (pid_ == 0) {
            // A group of its own, so that whatever it starts (wine's launcher
            // script starts the program as a child) goes when it goes.
            setpgid(0, 0);
            for (const auto& name : unset) unsetenv(name.c_str());
            for (const auto& entry : set) putenv(const_cast<char*>(entry.c_str()));
            freopen(out_path_.c_str(), "w", stdout);
            freopen(err_path_.c_str(), "w", stderr);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (pid_ > 0) setpgid(pid_, pid_); // either side may get there first
    }
    ~ChildProcess()
    {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            if (!status_) waitpid(pid_, nullptr, 0);
        }
        std::remove(out_path_.c_str());
        std::remove(err_path_.c_str());
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Signals the whole group the program started.
    void Signal(int signal) const { kill(-pid_, signal); }

    // The exit status, if the process ended within the time given; -1 when
    // a signal ended it.
    std::optional<int> WaitFor(std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                ended_by_ = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
                break;
            }
            if (std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }

    bool Running() { return !WaitFor(std::chrono::milliseconds(0)); }
    // The signal that ended it, once it has ended; 0 if it exited.
    int EndedBy() const { return ended_by_; }
    // Whether it ended by this signal within the time given.
    bool StoppedBy(int signal, std::chrono::milliseconds limit) { return WaitFor(limit) && ended_by_ == signal; }

    std::string Out() const { return Slurp(out_path_); }
    std::string Err() const { return Slurp(err_path_); }

private:
    static std::string TempPath(const char* what)
    {
        static int counter = 0;
        return "/tmp/tarnwave-child-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "." + what;
    }
    static std::string Slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string out_path_, err_path_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    int ended_by_ = 0;
};
