// The screensaver (--saver) and the live background (--background) on the
// Wayland desktops people run: sway, KWin and GNOME's gnome-shell, each
// headless and private, with two outputs, at scales 1 and 2. A person's
// hands are virtual_input (sway, KWin) or mutter's remote desktop (GNOME);
// what the desktop says on its buses (logind, UPower, the screensaver
// services, gnome-session's inhibitors) comes from stand-ins. Pictures are
// read from the outputs where they must be exact, and counted from the
// program's WAYLAND_DEBUG=client trace elsewhere. One compositor of each
// kind serves every case, started at its first.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BusStandIns.h"
#include "EndToEnd.h"
#include "GnomeShellServer.h"
#include "KwinServer.h"
#include "Screenshot.h"
#include "SwayServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using private_compositor::Installed;

enum class Kind { Sway, Kwin, GnomeShell };

struct Desktop {
    const char* name;
    Kind kind;
    std::vector<const char*> needs; // programs it takes to run it, read it back and touch it
    // Asks no pictures of a surface that a full-screen window covers (KWin
    // asks all the same, and a client is told nothing else of it).
    bool covered_unasked;
};

void PrintTo(const Desktop& desktop, std::ostream* out)
{
    *out << desktop.name;
}

// One output: its size in its own pixels, and its scale.
struct Screen {
    int width, height;
    double scale;
};

// The outputs of each, side by side. KWin's virtual outputs are as large
// on the desktop at its start, at one scale; the second is scaled after.
std::vector<Screen> Screens(Kind kind)
{
    if (kind == Kind::Kwin) return {{800, 600, 1}, {800, 600, 2}};
    return {{800, 600, 1}, {1600, 1200, 2}};
}

// True if it holds within the time, looked at every 20 ms.
bool Until(std::chrono::milliseconds limit, const std::function<bool()>& holds)
{
    return private_compositor::Await(limit, holds);
}

// A desktop of the kind, with the buses the program is given beside it (a
// "system" bus of its own for logind and UPower; on GNOME the shell's own
// session bus, where its idle monitor is, else one of its own) and a
// person's hands, plugged in for the compositor's life.
class Desk {
public:
    explicit Desk(Kind kind) : kind_(kind), screens_(Screens(kind))
    {
        switch (kind) {
        case Kind::Sway: {
            std::vector<SwayServer::Output> outputs;
            for (const Screen& screen : screens_) outputs.push_back({screen.width, screen.height, screen.scale});
            compositor_ = std::make_unique<SwayServer>(outputs);
            break;
        }
        case Kind::Kwin: {
            auto kwin = std::make_unique<KwinServer>(screens_[0].width, screens_[0].height, 1,
                                                     static_cast<int>(screens_.size()));
            if (kwin->Up() && !kwin->Scale(1, screens_[1].scale)) {
                why_ = "KWin did not take its second output's scale";
                return;
            }
            compositor_ = std::move(kwin);
            break;
        }
        case Kind::GnomeShell: {
            std::vector<std::string> monitors;
            std::vector<double> scales;
            for (const Screen& screen : screens_) {
                monitors.push_back(std::to_string(screen.width) + "x" + std::to_string(screen.height));
                scales.push_back(screen.scale);
            }
            auto shell = std::make_unique<GnomeShellServer>(monitors);
            if (shell->Up() && !shell->Scales(scales)) {
                why_ = "gnome-shell did not take its monitors' scales";
                return;
            }
            compositor_ = std::move(shell);
            break;
        }
        }
        if (!compositor_->Up()) {
            why_ = "the compositor did not start";
            return;
        }
        if (kind != Kind::GnomeShell) own_session_ = std::make_unique<PrivateBus>();
        if (system_.Address().empty() || SessionBus().empty()) {
            why_ = "the buses did not start";
            return;
        }
        if (kind == Kind::GnomeShell)
            hands_ = std::make_unique<StandIn>(TARNWAVE_GNOME_INPUT, std::vector<std::string>{},
                                               std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + SessionBus()});
        else
            hands_ = std::make_unique<StandIn>(std::vector<std::string>{TARNWAVE_VIRTUAL_INPUT},
                                               compositor_->Environment());
        if (!hands_->Ready()) {
            why_ = "no virtual input: " + hands_->Said();
            return;
        }
        // A headless mutter has a keyboard from its first key on, and that
        // key goes to no client yet: a shift, before any program is there.
        if (kind == Kind::GnomeShell && !Touch("key 42")) why_ = "no keyboard";
    }

    // Empty once it is all there.
    const std::string& Why() const { return why_; }
    const std::vector<Screen>& Outputs() const { return screens_; }
    const std::string& SessionBus() const
    {
        return kind_ == Kind::GnomeShell ? dynamic_cast<GnomeShellServer&>(*compositor_).SessionBus()
                                         : own_session_->Address();
    }
    const std::string& SystemBus() const { return system_.Address(); }

    // What a program on this desktop is given: the compositor and the buses.
    std::vector<std::string> Environment() const
    {
        auto environment = compositor_->Environment();
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + SessionBus());
        environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + SystemBus());
        return environment;
    }

    // A person's doing: "move DX DY", "click", "key CODE"; true once the
    // compositor has it.
    bool Touch(const std::string& what) const { return hands_->Tell(what); }
    // A hand's twitch, back where it was: input, for the idle time's start.
    bool Twitch() const { return Touch("move 2 0") && Touch("move -2 0"); }
    // The desktop's pointer shows over the background, as it should, and
    // sway's headless outputs draw it into what grim reads: gone from them
    // once it is still (KWin's screenshots leave it out).
    bool PointerOutOfTheWay() const
    {
        if (kind_ != Kind::Sway) return true;
        const bool hidden = dynamic_cast<SwayServer&>(*compositor_).Command({"seat", "*", "hide_cursor", "100"}) &&
                            Twitch();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return hidden;
    }

    // Output `index` as it shows, in its own pixels; empty if it could not
    // be read.
    Picture Shot(int index, const std::filesystem::path& folder) const
    {
        switch (kind_) {
        case Kind::Sway:
            return ReadScreenshot(
                dynamic_cast<SwayServer&>(*compositor_).Shot(folder, SwayServer::OutputName(index)));
        case Kind::Kwin:
            return ReadScreenshot(
                dynamic_cast<KwinServer&>(*compositor_).Shot(folder, KwinServer::OutputName(index)));
        case Kind::GnomeShell: {
            // mutter lays its monitors out in their pixels (its layout by
            // desktop units is an experimental feature), and takes the whole
            // stage so, each monitor exact: cut out of it.
            const Picture stage = ReadScreenshot(compositor_->Screenshot(folder));
            int x = 0;
            for (int i = 0; i < index; ++i) x += screens_[static_cast<std::size_t>(i)].width;
            const Screen& screen = screens_[static_cast<std::size_t>(index)];
            if (stage.width < x + screen.width || stage.height < screen.height) return {};
            return Crop(stage, x, 0, screen.width, screen.height);
        }
        }
        return {};
    }

private:
    Kind kind_;
    std::vector<Screen> screens_;
    std::string why_;
    std::unique_ptr<PrivateCompositor> compositor_;
    PrivateBus system_;
    std::unique_ptr<PrivateBus> own_session_;
    std::unique_ptr<StandIn> hands_;
};

// What a WAYLAND_DEBUG=client trace says of the program's covers (the
// surfaces made layer surfaces, or full-screen windows on an output): how
// many were made and live still, and the pictures each output's covers
// have had (commits of a buffer attached), the outputs in the order the
// program bound them.
struct CoverTrace {
    long made = 0, alive = 0;
    std::vector<long> pictures;

    long Total() const
    {
        long total = 0;
        for (const long each : pictures) total += each;
        return total;
    }
    long On(std::size_t output) const { return output < pictures.size() ? pictures[output] : 0; }
};

long ObjectAt(const std::string& line, const char* what)
{
    const auto at = line.find(what);
    return at == std::string::npos ? -1 : std::strtol(line.c_str() + at + std::strlen(what), nullptr, 10);
}

// libwayland's lines: "[1234.567] ..." each.
bool TraceLine(const std::string& line)
{
    return line.starts_with("[") && line.find("] ") != std::string::npos;
}

CoverTrace ReadCovers(const std::string& trace)
{
    CoverTrace read;
    std::vector<long> outputs;            // wl_output objects, as bound
    std::map<long, long> covers;          // cover surface -> its output's place, -1 until known
    std::map<long, long> xdg_surfaces;    // xdg_surface -> its surface
    std::map<long, long> toplevels;       // xdg_toplevel -> its surface
    std::set<long> attached;
    const auto place = [&](long output) -> long {
        for (std::size_t i = 0; i < outputs.size(); ++i)
            if (outputs[i] == output) return static_cast<long>(i);
        return -1;
    };
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" -> ") == std::string::npos) continue; // the program's requests alone
        // The program's own registry is the first; libdecor's plugin binds the outputs on its own.
        if (line.find("-> wl_registry@2.bind(") != std::string::npos && line.find("\"wl_output\"") != std::string::npos) {
            outputs.push_back(ObjectAt(line, "[unknown]@"));
        } else if (line.find(".get_layer_surface(") != std::string::npos) {
            covers[ObjectAt(line, ", wl_surface@")] = place(ObjectAt(line, "wl_output@"));
            ++read.made;
        } else if (line.find(".get_xdg_surface(") != std::string::npos) {
            xdg_surfaces[ObjectAt(line, "xdg_surface@")] = ObjectAt(line, ", wl_surface@");
        } else if (line.find(".get_toplevel(") != std::string::npos) {
            toplevels[ObjectAt(line, "xdg_toplevel@")] = xdg_surfaces[ObjectAt(line, "xdg_surface@")];
        } else if (line.find(".set_fullscreen(wl_output@") != std::string::npos) {
            const long surface = toplevels[ObjectAt(line, "xdg_toplevel@")];
            if (!covers.count(surface)) ++read.made;
            covers[surface] = place(ObjectAt(line, "(wl_output@"));
        } else if (line.find("-> wl_surface@") != std::string::npos) {
            const long surface = ObjectAt(line, "-> wl_surface@");
            const auto cover = covers.find(surface);
            if (cover == covers.end()) continue;
            if (line.find(".attach(wl_buffer@") != std::string::npos) {
                attached.insert(surface);
            } else if (line.find(".commit()") != std::string::npos && attached.erase(surface)) {
                if (cover->second < 0) continue;
                const auto at = static_cast<std::size_t>(cover->second);
                if (read.pictures.size() <= at) read.pictures.resize(at + 1);
                ++read.pictures[at];
            } else if (line.find(".destroy()") != std::string::npos) {
                covers.erase(cover);
                attached.erase(surface);
            }
        }
    }
    read.alive = static_cast<long>(covers.size());
    if (read.pictures.size() < outputs.size()) read.pictures.resize(outputs.size());
    return read;
}

// What the program wrote on stderr other than the trace.
std::string Said(const std::string& err)
{
    std::string said;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (!TraceLine(line)) said += line + "\n";
    return said;
}

class WaylandSaver : public testing::TestWithParam<Desktop> {
protected:
    static std::map<Kind, std::unique_ptr<Desk>>& Desks()
    {
        static std::map<Kind, std::unique_ptr<Desk>> desks;
        return desks;
    }
    static void TearDownTestSuite() { Desks().clear(); }

    void SetUp() override
    {
        for (const char* program : GetParam().needs)
            if (!Installed(program)) GTEST_SKIP() << "no " << program << " here, for " << GetParam().name;
        auto& desk = Desks()[GetParam().kind];
        if (!desk) desk = std::make_unique<Desk>(GetParam().kind);
        desk_ = desk.get();
        ASSERT_EQ(desk_->Why(), "") << GetParam().name;
    }
    void TearDown() override { std::filesystem::remove_all(shots_); }

    bool Gnome() const { return GetParam().kind == Kind::GnomeShell; }
    std::size_t Outputs() const { return desk_->Outputs().size(); }

    // The program on the desktop, traced.
    std::unique_ptr<ChildProcess> Run(const std::vector<std::string>& args) const
    {
        auto environment = desk_->Environment();
        environment.insert(environment.end(), {"WAYLAND_DEBUG=client", "ASAN_OPTIONS=detect_leaks=0"});
        // Its session is logind's "auto" one, the stand-in's.
        return std::make_unique<ChildProcess>(
            TARNWAVE_PROGRAM, args, std::vector<std::string>{"DISPLAY", "SDL_VIDEODRIVER", "XDG_SESSION_ID"},
            environment);
    }
    std::unique_ptr<ChildProcess> Saver(int idle_seconds) const
    {
        return Run({"--saver", "--idle", std::to_string(idle_seconds)});
    }
    // A stand-in of desktop_services.py, on the system bus for logind and
    // UPower, else on the session bus.
    std::unique_ptr<StandIn> Service(const std::vector<std::string>& args) const
    {
        const bool system = args.front() == "logind" || args.front() == "upower";
        auto service = std::make_unique<StandIn>(
            TARNWAVE_DESKTOP_SERVICES, args,
            std::vector<std::string>{system ? "DBUS_SYSTEM_BUS_ADDRESS=" + desk_->SystemBus()
                                            : "DBUS_SESSION_BUS_ADDRESS=" + desk_->SessionBus()});
        EXPECT_TRUE(service->Ready()) << args.front() << ": " << service->Said();
        return service;
    }

    // Ends it as a session's end does: by SIGTERM, with nothing said.
    static void End(ChildProcess& program)
    {
        ASSERT_TRUE(program.Running()) << "ended early: " << Said(program.Err());
        program.Signal(SIGTERM);
        EXPECT_TRUE(program.StoppedBy(SIGTERM, 5s)) << "status " << program.WaitFor(0ms).value_or(-2);
        EXPECT_EQ(Said(program.Err()), "");
    }

    static CoverTrace Covers(const ChildProcess& program) { return ReadCovers(program.Err()); }
    // Every output covered, each cover drawn on.
    bool Covered(const ChildProcess& program) const
    {
        const CoverTrace trace = Covers(program);
        if (trace.alive != static_cast<long>(Outputs())) return false;
        for (std::size_t i = 0; i < Outputs(); ++i)
            if (trace.On(i) == 0) return false;
        return true;
    }
    bool AwaitCovered(const ChildProcess& program, std::chrono::milliseconds limit) const
    {
        return Until(limit, [&] { return Covered(program); });
    }
    // Pictures drawn over the time, on each output.
    std::vector<long> DrawnOver(const ChildProcess& program, std::chrono::milliseconds over) const
    {
        const CoverTrace before = Covers(program);
        std::this_thread::sleep_for(over);
        const CoverTrace after = Covers(program);
        std::vector<long> drawn;
        for (std::size_t i = 0; i < Outputs(); ++i) drawn.push_back(after.On(i) - before.On(i));
        return drawn;
    }

    // The picture on output `index`, once one is there: its pixels other
    // than the frame pixel under their centre, black around it.
    std::optional<int> Wrong(int index, std::chrono::milliseconds limit = 10s) const
    {
        const Screen& screen = desk_->Outputs()[static_cast<std::size_t>(index)];
        const ScaledView view(screen.width, screen.height);
        return Within<int>(limit, [&]() -> std::optional<int> {
            const Picture shot = desk_->Shot(index, shots_);
            if (shot.width != screen.width || shot.height != screen.height) return std::nullopt;
            const auto found = frames_.Find(view.FrameOf(shot));
            if (!found) return std::nullopt;
            return WrongUnlessTorn(plasma_, view, shot, found->phase, false);
        });
    }
    // Whether output `index` shows one of the frames at all, right now.
    bool ShowsAFrame(int index) const
    {
        const Screen& screen = desk_->Outputs()[static_cast<std::size_t>(index)];
        const Picture shot = desk_->Shot(index, shots_);
        return shot.width == screen.width && shot.height == screen.height &&
               frames_.Find(ScaledView(screen.width, screen.height).FrameOf(shot));
    }

    Desk* desk_ = nullptr;
    const Plasma plasma_;
    const Frames frames_{plasma_};
    const std::filesystem::path shots_ =
        std::filesystem::temp_directory_path() / ("tarnwave-saver-shots-" + std::to_string(getpid()));
};

std::string Seconds(Clock::duration span)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(span).count());
    return text;
}

std::string Describe(ChildProcess& program)
{
    const CoverTrace trace = ReadCovers(program.Err());
    std::string text;
    if (const auto status = program.WaitFor(0ms))
        text = "ended (status " + std::to_string(*status) + ", signal " + std::to_string(program.EndedBy()) + "); ";
    text += "covers made " + std::to_string(trace.made) + ", alive " + std::to_string(trace.alive) +
                       ", pictures";
    for (const long each : trace.pictures) text += " " + std::to_string(each);
    return text + "; said: " + Said(program.Err());
}

// Nothing while the idle time runs; then every output covered, each picture
// the frame exactly at its output's pixels and scale, black around it.
TEST_P(WaylandSaver, CoversEveryOutputExactlyOnceIdle)
{
    ASSERT_TRUE(desk_->Twitch());
    const auto input = Clock::now();
    const auto saver = Saver(2);
    std::this_thread::sleep_until(input + 1000ms);
    for (int i = 0; i < static_cast<int>(Outputs()); ++i) EXPECT_FALSE(ShowsAFrame(i)) << "output " << i;
    std::this_thread::sleep_until(input + 1700ms);
    EXPECT_EQ(Covers(*saver).made, 0) << "covered " << Seconds(Clock::now() - input) << " after input";
    ASSERT_TRUE(AwaitCovered(*saver, 8s)) << Describe(*saver);
    EXPECT_GE(Clock::now() - input, 1900ms);
    for (int i = 0; i < static_cast<int>(Outputs()); ++i) {
        SCOPED_TRACE("output " + std::to_string(i));
        const auto wrong = Wrong(i);
        ASSERT_TRUE(wrong) << "no frame filling the output";
        EXPECT_EQ(*wrong, 0);
    }
    EXPECT_EQ(Covers(*saver).made, static_cast<long>(Outputs())) << "covers made again";
    End(*saver);
}

// While something holds the session awake, its idle time never comes and
// nothing covers: on sway and KWin a full-screen window's idle inhibitor
// (tarnwave --fullscreen's own), on GNOME gnome-session's inhibitors, which
// its idle monitor does not heed (the saver asks the session manager). Let
// go, the next idle time covers again.
TEST_P(WaylandSaver, NothingCoversWhileIdleIsInhibited)
{
    std::unique_ptr<ChildProcess> holder;
    std::unique_ptr<StandIn> manager;
    if (Gnome()) {
        manager = Service({"session-manager", "--inhibited"});
    } else {
        holder = Run({"--fullscreen"});
        ASSERT_TRUE(Until(10s, [&] { return holder->Err().find(".create_inhibitor(") != std::string::npos; }))
            << "the full-screen window holds no inhibitor: " << Said(holder->Err());
    }
    ASSERT_TRUE(desk_->Twitch());
    const auto saver = Saver(1);
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(Covers(*saver).made, 0) << "covered while inhibited";
    if (manager) {
        EXPECT_GE(manager->Count("IsInhibited 8"), 1U) << "the session manager was never asked";
    }

    if (manager)
        ASSERT_TRUE(manager->Tell("inhibit 0"));
    else
        End(*holder);
    ASSERT_TRUE(desk_->Twitch());
    EXPECT_TRUE(AwaitCovered(*saver, 6s)) << "not covered once let go: " << Describe(*saver);
    End(*saver);
}

// Covers made since `made` were, every output covered again and drawn on.
bool CoveredAgain(const CoverTrace& trace, long made, std::size_t outputs)
{
    return trace.made >= made + static_cast<long>(outputs) && trace.alive == static_cast<long>(outputs);
}

// A person's touch ends it (a key once it is let go, a click, the pointer
// moved well away), the mouse's twitch of a pixel or two does not; and it
// covers again after the next idle time, counted from the touch.
TEST_P(WaylandSaver, GoesAtATouchButNotATwitchAndComesBack)
{
    ASSERT_TRUE(desk_->Twitch());
    const auto saver = Saver(1);
    ASSERT_TRUE(AwaitCovered(*saver, 6s)) << Describe(*saver);
    for (int twice = 0; twice < 2; ++twice) ASSERT_TRUE(desk_->Twitch());
    std::this_thread::sleep_for(300ms);
    {
        const auto drawn = DrawnOver(*saver, 300ms);
        EXPECT_EQ(Covers(*saver).alive, static_cast<long>(Outputs())) << "a twitch ended it";
        for (std::size_t i = 0; i < Outputs(); ++i) EXPECT_GT(drawn[i], 0) << "output " << i << " still";
    }
    // Each after the covers have come back, the pointer where it was
    // before them: the first move may be the one that brings it over them.
    const struct {
        const char* name;
        std::vector<std::string> hands;
    } touches[] = {
        {"a key", {"key 57"}},
        {"a click", {"click"}},
        {"the pointer moved 40 across at once", {"move 40 0"}},
        {"the pointer moved 40 back, 5 at a time",
         {"move -5 0", "move -5 0", "move -5 0", "move -5 0", "move -5 0", "move -5 0", "move -5 0", "move -5 0"}},
    };
    for (const auto& touch : touches) {
        SCOPED_TRACE(touch.name);
        const long made = Covers(*saver).made;
        // Headless mutter gives the covers the pointer only once it moves,
        // and says nothing of that first move but where it ended: a click
        // through its remote-desktop session just after reaches no surface
        // about one time in two (the trace shows the pointer's enter and no
        // button), and one move of 40 comes as an enter 40 along. Neither
        // is held there; the moves in steps are.
        if (Gnome() && touch.hands.size() == 1 && touch.hands.front() != "key 57") {
            std::printf("gnome-shell: %s is not tried (headless mutter's first pointer event after the covers come)\n",
                        touch.name);
            continue;
        }
        for (const auto& hand : touch.hands) ASSERT_TRUE(desk_->Touch(hand));
        const auto touched = Clock::now();
        if (!Until(2s, [&] { return Covers(*saver).alive == 0; })) {
            ADD_FAILURE() << "still covered: " << Describe(*saver);
            continue; // the next touch takes them away
        }
        ASSERT_TRUE(Until(6s, [&] { return CoveredAgain(Covers(*saver), made, Outputs()); }))
            << "not covered again: " << Describe(*saver);
        EXPECT_GE(Clock::now() - touched, 800ms) << "covered again before an idle time";
        const long before = Covers(*saver).Total();
        EXPECT_TRUE(Until(2s, [&] { return Covers(*saver).Total() >= before + static_cast<long>(Outputs()); }))
            << "not drawn on again";
    }
    End(*saver);
}

// The session locked, whoever says so (logind's LockedHint, or its Lock and
// Unlock, the desktop screensaver's ActiveChanged under either name), the
// covers go at once, and none come while it is locked, however long it is
// idle; unlocked, the next idle time covers again.
TEST_P(WaylandSaver, GoesWhenTheSessionLocksAndStaysAwayWhileLocked)
{
    const struct {
        const char* name;
        std::vector<std::string> service;
        const char* lock;
        const char* unlock;
    } locks[] = {
        {"logind's LockedHint", {"logind"}, "hint 1", "hint 0"},
        {"logind's Lock and Unlock", {"logind"}, "lock", "unlock"},
        {"org.freedesktop.ScreenSaver", {"screensaver", "freedesktop"}, "active 1", "active 0"},
        {"org.gnome.ScreenSaver", {"screensaver", "gnome"}, "active 1", "active 0"},
    };
    // Each service once, there from the start.
    std::map<std::string, std::unique_ptr<StandIn>> services;
    for (const auto& lock : locks) {
        auto& service = services[lock.service.back()];
        if (!service) service = Service(lock.service);
    }
    ASSERT_TRUE(desk_->Twitch());
    const auto saver = Saver(1);
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.name);
        const StandIn& service = *services[lock.service.back()];
        ASSERT_TRUE(Until(6s, [&] { return Covered(*saver); })) << Describe(*saver);
        ASSERT_TRUE(service.Tell(lock.lock));
        EXPECT_TRUE(Until(1s, [&] { return Covers(*saver).alive == 0; })) << "still covered: " << Describe(*saver);
        // An idle time, and more, while locked.
        const long made = Covers(*saver).made;
        ASSERT_TRUE(desk_->Twitch());
        std::this_thread::sleep_for(1800ms);
        EXPECT_EQ(Covers(*saver).made, made) << "covered while locked";
        ASSERT_TRUE(service.Tell(lock.unlock));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(Covers(*saver).made, made) << "covered as it was unlocked, before an idle time";
        ASSERT_TRUE(desk_->Twitch());
        const auto input = Clock::now();
        ASSERT_TRUE(Until(6s, [&] { return CoveredAgain(Covers(*saver), made, Outputs()); }))
            << "not covered again: " << Describe(*saver);
        EXPECT_GE(Clock::now() - input, 800ms);
    }
    End(*saver);
}

// The live background, under everything on every output: exact on each; no
// pictures on an output a full-screen window covers (the compositor asks
// for none) while the other goes on; on battery, one still picture and
// then none until back on mains. GNOME has no layer shell to draw it on:
// one line and status 1.
TEST_P(WaylandSaver, BackgroundExactAndStillWhereUnseenOrOnBattery)
{
    if (Gnome()) {
        const auto program = Run({"--background"});
        const auto status = program->WaitFor(10s);
        ASSERT_TRUE(status) << "still running";
        EXPECT_EQ(*status, 1);
        EXPECT_EQ(Said(program->Err()), "tarnwave: cannot draw the background: the Wayland compositor has no layer "
                                        "shell (sway and KDE Plasma have one)\n");
        return;
    }
    const auto power = Service({"upower"});
    const auto background = Run({"--background"});
    ASSERT_TRUE(AwaitCovered(*background, 10s)) << Describe(*background);
    ASSERT_TRUE(desk_->PointerOutOfTheWay());
    for (int i = 0; i < static_cast<int>(Outputs()); ++i) {
        SCOPED_TRACE("output " + std::to_string(i));
        const auto wrong = Wrong(i);
        ASSERT_TRUE(wrong) << "no frame filling the output";
        EXPECT_EQ(*wrong, 0);
    }

    {
        const auto window = Run({"--fullscreen"});
        ASSERT_TRUE(Until(10s, [&] { return window->Err().find(".create_inhibitor(") != std::string::npos; }))
            << "no full-screen window: " << Said(window->Err());
        std::this_thread::sleep_for(500ms);
        const auto drawn = DrawnOver(*background, 1500ms);
        std::size_t still = 0, moving = 0;
        for (const long each : drawn) {
            still += each <= 1;
            moving += each >= 20;
        }
        const std::string each = "pictures drawn on each output while one was covered: " + std::to_string(drawn[0]) +
                                 ", " + std::to_string(drawn[1]);
        EXPECT_GE(moving, Outputs() - 1) << each;
        if (GetParam().covered_unasked)
            EXPECT_EQ(still, 1U) << each;
        else
            std::printf("%s asks for pictures under a full-screen window: %s\n", GetParam().name, each.c_str());
        End(*window);
    }
    {
        const auto drawn = DrawnOver(*background, 1000ms);
        for (std::size_t i = 0; i < Outputs(); ++i) EXPECT_GE(drawn[i], 10) << "output " << i << " once uncovered";
    }

    ASSERT_TRUE(power->Tell("battery 1"));
    {
        const auto drawn = DrawnOver(*background, 500ms);
        const auto after = DrawnOver(*background, 1500ms);
        for (std::size_t i = 0; i < Outputs(); ++i) {
            EXPECT_LE(drawn[i], 2) << "output " << i << " as it went on battery";
            EXPECT_EQ(after[i], 0) << "output " << i << " on battery";
        }
        const auto wrong = Wrong(0, 2s);
        ASSERT_TRUE(wrong) << "no still picture";
        EXPECT_EQ(*wrong, 0);
    }
    ASSERT_TRUE(power->Tell("battery 0"));
    {
        const auto drawn = DrawnOver(*background, 1000ms);
        for (std::size_t i = 0; i < Outputs(); ++i) EXPECT_GE(drawn[i], 10) << "output " << i << " back on mains";
    }
    End(*background);
}

// On battery from the start: one still picture on each output, or, with
// --animate-on-battery, moving all the same.
TEST_P(WaylandSaver, BackgroundOnBatteryMovesOnlyWhenTold)
{
    if (Gnome()) GTEST_SKIP() << "no background on GNOME";
    const auto power = Service({"upower", "--on-battery"});
    const struct {
        std::vector<std::string> args;
        bool moving;
    } cases[] = {{{"--background"}, false}, {{"--background", "--animate-on-battery"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto background = Run(c.args);
        ASSERT_TRUE(AwaitCovered(*background, 10s)) << Describe(*background);
        std::this_thread::sleep_for(300ms);
        const auto drawn = DrawnOver(*background, 1500ms);
        for (std::size_t i = 0; i < Outputs(); ++i) {
            if (c.moving)
                EXPECT_GE(drawn[i], 20) << "output " << i;
            else
                EXPECT_EQ(drawn[i], 0) << "output " << i;
        }
        End(*background);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , WaylandSaver,
    testing::Values(Desktop{"Sway", Kind::Sway, {"sway", "swaymsg", "grim", "dbus-daemon"}, true},
                    Desktop{"KWin", Kind::Kwin, {"kwin_wayland", "dbus-daemon"}, false},
                    Desktop{"GnomeShell", Kind::GnomeShell, {"gnome-shell", "dbus-daemon"}, true}),
    [](const testing::TestParamInfo<Desktop>& row) { return std::string(row.param.name); });

} // namespace
