// Buses of a test's own and the stand-in services on them: a dbus-daemon
// each (a "system" bus is a second session daemon, named to libdbus by
// DBUS_SYSTEM_BUS_ADDRESS), and desktop_services.py, told what to do on
// its stdin and writing what it was asked. Each ends with the test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

class PrivateBus {
public:
    PrivateBus()
    {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            const int quiet = open("/dev/null", O_RDWR);
            dup2(quiet, STDIN_FILENO);
            dup2(quiet, STDERR_FILENO);
            dup2(ready[1], STDOUT_FILENO);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
            _exit(127);
        }
        close(ready[1]);
        char c = 0;
        while (pid_ > 0 && read(ready[0], &c, 1) == 1 && c != '\n') address_ += c;
        close(ready[0]);
    }
    ~PrivateBus()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when it did not start.
    const std::string& Address() const { return address_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

class StandIn {
public:
    // desktop_services.py with `args`, on the buses `environment` names
    // (NAME=VALUE entries).
    StandIn(const std::string& script, const std::vector<std::string>& args,
            const std::vector<std::string>& environment)
        : StandIn(Python(script, args), environment)
    {
    }
    // Any program that speaks so: `command` is its path and arguments.
    StandIn(const std::vector<std::string>& command, const std::vector<std::string>& environment)
        : out_path_("/tmp/tarnwave-stand-in-" + std::to_string(getpid()) + "-" + std::to_string(++Made()))
    {
        int input[2];
        if (pipe(input) != 0) return;
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            close(input[1]);
            dup2(input[0], STDIN_FILENO);
            const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, STDOUT_FILENO);
            for (const auto& entry : environment) putenv(const_cast<char*>(entry.c_str()));
            std::vector<char*> argv;
            argv.reserve(command.size() + 1);
            for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(input[0]);
        input_ = input[1];
    }
    ~StandIn() { End(); }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // Ends it now, as a crash would: its name leaves the bus.
    void End()
    {
        if (input_ >= 0) close(input_);
        input_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        std::remove(out_path_.c_str());
    }
    // Stops it answering, and lets it go on.
    void Hang() const { kill(pid_, SIGSTOP); }
    void Resume() const { kill(pid_, SIGCONT); }

    std::string Said() const
    {
        std::ifstream in(out_path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Whether it has said `line` (whole, with its line end) within the time.
    bool Says(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        for (const auto until = std::chrono::steady_clock::now() + limit;;) {
            if (Count(line) > 0) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    bool Ready() const { return Says("ready"); }
    // A command on its stdin, done once it says so.
    bool Tell(const std::string& command) const
    {
        const std::string line = command + "\n";
        const std::string done = "did " + command;
        const auto before = Count(done);
        if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);;) {
            if (Count(done) > before) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // How often it said `line`.
    std::size_t Count(const std::string& line) const
    {
        // Appended, not "\n" + ...: GCC 12 at -O3 sees an overlap in that which is not there.
        std::string said(1, '\n'), whole(1, '\n');
        said += Said();
        whole += line;
        whole += '\n';
        std::size_t count = 0;
        for (auto at = said.find(whole); at != std::string::npos; at = said.find(whole, at + 1)) ++count;
        return count;
    }

private:
    // Debian's python3, where python3-dbus is, whatever is first on the path.
    static std::vector<std::string> Python(const std::string& script, const std::vector<std::string>& args)
    {
        std::vector<std::string> command{"/usr/bin/python3", script};
        command.insert(command.end(), args.begin(), args.end());
        return command;
    }
    static int& Made()
    {
        static int count = 0;
        return count;
    }

    std::string out_path_;
    pid_t pid_ = -1;
    int input_ = -1;
};
