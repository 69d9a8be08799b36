// A private sway for a test: wlroots' headless backend, drawn by pixman (no
// GPU, and no GL for it either), no input devices, and Xwayland only when
// asked (then started with sway, not on an X client's first call). Its
// outputs (HEADLESS-1, more made on demand) are set through swaymsg, and
// read back with grim, in the outputs' own pixels. sway refuses to run as
// root: under root it runs as nobody, in a runtime folder of nobody's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "PrivateCompositor.h"

// One output of a mode and a scale: as a screen of width x height pixels
// would be, and so width / scale x height / scale on the desktop.
struct SwayOutput {
    int width = 800, height = 600;
    double scale = 1;
};

class SwayServer : public PrivateCompositor {
public:
    using Output = SwayOutput;

    explicit SwayServer(const std::vector<Output>& outputs = {Output{}}, bool xwayland = false)
        : as_(private_compositor::Unprivileged()), folder_("sway", as_)
    {
        using namespace private_compositor;
        if (folder_.Path().empty()) return;
        runtime_ = folder_.Make("runtime", as_);
        std::string config = xwayland ? "xwayland force\n" : "xwayland disable\n";
        for (std::size_t i = 0; i < outputs.size(); ++i)
            config += "output " + OutputName(static_cast<int>(i)) + " " + Mode(outputs[i]) + "\n";
        const auto file = folder_.Write("config", config, as_);
        pid_ = StartGroup(As(as_, {"sway", "-c", file.string()}),
                          {"XDG_RUNTIME_DIR=" + runtime_.string(), "HOME=" + folder_.Path().string(),
                           "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"},
                          {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "XDG_CONFIG_HOME"}, folder_.Path() / "sway.log");
        // Up once both its sockets are there and it answers on the one.
        const bool listening = Await(std::chrono::seconds(10), [&] {
            for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
                const std::string name = entry.path().filename();
                if (name.starts_with("wayland-") && !name.ends_with(".lock")) socket_ = name;
                if (name.starts_with("sway-ipc.")) ipc_ = entry.path();
            }
            return !socket_.empty() && !ipc_.empty();
        });
        if (!listening || !Command({"-t", "get_version"})) return;
        // The headless backend starts with one output; the others are made.
        for (std::size_t i = 1; i < outputs.size(); ++i)
            if (!Command({"create_output"})) return;
        up_ = true;
    }
    ~SwayServer() override { Stop(); }
    SwayServer(const SwayServer&) = delete;
    SwayServer& operator=(const SwayServer&) = delete;

    bool Up() const override { return up_; }
    std::vector<std::string> Environment() const override
    {
        return {"XDG_RUNTIME_DIR=" + runtime_.string(), "WAYLAND_DISPLAY=" + socket_, "SWAYSOCK=" + ipc_.string()};
    }
    // The whole layout; with `output`, that output alone.
    std::filesystem::path Screenshot(const std::filesystem::path& folder) const override { return Shot(folder, ""); }
    std::filesystem::path Shot(const std::filesystem::path& folder, const std::string& output) const
    {
        std::filesystem::create_directories(folder);
        auto path = folder / "sway.png";
        std::filesystem::remove(path);
        std::vector<std::string> args{"grim"};
        if (!output.empty()) args.insert(args.end(), {"-o", output});
        args.push_back(path.string());
        if (!private_compositor::Run(args, Environment()) || !std::filesystem::exists(path)) return {};
        return path;
    }
    // Whether swaymsg with these arguments succeeded ("workspace 2",
    // "output HEADLESS-1 scale 2", ...).
    bool Command(const std::vector<std::string>& args, std::string* reply = nullptr) const
    {
        std::vector<std::string> line{"swaymsg"};
        line.insert(line.end(), args.begin(), args.end());
        std::string said;
        const bool done = private_compositor::Run(line, Environment(), std::chrono::seconds(10), &said);
        if (reply) *reply = said;
        // swaymsg exits 0 for a command sway refused, and says so.
        return done && said.find("\"success\": false") == std::string::npos;
    }
    // An output's name: the headless backend numbers them from 1.
    static std::string OutputName(int index) { return "HEADLESS-" + std::to_string(index + 1); }
    static std::string Mode(const Output& output)
    {
        char scale[32];
        std::snprintf(scale, sizeof scale, "%g", output.scale);
        return "resolution " + std::to_string(output.width) + "x" + std::to_string(output.height) + " scale " + scale;
    }
    pid_t Pid() const { return pid_; }

    void Stop() override { private_compositor::KillGroup(pid_); }

private:
    private_compositor::RunAs as_;
    private_compositor::Folder folder_;
    std::filesystem::path runtime_, ipc_;
    std::string socket_;
    pid_t pid_ = -1;
    bool up_ = false;
};
