// A private X server for a test: Xvfb on the first free display number,
// gone when the test is done; and the test's own connection to one.
#pragma once

#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Starts a server that says it is ready by writing a line on a descriptor
// it is told of (Xvfb its display number, dbus-daemon its address), with
// its output going nowhere, and waits for that line. `args` is its command
// line, "{fd}" in an argument standing for the descriptor's number. The
// server's pid (-1 if it could not start), and in `line` what it wrote,
// without the newline: empty if it went before writing any.
inline pid_t StartAndAwaitReady(std::vector<std::string> args, std::string& line)
{
    line.clear();
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        std::vector<char*> argv;
        for (auto& arg : args) {
            if (const auto at = arg.find("{fd}"); at != std::string::npos) arg.replace(at, 4, std::to_string(ready[1]));
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(ready[1]);
    char c = 0;
    while (pid > 0 && read(ready[0], &c, 1) == 1 && c != '\n') line += c;
    close(ready[0]);
    return pid;
}

class XvfbServer {
public:
    // A screen of the given size ("WxH") and depth in bits per pixel; of
    // the given resolution too, in dots per inch, when it is not 0.
    explicit XvfbServer(int depth = 24, const std::string& size = "1024x768", int dpi = 0)
    {
        std::vector<std::string> args{
            "Xvfb", "-displayfd", "{fd}", "-screen", "0", size + "x" + std::to_string(depth), "-nolisten", "tcp"};
        if (dpi) args.insert(args.end(), {"-dpi", std::to_string(dpi)});
        std::string number;
        pid_ = StartAndAwaitReady(args, number);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XvfbServer() { Stop(); }
    // Ends the server now, as a crash or a logout would for its clients;
    // SIGTERM shuts it down as it means to, closing each connection.
    void Stop(int signal = SIGKILL)
    {
        if (pid_ > 0) {
            kill(pid_, signal);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Display() const { return display_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A connection to an X server the test did not start (Xwayland's, say),
// closed on every way out. Null when it took none.
class XConnection {
public:
    explicit XConnection(const std::string& display) : connection_(XOpenDisplay(display.c_str())) {}
    ~XConnection()
    {
        if (connection_) XCloseDisplay(connection_);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    ::Display* Get() const { return connection_; }

private:
    ::Display* connection_;
};

// A private X server and the test's connection to it, closed before the
// server goes on every way out of the test, a failed assertion among them.
class XvfbDisplay {
public:
    explicit XvfbDisplay(int depth = 24, const std::string& size = "1024x768", int dpi = 0) : server_(depth, size, dpi)
    {
        if (!server_.Display().empty()) connection_ = XOpenDisplay(server_.Display().c_str());
    }
    ~XvfbDisplay() { Close(); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Null when the server did not start or took no connection.
    ::Display* Connection() const { return connection_; }
    // ":N", for the programs under test.
    const std::string& Display() const { return server_.Display(); }
    pid_t Pid() const { return server_.Pid(); }
    // Lets go of the server, leaving it running.
    void Close()
    {
        if (connection_) XCloseDisplay(connection_);
        connection_ = nullptr;
    }
    // Ends the server now, as a crash or a logout would for its clients
    // (SIGTERM: as a shutdown would).
    void Stop(int signal = SIGKILL)
    {
        Close();
        server_.Stop(signal);
    }

private:
    XvfbServer server_;
    ::Display* connection_ = nullptr;
};
