// A private X server for a test: Xvfb on the first free display number,
// gone when the test is done; and the test's own connection to one.
#pragma once

#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// The line a server started by a test writes on `fd` once it is ready
// (Xvfb its display number, dbus-daemon its address), without the newline;
// empty if it wrote none before it went. Closes fd.
inline std::string ReadyLine(int fd)
{
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    close(fd);
    return line;
}

class XvfbServer {
public:
    // A screen of the given size ("WxH") and depth in bits per pixel; of
    // the given resolution too, in dots per inch, when it is not 0.
    explicit XvfbServer(int depth = 24, const std::string& size = "1024x768", int dpi = 0)
    {
        const std::string resolution = std::to_string(dpi);
        const std::string screen = size + "x" + std::to_string(depth);
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            const char* args[] = {
                "Xvfb", "-displayfd",           fd.c_str(),         "-screen", "0", screen.c_str(), "-nolisten",
                "tcp",  dpi ? "-dpi" : nullptr, resolution.c_str(), nullptr};
            execvp("Xvfb", const_cast<char**>(args));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes its display number once it accepts clients.
        const std::string number = ReadyLine(ready[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XvfbServer() { Stop(); }
    // Ends the server now, as a crash or a logout would for its clients.
    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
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
    // Ends the server now, as a crash or a logout would for its clients.
    void Stop()
    {
        Close();
        server_.Stop();
    }

private:
    XvfbServer server_;
    ::Display* connection_ = nullptr;
};
