// Our connection to a Wayland compositor: the globals a window needs,
// bound once, the outputs as they come and go, and the one wait, on the
// compositor's socket and on the ending signals at once. Nothing here ever
// waits without a bound: a compositor that stops answering at start is
// said so, and one lost at any moment is the program's end, in one line.
#pragma once

#include <poll.h>
#include <wayland-client.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Outcome.h"
#include "Owned.h"
#include "Proxies.h"

struct wp_viewporter;
struct wp_fractional_scale_manager_v1;
struct zwp_idle_inhibit_manager_v1;
struct zwlr_layer_shell_v1;
struct ext_idle_notifier_v1;
struct org_kde_kwin_idle;
struct zwp_relative_pointer_manager_v1;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;

namespace wayland {

// Why not, when nothing answers at the compositor's socket.
inline constexpr const char* NoCompositor = "no Wayland compositor answers";
// What the program says when its compositor has gone.
inline constexpr const char* LostCompositor = "lost the connection to the Wayland compositor";
// Why a step gave up on a compositor that answers nothing.
inline constexpr const char* StoppedAnswering = "the Wayland compositor stopped answering";
// Why a step gave up that the program was asked to end during: nothing to say.
inline constexpr const char* Ended = "asked to end";

// An output (a monitor) as the compositor describes it.
class Connection;

struct Output {
    Connection* owner = nullptr;
    uint32_t name = 0; // the registry's
    Held<wl_output> output;
    int scale = 1;
    int refresh_mhz = 0; // of its current mode
};

void DestroyViewporter(wp_viewporter* viewporter);
void DestroyFractionalScaleManager(wp_fractional_scale_manager_v1* manager);
void DestroyIdleInhibitManager(zwp_idle_inhibit_manager_v1* manager);
void DestroyLayerShell(zwlr_layer_shell_v1* shell);
void DestroyIdleNotifier(ext_idle_notifier_v1* notifier);
void DestroyRelativePointers(zwp_relative_pointer_manager_v1* manager);
void DestroyWindowManager(xdg_wm_base* manager);
void DestroyDecorationManager(zxdg_decoration_manager_v1* manager);

class Connection {
public:
    // Connects (WAYLAND_DISPLAY, or the default socket) and binds what a
    // window needs; why not, when the compositor cannot give one.
    static Outcome<std::unique_ptr<Connection>> Open();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* Display() const { return display_.get(); }
    wl_compositor* Compositor() const { return compositor_.get(); }
    wl_shm* Shm() const { return shm_.get(); }
    wl_seat* Seat() const { return seat_.get(); }
    wp_viewporter* Viewporter() const { return viewporter_.get(); }
    wp_fractional_scale_manager_v1* FractionalScales() const { return fractional_.get(); }
    zwp_idle_inhibit_manager_v1* IdleInhibitors() const { return idle_inhibitors_.get(); }
    // Surfaces over or under everything on an output (sway's, KWin's).
    zwlr_layer_shell_v1* LayerShell() const { return layer_shell_.get(); }
    // What says the session has gone idle: the standard protocol, else KDE's.
    ext_idle_notifier_v1* IdleNotifier() const { return idle_notifier_.get(); }
    org_kde_kwin_idle* KdeIdle() const { return kde_idle_.get(); }
    // Windows, and where the compositor offers to draw their decorations
    // itself (KWin, sway), that.
    xdg_wm_base* WindowManager() const { return window_manager_.get(); }
    zxdg_decoration_manager_v1* Decorations() const { return decorations_.get(); }
    // The pointer's moves as such, wherever it goes.
    zwp_relative_pointer_manager_v1* RelativePointers() const { return relative_pointers_.get(); }
    // What the seat has (WL_SEAT_CAPABILITY_*), and a word when that changes.
    uint32_t SeatCapabilities() const { return seat_capabilities_; }
    void OnSeat(std::function<void(uint32_t capabilities)> changed) { seat_changed_ = std::move(changed); }
    const std::vector<std::unique_ptr<Output>>& Outputs() const { return outputs_; }
    const Output* Find(const wl_output* output) const;
    // Told when an output is added, changes, or goes (then before it goes).
    void OnOutputs(std::function<void(const Output* gone)> changed) { outputs_changed_ = std::move(changed); }

    // The descriptor that says the program is to end, polled from now on.
    void WakeOn(int ending) { ending_ = ending; }
    // Other descriptors a wait watches too (the desktop's buses), whose
    // owners handle what came once the wait is over: `gather` fills them in
    // (-1 for none) and says how long the wait may last before they are due
    // again (-1: no bound).
    static constexpr std::size_t MostAlso = 4;
    using Gather = std::function<int(std::array<pollfd, MostAlso>& fds)>;
    void AlsoWatch(Gather gather) { also_ = std::move(gather); }
    bool Ending() const;

    // Sends what was asked, handles what has come, and waits up to `most`
    // for more (not at all for zero) or for the ending signal, and, unless
    // `compositor_only` (a wait within a step, for the compositor's answer,
    // whose end would not see to the buses), for the other descriptors.
    // Throws LostCompositor when the connection is gone.
    void Wait(std::chrono::milliseconds most, bool compositor_only = false);
    // Waits until everything asked so far has been answered, or `most` has
    // passed (false), or the program is to end (false).
    bool Roundtrip(std::chrono::milliseconds most);
    // Throws LostCompositor when the connection has gone.
    void Flush();

    [[noreturn]] static void Lost();

private:
    Connection() = default;
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void GlobalGone(void* data, wl_registry* registry, uint32_t name);
    void AddOutput(uint32_t name, uint32_t version);
    static void OutputDone(void* data, wl_output* output);
    static void SeatCapabilitiesAre(void* data, wl_seat* seat, uint32_t capabilities);

    Owned<wl_display, wl_display_disconnect> display_;
    Held<wl_registry> registry_;
    Held<wl_compositor> compositor_;
    Held<wl_shm> shm_;
    Held<wl_seat> seat_;
    Owned<wp_viewporter, DestroyViewporter> viewporter_;
    Owned<wp_fractional_scale_manager_v1, DestroyFractionalScaleManager> fractional_;
    Owned<zwp_idle_inhibit_manager_v1, DestroyIdleInhibitManager> idle_inhibitors_;
    Owned<zwlr_layer_shell_v1, DestroyLayerShell> layer_shell_;
    Owned<ext_idle_notifier_v1, DestroyIdleNotifier> idle_notifier_;
    Held<org_kde_kwin_idle> kde_idle_;
    Owned<zwp_relative_pointer_manager_v1, DestroyRelativePointers> relative_pointers_;
    Owned<xdg_wm_base, DestroyWindowManager> window_manager_;
    Owned<zxdg_decoration_manager_v1, DestroyDecorationManager> decorations_;
    uint32_t seat_capabilities_ = 0;
    std::function<void(uint32_t)> seat_changed_;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::function<void(const Output*)> outputs_changed_;
    int ending_ = -1;
    Gather also_;
};

} // namespace wayland
