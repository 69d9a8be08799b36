// A private Wayland compositor for a test: weston, with a runtime folder of
// its own, gone when the test is done. On an X server it runs as a window
// there (the x11 backend, with a seat); without one, headless, which has no
// seat at all. What its output shows is read back with weston's own
// screenshooter, in the output's pixels.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

class WestonServer {
public:
    // x_display ":N" for the x11 backend; empty for the headless one.
    // `options`: the backend's --width, --height, --scale; --xwayland.
    explicit WestonServer(const std::string& x_display, const std::vector<std::string>& options = {})
    {
        char made[] = "/tmp/tarnwave-wayland-XXXXXX";
        if (!mkdtemp(made)) return;
        runtime_ = made;
        chmod(made, 0700);
        pid_ = fork();
        if (pid_ == 0) {
            // A group of its own, with the clients and the Xwayland it starts.
            setpgid(0, 0);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            // -i 0: an idle output stops repainting (an --idle-time in
            // `options` comes later, and counts).
            const std::string log = "--log=" + runtime_ + "/weston.log";
            std::vector<const char*> args{"weston", "--socket=tarnwave-test", "-i", "0", log.c_str()};
            if (x_display.empty()) {
                unsetenv("DISPLAY");
                args.push_back("--backend=headless-backend.so");
            } else {
                setenv("DISPLAY", x_display.c_str(), 1);
                // --debug offers the screenshooter.
                for (const char* arg : {"--backend=x11-backend.so", "--use-pixman", "--debug"}) args.push_back(arg);
            }
            for (const auto& option : options) args.push_back(option.c_str());
            args.push_back(nullptr);
            execvp(args[0], const_cast<char**>(args.data()));
            _exit(127);
        }
        if (pid_ > 0) setpgid(pid_, pid_); // either side may get there first
        // Up once its socket is there.
        const auto socket = std::filesystem::path(runtime_) / "tarnwave-test";
        for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        up_ = std::filesystem::exists(socket);
    }
    ~WestonServer()
    {
        Stop();
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
    }
    WestonServer(const WestonServer&) = delete;
    WestonServer& operator=(const WestonServer&) = delete;

    bool Up() const { return up_; }
    // What a client needs to find it.
    std::vector<std::string> Environment() const
    {
        return {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=tarnwave-test"};
    }
    // The output as a PNG file that weston's screenshooter writes into
    // `folder`; empty if it wrote none.
    std::filesystem::path Screenshot(const std::filesystem::path& folder) const
    {
        std::filesystem::create_directories(folder);
        for (const auto& old : std::filesystem::directory_iterator(folder)) std::filesystem::remove(old.path());
        const std::string command = "cd '" + folder.string() + "' && XDG_RUNTIME_DIR='" + runtime_ +
                                    "' WAYLAND_DISPLAY=tarnwave-test weston-screenshooter >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return {};
        for (const auto& made : std::filesystem::directory_iterator(folder))
            if (made.path().extension() == ".png") return made.path();
        return {};
    }
    pid_t Pid() const { return pid_; }
    // With --xwayland: the X display it serves (":N"), once it says so.
    std::string XwaylandDisplay() const
    {
        const std::string says = "xserver listening on display ";
        for (int i = 0; i < 250; ++i) {
            std::ifstream log(runtime_ + "/weston.log");
            for (std::string line; std::getline(log, line);)
                if (const auto at = line.find(says); at != std::string::npos) return line.substr(at + says.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    // Ends the compositor now, as a crash or a logout would for its clients.
    void Stop()
    {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string runtime_;
    bool up_ = false;
};
