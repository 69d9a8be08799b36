/*
 * Connects to the compositor, binds the globals a window may need, and runs the one event loop the
 * connection is driven by. Open reads the registry, whose announcements reach Global and are bound
 * there, then waits again for what the bound objects report. After that, events arrive only while
 * Wait dispatches them, so the listeners and the callbacks set through OnSeat and OnOutputs run
 * inside Wait or Roundtrip, on the caller's thread. A broken connection surfaces as an exception
 * from Lost, which Open turns into a Failure.
 */
#include "Connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "fractional-scale-v1-client-protocol.h"
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "LayerShell.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "relative-pointer-unstable-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#include "viewporter-client-protocol.h"

namespace wayland {
namespace {

// A compositor that takes longer than this to answer at start has hung.
constexpr auto StartAnswer = std::chrono::seconds(10);

// `data` is the `answered` flag on Roundtrip's stack, so this must not run once Roundtrip has
// returned.
void Announced(void* data, wl_callback* callback, uint32_t)
{
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
}

// Empty but needed: libwayland aborts when an event arrives for a null listener entry.
void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t)
{
}

void OutputMode(void* data, wl_output*, uint32_t flags, int32_t, int32_t, int32_t refresh)
{
    // An output may list several modes; the rest are skipped so that they cannot overwrite the
    // refresh rate in use.
    if (flags & WL_OUTPUT_MODE_CURRENT) static_cast<Output*>(data)->refresh_mhz = refresh;
}

void OutputScale(void* data, wl_output*, int32_t scale)
{
    // Keeps the scale at 1 or more, so 0 or a negative value becomes 1.
    static_cast<Output*>(data)->scale = scale < 1 ? 1 : scale;
}

} // namespace

void DestroySurface(wl_surface* surface)
{
    wl_surface_destroy(surface);
}

void DestroyBuffer(wl_buffer* buffer)
{
    wl_buffer_destroy(buffer);
}

// This and the functions below are ordinary functions because Connection.h only forward-declares
// the protocol types, while the generated destroy calls are inline in the protocol headers.
void DestroyViewporter(wp_viewporter* viewporter)
{
    wp_viewporter_destroy(viewporter);
}

void DestroyFractionalScaleManager(wp_fractional_scale_manager_v1* manager)
{
    wp_fractional_scale_manager_v1_destroy(manager);
}

void DestroyIdleInhibitManager(zwp_idle_inhibit_manager_v1* manager)
{
    zwp_idle_inhibit_manager_v1_destroy(manager);
}

void DestroyLayerShell(zwlr_layer_shell_v1* shell)
{
    // Its destroy request came in version 3.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(shell)) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
        zwlr_layer_shell_v1_destroy(shell);
    else
        Forget(shell);
}

void DestroyIdleNotifier(ext_idle_notifier_v1* notifier)
{
    ext_idle_notifier_v1_destroy(notifier);
}

void DestroyRelativePointers(zwp_relative_pointer_manager_v1* manager)
{
    zwp_relative_pointer_manager_v1_destroy(manager);
}

void DestroyWindowManager(xdg_wm_base* manager)
{
    xdg_wm_base_destroy(manager);
}

void DestroyDecorationManager(zxdg_decoration_manager_v1* manager)
{
    zxdg_decoration_manager_v1_destroy(manager);
}

Outcome<std::unique_ptr<Connection>> Connection::Open()
{
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<Connection> connection(new Connection);
    connection->display_.reset(wl_display_connect(nullptr));
    if (!connection->display_) return Failure{NoCompositor};
    connection->registry_.reset(wl_display_get_registry(connection->Display()));
    static const wl_registry_listener listener = {Global, GlobalGone};
    // The listener keeps this raw pointer; it stays valid because handing the unique_ptr to the
    // caller does not move the object.
    wl_registry_add_listener(connection->registry_.get(), &listener, connection.get());
    // The globals, then what the outputs say of themselves once bound.
    try {
        // The first round brings the globals and sends the binds; the second brings the first
        // events of what was bound, such as seat capabilities and output modes. Each round has its
        // own StartAnswer, so a slow start can take up to twice that.
        for (int i = 0; i < 2; ++i)
            if (!connection->Roundtrip(StartAnswer)) return Failure{StoppedAnswering};
    } catch (const std::runtime_error& lost) {
        return Failure{lost.what()};
    }
    // Only the seat, compositor, shared memory and window manager are required. Any other global
    // may be missing, and its accessor then returns null.
    if (!connection->seat_) return Failure{"the Wayland compositor has no seat (no keyboard or pointer) for a window"};
    if (!connection->compositor_ || !connection->shm_ || !connection->window_manager_)
        return Failure{"the Wayland compositor has no desktop windows (wl_compositor, wl_shm, xdg_wm_base)"};
    return connection;
}

Connection::~Connection()
{
    // Everything bound goes before the connection it came by.
    outputs_.clear();
    decorations_.reset();
    window_manager_.reset();
    relative_pointers_.reset();
    kde_idle_.reset();
    idle_notifier_.reset();
    layer_shell_.reset();
    idle_inhibitors_.reset();
    fractional_.reset();
    viewporter_.reset();
    seat_.reset();
    shm_.reset();
    compositor_.reset();
    registry_.reset();
    // The destroy requests above are only queued, so they are sent here, before display_, declared
    // first and therefore destroyed last, disconnects. It is null when connecting failed.
    if (display_) wl_display_flush(display_.get());
}

void Connection::Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* self = static_cast<Connection*>(data);
    // Binds the lower of the offered version and the highest one handled here: a compositor
    // offering wl_compositor 6 is bound at 4, one offering 3 at 3.
    const auto bind = [&](const wl_interface& wanted, uint32_t most) {
        return wl_registry_bind(registry, name, &wanted, version < most ? version : most);
    };
    const auto is = [interface](const wl_interface& known) { return std::strcmp(interface, known.name) == 0; };
    // The first global of each kind wins, outputs excepted, since a later bind would replace a
    // proxy already in use. A wl_compositor below version 3 matches no branch and counts as
    // absent.
    if (is(wl_compositor_interface) && !self->compositor_ && version >= 3)
        self->compositor_.reset(static_cast<wl_compositor*>(bind(wl_compositor_interface, 4)));
    else if (is(wl_shm_interface) && !self->shm_)
        self->shm_.reset(static_cast<wl_shm*>(bind(wl_shm_interface, 1)));
    else if (is(wl_seat_interface) && !self->seat_) {
        self->seat_.reset(static_cast<wl_seat*>(bind(wl_seat_interface, 5)));
        static const wl_seat_listener seat = {SeatCapabilitiesAre, [](void*, wl_seat*, const char*) {}};
        wl_seat_add_listener(self->seat_.get(), &seat, self);
    } else if (is(wl_output_interface) && version >= 2)
        self->AddOutput(name, version);
    else if (is(wp_viewporter_interface) && !self->viewporter_)
        self->viewporter_.reset(static_cast<wp_viewporter*>(bind(wp_viewporter_interface, 1)));
    else if (is(wp_fractional_scale_manager_v1_interface) && !self->fractional_)
        self->fractional_.reset(
            static_cast<wp_fractional_scale_manager_v1*>(bind(wp_fractional_scale_manager_v1_interface, 1)));
    else if (is(zwp_idle_inhibit_manager_v1_interface) && !self->idle_inhibitors_)
        self->idle_inhibitors_.reset(
            static_cast<zwp_idle_inhibit_manager_v1*>(bind(zwp_idle_inhibit_manager_v1_interface, 1)));
    else if (is(zwlr_layer_shell_v1_interface) && !self->layer_shell_)
        self->layer_shell_.reset(static_cast<zwlr_layer_shell_v1*>(bind(zwlr_layer_shell_v1_interface, 4)));
    else if (is(ext_idle_notifier_v1_interface) && !self->idle_notifier_)
        self->idle_notifier_.reset(static_cast<ext_idle_notifier_v1*>(bind(ext_idle_notifier_v1_interface, 1)));
    else if (is(zwp_relative_pointer_manager_v1_interface) && !self->relative_pointers_)
        self->relative_pointers_.reset(
            static_cast<zwp_relative_pointer_manager_v1*>(bind(zwp_relative_pointer_manager_v1_interface, 1)));
    else if (is(org_kde_kwin_idle_interface) && !self->kde_idle_)
        self->kde_idle_.reset(static_cast<org_kde_kwin_idle*>(bind(org_kde_kwin_idle_interface, 1)));
    else if (is(xdg_wm_base_interface) && !self->window_manager_) {
        // Of a version whose toplevels say nothing this program does not hear.
        self->window_manager_.reset(static_cast<xdg_wm_base*>(bind(xdg_wm_base_interface, 3)));
        // Answers the compositor's pings; a client that stays silent may be treated as hung.
        static const xdg_wm_base_listener alive = {
            [](void*, xdg_wm_base* manager, uint32_t serial) { xdg_wm_base_pong(manager, serial); }};
        xdg_wm_base_add_listener(self->window_manager_.get(), &alive, self);
    } else if (is(zxdg_decoration_manager_v1_interface) && !self->decorations_) {
        self->decorations_.reset(
            static_cast<zxdg_decoration_manager_v1*>(bind(zxdg_decoration_manager_v1_interface, 1)));
    }
}

// The listener holds a raw pointer to the Output, which is why outputs_ stores unique_ptrs: the
// vector may grow without moving them. At version 2 at most, the name and description events, left
// null in the listener, are never sent.
void Connection::AddOutput(uint32_t name, uint32_t version)
{
    auto output = std::make_unique<Output>();
    output->name = name;
    output->output.reset(static_cast<wl_output*>(
        wl_registry_bind(registry_.get(), name, &wl_output_interface, version < 2 ? version : 2)));
    output->owner = this;
    static const wl_output_listener listener = {OutputGeometry, OutputMode, OutputDone, OutputScale, nullptr, nullptr};
    wl_output_add_listener(output->output.get(), &listener, output.get());
    outputs_.push_back(std::move(output));
}

// All an output says of itself has been said: once when it comes, and
// again whenever its mode or scale changes.
void Connection::OutputDone(void* data, wl_output*)
{
    const Connection* self = static_cast<Output*>(data)->owner;
    // Null says that no output is going, only that one was added or changed.
    if (self->outputs_changed_) self->outputs_changed_(nullptr);
}

void Connection::GlobalGone(void* data, wl_registry*, uint32_t name)
{
    auto* self = static_cast<Connection*>(data);
    for (auto at = self->outputs_.begin(); at != self->outputs_.end(); ++at) {
        if ((*at)->name != name) continue;
        // Called while the Output still exists; the receiver must drop its pointer before
        // returning, as the erase below frees it.
        if (self->outputs_changed_) self->outputs_changed_(at->get());
        self->outputs_.erase(at);
        // The erase has invalidated the iterator, and registry names are unique, so the search
        // ends here. The name of any other global matches no output and changes nothing.
        return;
    }
}

void Connection::SeatCapabilitiesAre(void* data, wl_seat*, uint32_t capabilities)
{
    auto* self = static_cast<Connection*>(data);
    // Stored before the callback runs, so SeatCapabilities() already agrees with it. The first
    // report normally comes during Open, before OnSeat can be called, so a new listener should
    // read the stored value too.
    self->seat_capabilities_ = capabilities;
    if (self->seat_changed_) self->seat_changed_(capabilities);
}

const Output* Connection::Find(const wl_output* output) const
{
    for (const auto& known : outputs_)
        if (known->output.get() == output) return known.get();
    return nullptr;
}

// Polls without waiting and reads nothing from the descriptor, so the answer stays true until
// someone else drains it.
bool Connection::Ending() const
{
    if (ending_ < 0) return false;
    pollfd readable{ending_, POLLIN, 0};
    return poll(&readable, 1, 0) > 0;
}

void Connection::Lost()
{
    throw std::runtime_error(LostCompositor);
}

void Connection::Flush()
{
    // A full socket is sent on the next wait; a broken one is the compositor gone.
    if (wl_display_flush(Display()) < 0 && errno != EAGAIN) Lost();
}

void Connection::Wait(std::chrono::milliseconds most, bool compositor_only)
{
    wl_display* display = Display();
    // A read can only be prepared while the event queue is empty, so queued events are dispatched
    // first. From here on, the prepared read must be ended by either wl_display_read_events or
    // wl_display_cancel_read.
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0) Lost();
    // After the events in hand, whose listeners may have asked for more.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        Lost();
    }
    // A descriptor of -1 is passed over by poll.
    std::array<pollfd, 2 + MostAlso> watched{};
    watched[0] = {wl_display_get_fd(display), POLLIN, 0};
    watched[1] = {ending_, POLLIN, 0};
    std::array<pollfd, MostAlso> also{};
    also.fill({-1, 0, 0});
    int wait = static_cast<int>(most.count());
    if (also_ && !compositor_only) {
        // Can only shorten the wait: with `most` at 1000 ms, a due time of 200 waits 200, and -1
        // leaves 1000. The callback runs with a read prepared, so it must not wait on this
        // connection itself.
        const int due = also_(also);
        if (due >= 0 && due < wait) wait = due;
    }
    std::copy(also.begin(), also.end(), watched.begin() + 2);
    const int ready = poll(watched.data(), watched.size(), wait);
    // Any event counts, hang-ups included, so that a closed socket fails in the read and reaches
    // Lost. A timeout, an interrupted poll or another descriptor waking it cancels the read
    // instead.
    if (ready > 0 && watched[0].revents) {
        if (wl_display_read_events(display) < 0) Lost();
    } else {
        wl_display_cancel_read(display);
    }
    // Reading only queues the events; their listeners run here.
    if (wl_display_dispatch_pending(display) < 0) Lost();
}

bool Connection::Roundtrip(std::chrono::milliseconds most)
{
    bool answered = false;
    static const wl_callback_listener listener = {Announced};
    // The compositor handles requests in order, so the answer to this one shows that all earlier
    // ones were handled.
    wl_callback* sync = wl_display_sync(Display());
    wl_callback_add_listener(sync, &listener, &answered);
    const auto until = std::chrono::steady_clock::now() + most;
    while (!answered) {
        // Rounded up, so 0.4 ms left waits 1 ms instead of becoming 0 and giving up early. An
        // answer that arrives during the last wait still counts, as the loop tests it first.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || Ending()) {
            // Its answer, if it ever comes, finds no listener.
            wl_callback_destroy(sync);
            return false;
        }
        Wait(left, true);
    }
    return true;
}

} // namespace wayland
