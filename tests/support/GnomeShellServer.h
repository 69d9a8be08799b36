// A private GNOME desktop for a test: gnome-shell (mutter) as a headless
// Wayland compositor with virtual monitors, with Xwayland only when asked,
// on session and system buses of its own, in a home of its own. Its monitors' scale is set
// through org.gnome.Mutter.DisplayConfig; it is read back through
// org.gnome.Shell.Screenshot (gnome_shell_session.py), in the monitors' own
// pixels. Under root it runs as nobody: GNOME tells root, in a notification
// over the desktop, that it should not run a session.
//
// As a user's session does, it starts in the overview, which shows windows
// small: it is closed once the shell has started. What else would cover a
// window is kept away by its settings: no animations, no hot corner (no
// pointer comes near, but the overview would open there), no blanking, and
// no notice that the screen cannot lock without GDM.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PrivateCompositor.h"

class GnomeShellServer : public PrivateCompositor {
public:
    // Monitors of these sizes ("WxH", in their own pixels) side by side, at
    // `scale` (mutter offers 2 on a monitor of 1600 x 960 pixels or more).
    explicit GnomeShellServer(const std::vector<std::string>& monitors = {"800x600"}, double scale = 1,
                              bool xwayland = false)
        : as_(private_compositor::Unprivileged()), folder_("gnome-shell", as_), session_(folder_, "session"),
          system_(folder_, "system")
    {
        using namespace private_compositor;
        if (folder_.Path().empty() || session_.Address().empty() || system_.Address().empty()) return;
        runtime_ = folder_.Make("runtime", as_);
        shots_ = folder_.Make("shots", as_);
        const auto home = folder_.Make("home", as_);
        // GSettings from a key file here, not dconf (which would need a
        // service the private bus does not start).
        folder_.Write("home/.config/glib-2.0/settings/keyfile",
                      "[org/gnome/desktop/interface]\n"
                      "enable-animations=false\n"
                      "enable-hot-corners=false\n"
                      "[org/gnome/desktop/session]\n"
                      "idle-delay=uint32 0\n"
                      "[org/gnome/shell]\n"
                      "welcome-dialog-last-shown-version='999'\n",
                      as_);
        // The lock screen's notice is given once a user.
        folder_.Write("home/.local/share/gnome-shell/lock-warning-shown", "", as_);
        std::vector<std::string> args{"gnome-shell", "--headless", "--wayland", "--wayland-display", "tarnwave-test"};
        if (!xwayland) args.push_back("--no-x11");
        for (const auto& monitor : monitors) args.insert(args.end(), {"--virtual-monitor", monitor});
        log_ = folder_.Path() / "gnome-shell.log";
        pid_ = StartGroup(
            As(as_, args),
            {"XDG_RUNTIME_DIR=" + runtime_.string(), "HOME=" + home.string(),
             "XDG_CONFIG_HOME=" + (home / ".config").string(), "XDG_DATA_HOME=" + (home / ".local/share").string(),
             "XDG_CACHE_HOME=" + (home / ".cache").string(), "GSETTINGS_BACKEND=keyfile",
             "DBUS_SESSION_BUS_ADDRESS=" + session_.Address(), "DBUS_SYSTEM_BUS_ADDRESS=" + system_.Address()},
            {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"}, log_);
        // Started once it says so, its startup animation (the overview's
        // opening) done.
        const bool started = Await(std::chrono::seconds(20), [&] {
            std::ifstream in(log_);
            const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            return said.find("GNOME Shell started at") != std::string::npos;
        });
        char scaled[32];
        std::snprintf(scaled, sizeof scaled, "%g", scale);
        up_ = started && std::filesystem::exists(runtime_ / "tarnwave-test") && Session({"ready", scaled});
    }
    ~GnomeShellServer() override { Stop(); }
    GnomeShellServer(const GnomeShellServer&) = delete;
    GnomeShellServer& operator=(const GnomeShellServer&) = delete;

    bool Up() const override { return up_; }
    std::vector<std::string> Environment() const override
    {
        return {"XDG_RUNTIME_DIR=" + runtime_.string(), "WAYLAND_DISPLAY=tarnwave-test"};
    }
    // The whole stage, every monitor.
    std::filesystem::path Screenshot(const std::filesystem::path& folder) const override
    {
        // The shell writes the file itself, as its user: into a folder of
        // that user's, then moved.
        const auto made = shots_ / "gnome-shell.png";
        std::filesystem::remove(made);
        if (!Session({"screenshot", made.string()}) || !std::filesystem::exists(made)) return {};
        std::filesystem::create_directories(folder);
        auto path = folder / "gnome-shell.png";
        std::filesystem::copy_file(made, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    // Every monitor at that scale; whether mutter took it.
    bool Scale(double scale) const { return Scales({scale}); }
    // Each monitor at its own scale, in the order given at the start (one
    // for all); side by side as before.
    bool Scales(const std::vector<double>& scales) const
    {
        std::vector<std::string> args{"scale"};
        for (const double scale : scales) {
            char scaled[32];
            std::snprintf(scaled, sizeof scaled, "%g", scale);
            args.push_back(scaled);
        }
        return Session(args);
    }
    // The session bus the shell is on, with its idle monitor: a client
    // that follows the session goes on it too.
    const std::string& SessionBus() const { return session_.Address(); }
    // Opens or closes the overview.
    bool Overview(bool shown) const { return Session({"overview", shown ? "on" : "off"}); }
    pid_t Pid() const { return pid_; }

    void Stop() override { private_compositor::KillGroup(pid_); }

private:
    bool Session(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {private_compositor::Python, private_compositor::Script("gnome_shell_session.py")});
        return private_compositor::Run(args, {"DBUS_SESSION_BUS_ADDRESS=" + session_.Address()});
    }

    private_compositor::RunAs as_;
    private_compositor::Folder folder_;
    private_compositor::PrivateBus session_, system_;
    std::filesystem::path runtime_, shots_, log_;
    pid_t pid_ = -1;
    bool up_ = false;
};
