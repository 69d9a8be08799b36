// A private KWin for a test: kwin_wayland on its virtual backend (with
// Xwayland when asked), on a session bus of its own, with the outputs given
// at start: their count, their size on the desktop and their scale, which
// KWin meets with wp_fractional_scale_v1 where it is not whole. Read back
// through org.kde.KWin.ScreenShot2 (kwin_session.py), in the outputs' own
// pixels; windows are steered through KWin's scripting. It composites with OpenGL,
// Mesa's llvmpipe without a GPU: its screenshots are an OpenGL effect's
// (with QPainter there are none).
//
// Debian's kwin_wayland carries the file capability cap_sys_resource,
// which a container may refuse it (exec then fails): a copy, which drops
// it, runs instead, under a name that still ends in kwin_wayland (KWin
// looks for its helpers by its own name).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "PrivateCompositor.h"

class KwinServer : public PrivateCompositor {
public:
    // `count` outputs side by side, each width x height on the desktop at
    // `scale` (so width x scale pixels across).
    explicit KwinServer(int width = 800, int height = 600, double scale = 1, int count = 1, bool xwayland = false)
        : folder_("kwin"), runtime_(folder_.Make("runtime")), bus_(folder_, "session")
    {
        using namespace private_compositor;
        if (folder_.Path().empty() || bus_.Address().empty()) return;
        const auto copy = folder_.Make("bin") / "kwin_wayland";
        std::error_code failed;
        std::filesystem::copy_file("/usr/bin/kwin_wayland", copy, failed);
        if (failed) return;
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
        char scaled[32];
        std::snprintf(scaled, sizeof scaled, "%g", scale);
        // Its own home: nothing of the user's kwinrc, nor any KDE session's.
        const auto home = folder_.Make("home");
        std::vector<std::string> args{copy.string(),     "--virtual",
                                      "--width",         std::to_string(width),
                                      "--height",        std::to_string(height),
                                      "--scale",         scaled,
                                      "--output-count",  std::to_string(count),
                                      "--socket",        "tarnwave-test",
                                      "--no-lockscreen", "--no-global-shortcuts"};
        if (xwayland) args.push_back("--xwayland");
        pid_ = StartGroup(
            args,
            {"XDG_RUNTIME_DIR=" + runtime_.string(), "DBUS_SESSION_BUS_ADDRESS=" + bus_.Address(),
             "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
             "XDG_DATA_HOME=" + (home / ".local/share").string(), "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1",
             // The tests' hands, KWin's fake input, taken without asking.
             "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1"},
            {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}, folder_.Path() / "kwin.log");
        // Up once it listens and answers on the bus (it takes its name
        // there once its outputs and scripting are in place).
        up_ = Await(std::chrono::seconds(15), [&] { return std::filesystem::exists(runtime_ / "tarnwave-test"); }) &&
              Session({"ready"}, std::chrono::seconds(15));
    }
    ~KwinServer() override { Stop(); }
    KwinServer(const KwinServer&) = delete;
    KwinServer& operator=(const KwinServer&) = delete;

    bool Up() const override { return up_; }
    std::vector<std::string> Environment() const override
    {
        return {"XDG_RUNTIME_DIR=" + runtime_.string(), "WAYLAND_DISPLAY=tarnwave-test"};
    }
    // The first output.
    std::filesystem::path Screenshot(const std::filesystem::path& folder) const override
    {
        return Shot(folder, OutputName(0));
    }
    std::filesystem::path Shot(const std::filesystem::path& folder, const std::string& output) const
    {
        std::filesystem::create_directories(folder);
        auto path = folder / "kwin.png";
        std::filesystem::remove(path);
        if (!Session({"screenshot", output, path.string()})) return {};
        return path;
    }
    // Runs a KWin script (its JavaScript API: workspace, clients, ...) to
    // its end: whether KWin took it.
    bool Script(const std::string& source) const { return Session({"script", source}); }
    // Minimises, or brings back, the windows of this app id.
    bool Minimise(const std::string& app_id, bool minimised) const
    {
        return Script(
            "for (const client of workspace.clientList())\n"
            "    if (client.resourceClass == '" +
            app_id + "') client.minimized = " + (minimised ? "true" : "false") + ";\n");
    }
#ifdef TARNWAVE_KDE_OUTPUT_SCALE
    // One output at its own scale, as the display settings would set it;
    // whether KWin applied it.
    bool Scale(int output, double scale) const
    {
        char scaled[32];
        std::snprintf(scaled, sizeof scaled, "%g", scale);
        // A client of a moment, whose objects go with its connection: not a
        // leak for a sanitizer build's checker to end it over.
        auto environment = Environment();
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        return private_compositor::Run({TARNWAVE_KDE_OUTPUT_SCALE, OutputName(output), scaled}, environment);
    }
#endif
    // The virtual backend's names, from 0.
    static std::string OutputName(int index) { return "Virtual-" + std::to_string(index); }
    pid_t Pid() const { return pid_; }

    void Stop() override { private_compositor::KillGroup(pid_); }

private:
    bool Session(std::vector<std::string> args, std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        args.insert(args.begin(), {private_compositor::Python, private_compositor::Script("kwin_session.py")});
        return private_compositor::Run(args, {"DBUS_SESSION_BUS_ADDRESS=" + bus_.Address()}, limit);
    }

    private_compositor::Folder folder_;
    std::filesystem::path runtime_;
    private_compositor::PrivateBus bus_;
    pid_t pid_ = -1;
    bool up_ = false;
};
