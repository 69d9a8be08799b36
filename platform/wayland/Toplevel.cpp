#include "Toplevel.h"

#include <algorithm>
#include <stdexcept>

#include "idle-inhibit-unstable-v1-client-protocol.h"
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

Outcome<std::unique_ptr<Toplevel>> Toplevel::Open(Connection& connection, const char* title, const char* app_id,
                                                  int width, int height, const Output* full_screen_on)
{
    std::unique_ptr<Toplevel> window(new Toplevel(connection, width, height));
    static const wl_surface_listener outputs = {Entered, Left};
    wl_surface_add_listener(window->Surface(), &outputs, window.get());
    static libdecor_interface context_events = {Failed, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    decorations_failed.clear();
    window->decorations_.reset(libdecor_new(connection.Display(), &context_events));
    if (!window->decorations_) return Failure{"no window decorations (libdecor)"};
    static libdecor_frame_interface frame_events = {Configure, Closed, CommitAsked, DismissPopup, {}, {}, {}, {}, {},
                                                    {},        {},     {},          {},           {}};
    window->frame_.reset(libdecor_decorate(window->decorations_.get(), window->Surface(), &frame_events, window.get()));
    if (!window->frame_) return Failure{"no window decorations (libdecor)"};
    libdecor_frame_set_title(window->frame_.get(), title);
    libdecor_frame_set_app_id(window->frame_.get(), app_id);
    const auto until = std::chrono::steady_clock::now() + FirstConfigure;
    // Waits until `done`; false if the compositor stops answering first.
    const auto await = [&](const auto& done) {
        while (!done()) {
            window->CheckDecorations();
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || connection.Ending()) return false;
            connection.Wait(left);
        }
        window->CheckDecorations();
        return true;
    };
    try {
        // The frames' own size, as on every other platform; full screen scales them.
        if (full_screen_on) {
            // libdecor gives the window its role only once the compositor
            // has first answered it, and asks for full screen of that role
            // (of none, before then: a crash): asked before the first
            // configure, so that the first picture is full screen already.
            if (!await([&] { return libdecor_frame_get_xdg_toplevel(window->frame_.get()) != nullptr; }))
                return Failure{"the Wayland compositor stopped answering"};
            libdecor_frame_set_fullscreen(window->frame_.get(), full_screen_on->output.get());
        } else {
            libdecor_frame_unset_capabilities(window->frame_.get(), LIBDECOR_ACTION_RESIZE);
        }
        libdecor_frame_map(window->frame_.get());
        if (!await([&] { return window->configured_; })) return Failure{"the Wayland compositor stopped answering"};
    } catch (const std::runtime_error& error) {
        return Failure{error.what()};
    }
    return window;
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
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height) || width <= 0 ||
        height <= 0) {
        // Ours to choose: the design's size, or in full screen what the
        // compositor gave last.
        width = full ? self->width_ : self->design_width_;
        height = full ? self->height_ : self->design_height_;
    }
    self->width_ = width;
    self->height_ = height;
    libdecor_state* sized = libdecor_state_new(width, height);
    libdecor_frame_commit(frame, sized, configuration);
    libdecor_state_free(sized);
    self->configured_ = true;
    if (full != self->full_screen_) {
        self->full_screen_ = full;
        if (self->full_screen_changed_) self->full_screen_changed_(full);
    }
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
    CheckDecorations();
    return std::exchange(close_asked_, false);
}

void Toplevel::SetFullScreen(bool full)
{
    if (full) {
        // libdecor keeps a fixed-size window's limits in full screen, and
        // mutter holds a full-screen window to them: gone until it is back
        // in a window, when libdecor sets them again.
        if (xdg_toplevel* role = libdecor_frame_get_xdg_toplevel(frame_.get())) {
            xdg_toplevel_set_min_size(role, 0, 0);
            xdg_toplevel_set_max_size(role, 0, 0);
        }
        const Output* on = On();
        libdecor_frame_set_fullscreen(frame_.get(), on ? on->output.get() : nullptr);
    } else {
        libdecor_frame_unset_fullscreen(frame_.get());
    }
    connection_.Flush();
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
