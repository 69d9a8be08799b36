#include "Toplevel.h"

#include <algorithm>
#include <stdexcept>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {
namespace {

// A compositor that takes longer than this to configure a new window has hung.
constexpr auto FirstConfigure = std::chrono::seconds(10);

// libdecor says what went wrong with no word of whose window it was: the
// program has one.
std::string decorations_failed;

} // namespace

void DestroyIdleInhibitor(zwp_idle_inhibitor_v1* inhibitor)
{
    zwp_idle_inhibitor_v1_destroy(inhibitor);
}

void DestroyXdgSurface(xdg_surface* surface)
{
    xdg_surface_destroy(surface);
}

void DestroyXdgToplevel(xdg_toplevel* toplevel)
{
    xdg_toplevel_destroy(toplevel);
}

void DestroyToplevelDecoration(zxdg_toplevel_decoration_v1* decoration)
{
    zxdg_toplevel_decoration_v1_destroy(decoration);
}

Outcome<std::unique_ptr<Toplevel>> Toplevel::Open(Connection& connection, const char* title, const char* app_id,
                                                  int width, int height, const Output* full_screen_on)
{
    std::unique_ptr<Toplevel> window(new Toplevel(connection, width, height));
    static const wl_surface_listener outputs = {Entered, Left};
    wl_surface_add_listener(window->Surface(), &outputs, window.get());
    if (connection.Decorations()) {
        if (auto opened = window->OpenOwn(title, app_id, full_screen_on); !opened) return Failure{opened.Why()};
        return window;
    }
    static libdecor_interface context_events = {Failed, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    decorations_failed.clear();
    window->decorations_.reset(libdecor_new(connection.Display(), &context_events));
    if (!window->decorations_) return Failure{"no window decorations (libdecor)"};
    static libdecor_frame_interface frame_events = {Configure, Closed, CommitAsked, DismissPopup, {}, {}, {},
                                                    {},        {},     {},          {},           {}, {}, {}};
    window->frame_.reset(libdecor_decorate(window->decorations_.get(), window->Surface(), &frame_events, window.get()));
    if (!window->frame_) return Failure{"no window decorations (libdecor)"};
    libdecor_frame_set_title(window->frame_.get(), title);
    libdecor_frame_set_app_id(window->frame_.get(), app_id);
    const auto until = std::chrono::steady_clock::now() + FirstConfigure;
    // Waits, bounded, for what libdecor and the compositor say.
    const auto await = [&](const auto& done) -> Outcome<void> {
        try {
            while (!done()) {
                window->CheckDecorations();
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
                if (connection.Ending()) return Failure{Ended};
                if (left.count() <= 0) return Failure{StoppedAnswering};
                connection.Wait(left, true);
            }
            window->CheckDecorations();
        } catch (const std::runtime_error& error) {
            return Failure{error.what()};
        }
        return {};
    };
    if (full_screen_on) {
        // libdecor makes the window's role only once the compositor has
        // answered it, and full screen is asked of that role, before the
        // first commit, so that the window is never seen otherwise.
        if (auto made = await([&] { return libdecor_frame_get_xdg_toplevel(window->frame_.get()) != nullptr; }); !made)
            return Failure{made.Why()};
        libdecor_frame_set_fullscreen(window->frame_.get(), full_screen_on->output.get());
    } else {
        // The frames' own size, as on every other platform; full screen scales them.
        libdecor_frame_unset_capabilities(window->frame_.get(), LIBDECOR_ACTION_RESIZE);
    }
    libdecor_frame_map(window->frame_.get());
    if (auto configured = await([&] { return window->configured_; }); !configured) return Failure{configured.Why()};
    return window;
}

Outcome<void> Toplevel::OpenOwn(const char* title, const char* app_id, const Output* full_screen_on)
{
    xdg_surface_.reset(xdg_wm_base_get_xdg_surface(connection_.WindowManager(), Surface()));
    static const xdg_surface_listener surface_events = {SurfaceConfigure};
    xdg_surface_add_listener(xdg_surface_.get(), &surface_events, this);
    xdg_toplevel_.reset(xdg_surface_get_toplevel(xdg_surface_.get()));
    static const xdg_toplevel_listener toplevel_events = {
        ToplevelConfigure, [](void* data, xdg_toplevel*) { static_cast<Toplevel*>(data)->close_asked_ = true; },
        nullptr, nullptr}; // configure_bounds and wm_capabilities: of later versions than bound
    xdg_toplevel_add_listener(xdg_toplevel_.get(), &toplevel_events, this);
    xdg_toplevel_set_title(xdg_toplevel_.get(), title);
    xdg_toplevel_set_app_id(xdg_toplevel_.get(), app_id);
    decoration_.reset(
        zxdg_decoration_manager_v1_get_toplevel_decoration(connection_.Decorations(), xdg_toplevel_.get()));
    zxdg_toplevel_decoration_v1_set_mode(decoration_.get(), ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    if (full_screen_on)
        xdg_toplevel_set_fullscreen(xdg_toplevel_.get(), full_screen_on->output.get());
    else
        FixSize(true);
    wl_surface_commit(Surface());
    const auto until = std::chrono::steady_clock::now() + FirstConfigure;
    try {
        while (!configured_) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (connection_.Ending()) return Failure{Ended};
            if (left.count() <= 0) return Failure{StoppedAnswering};
            connection_.Wait(left, true);
        }
    } catch (const std::runtime_error& error) {
        return Failure{error.what()};
    }
    return {};
}

// The frames' own size, as on every other platform, in a window; any size
// in full screen, which scales them.
void Toplevel::FixSize(bool fixed)
{
    xdg_toplevel_set_min_size(xdg_toplevel_.get(), fixed ? design_width_ : 0, fixed ? design_height_ : 0);
    xdg_toplevel_set_max_size(xdg_toplevel_.get(), fixed ? design_width_ : 0, fixed ? design_height_ : 0);
}

void Toplevel::ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states)
{
    auto* self = static_cast<Toplevel*>(data);
    self->asked_width_ = width;
    self->asked_height_ = height;
    self->asked_full_ = false;
    const auto* state = static_cast<const uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof *state; ++i)
        if (state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN) self->asked_full_ = true;
}

void Toplevel::SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    auto* self = static_cast<Toplevel*>(data);
    xdg_surface_ack_configure(surface, serial);
    self->Configured(self->asked_width_, self->asked_height_, self->asked_full_);
}

void Toplevel::Configured(int width, int height, bool full)
{
    if (width <= 0 || height <= 0) {
        // Ours to choose: the design's size, or in full screen what the
        // compositor gave last.
        width = full ? width_ : design_width_;
        height = full ? height_ : design_height_;
    }
    width_ = width;
    height_ = height;
    configured_ = true;
    if (full != full_screen_) {
        full_screen_ = full;
        if (full_screen_changed_) full_screen_changed_(full);
    }
}

Toplevel::~Toplevel()
{
    // Until the compositor has configured the window, libdecor's plugin
    // may not have all it binds, and its release then destroys what it
    // never had (libdecor 0.1's cairo plugin crashes so when the
    // compositor is lost at start): left to the program's end, a moment
    // away, which takes the connection and everything on it with it.
    if (!configured_) {
        static_cast<void>(frame_.release());
        static_cast<void>(decorations_.release());
    }
    // The role's objects before the surface they are given.
    inhibitor_.reset();
    decoration_.reset();
    xdg_toplevel_.reset();
    xdg_surface_.reset();
    frame_.reset();
    decorations_.reset();
}

void Toplevel::CheckDecorations() const
{
    if (!decorations_failed.empty())
        throw std::runtime_error("the Wayland compositor cannot show the window: " + decorations_failed);
}

void Toplevel::Failed(libdecor*, libdecor_error, const char* message)
{
    decorations_failed = message && *message ? message : "libdecor failed";
}

void Toplevel::Configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
{
    auto* self = static_cast<Toplevel*>(data);
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    const bool full = libdecor_configuration_get_window_state(configuration, &state) &&
                      (state & LIBDECOR_WINDOW_STATE_FULLSCREEN) != 0;
    int width = 0, height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height)) width = height = 0;
    self->Configured(width, height, full);
    libdecor_state* sized = libdecor_state_new(self->width_, self->height_);
    libdecor_frame_commit(frame, sized, configuration);
    libdecor_state_free(sized);
}

void Toplevel::Closed(libdecor_frame*, void* data)
{
    static_cast<Toplevel*>(data)->close_asked_ = true;
}

void Toplevel::CommitAsked(libdecor_frame*, void* data)
{
    wl_surface_commit(static_cast<Toplevel*>(data)->Surface());
}

void Toplevel::DismissPopup(libdecor_frame*, const char*, void*)
{
}

bool Toplevel::CloseAsked()
{
    if (frame_) CheckDecorations();
    return std::exchange(close_asked_, false);
}

void Toplevel::SetFullScreen(bool full)
{
    if (xdg_toplevel_) {
        FixSize(!full);
        const Output* on = On();
        if (full)
            xdg_toplevel_set_fullscreen(xdg_toplevel_.get(), on ? on->output.get() : nullptr);
        else
            xdg_toplevel_unset_fullscreen(xdg_toplevel_.get());
        return;
    }
    if (full) {
        // libdecor keeps a fixed-size window's limits in full screen, sends
        // them again with any configure still on its way in a window, and
        // mutter holds a full-screen window to them: the window is
        // resizable until it is back in a window, when libdecor sets them
        // again from its size.
        libdecor_frame_set_capabilities(frame_.get(), LIBDECOR_ACTION_RESIZE);
        if (xdg_toplevel* role = libdecor_frame_get_xdg_toplevel(frame_.get())) {
            xdg_toplevel_set_min_size(role, 0, 0);
            xdg_toplevel_set_max_size(role, 0, 0);
        }
        const Output* on = On();
        libdecor_frame_set_fullscreen(frame_.get(), on ? on->output.get() : nullptr);
    } else {
        libdecor_frame_unset_capabilities(frame_.get(), LIBDECOR_ACTION_RESIZE);
        libdecor_frame_unset_fullscreen(frame_.get());
    }
}

void Toplevel::HoldOffIdle(bool hold)
{
    if (!hold)
        inhibitor_.reset();
    else if (connection_.IdleInhibitors() && !inhibitor_)
        inhibitor_.reset(zwp_idle_inhibit_manager_v1_create_inhibitor(connection_.IdleInhibitors(), Surface()));
}

void Toplevel::Entered(void* data, wl_surface*, wl_output* output)
{
    auto* self = static_cast<Toplevel*>(data);
    if (!self->connection_.Find(output)) return; // another client's, or gone already
    std::erase(self->entered_, output);
    self->entered_.push_back(output);
}

void Toplevel::Left(void* data, wl_surface*, wl_output* output)
{
    std::erase(static_cast<Toplevel*>(data)->entered_, output);
}

void Toplevel::OutputsChanged(const Output* gone)
{
    if (gone) std::erase(entered_, gone->output.get());
}

const Output* Toplevel::On() const
{
    return entered_.empty() ? nullptr : connection_.Find(entered_.back());
}

// The largest of the outputs' it is on; before it is on any, the
// largest there is, so that its first picture is not drawn too coarse.
int Toplevel::WholeScale() const
{
    int scale = 1;
    for (const auto& output : connection_.Outputs())
        if (entered_.empty() || std::find(entered_.begin(), entered_.end(), output->output.get()) != entered_.end())
            scale = std::max(scale, output->scale);
    return scale;
}

void Toplevel::PixelSize(int& width, int& height) const
{
    surface_.PixelSize(width_, height_, WholeScale(), width, height);
}

void Toplevel::SetScale()
{
    surface_.SetScale(width_, height_, WholeScale());
}

} // namespace wayland
