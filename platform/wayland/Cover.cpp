/*
 * Puts a surface over one output by one of two routes: a layer surface that is set up and sized
 * here, or a Toplevel that is handed the sizing and scaling. On the layer route Open blocks until
 * Configure or LayerClosed, run from inside its wait, sets a flag. The size Configure stores is
 * what PixelSize and SetScale work from later; whether `window_` is set picks the route in both.
 */
#include "Cover.h"

#include <stdexcept>

#include "LayerShell.h"

namespace wayland {
namespace {

// A compositor that takes longer than this to configure a new surface has hung.
constexpr auto FirstConfigure = std::chrono::seconds(10);

} // namespace

void DestroyLayerSurface(zwlr_layer_surface_v1* surface)
{
    zwlr_layer_surface_v1_destroy(surface);
}

// Keeps the output's name, not a reference to it, so the cover can outlive the output's entry in
// the connection's list.
Cover::Cover(Connection& connection, const Output& output, int logical_width, int logical_height)
    : connection_(connection), output_name_(output.name), scaling_(logical_width, logical_height)
{
}

Outcome<std::unique_ptr<Cover>> Cover::Open(Connection& connection, const Output& output, Layer layer,
                                            int logical_width, int logical_height)
{
    std::unique_ptr<Cover> cover(new Cover(connection, output, logical_width, logical_height));
    if (zwlr_layer_shell_v1* shell = connection.LayerShell()) {
        cover->surface_ = std::make_unique<ScaledSurface>(connection);
        const bool overlay = layer == Layer::Overlay;
        cover->layer_.reset(zwlr_layer_shell_v1_get_layer_surface(shell, cover->Surface(), output.output.get(),
                                                                  overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                                                                          : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
                                                                  overlay ? "tarnwave-saver" : "tarnwave-background"));
        // Static because libwayland keeps the pointer to the listener, not a copy. The cover's own
        // address goes with it, which stays good when the unique_ptr is moved.
        static const zwlr_layer_surface_v1_listener events = {Configure, LayerClosed};
        zwlr_layer_surface_v1_add_listener(cover->layer_.get(), &events, cover.get());
        // The whole output, under panels too; the screensaver takes the
        // keyboard while it shows, so that the key that ends it goes nowhere else.
        zwlr_layer_surface_v1_set_size(cover->layer_.get(), 0, 0);
        zwlr_layer_surface_v1_set_anchor(cover->layer_.get(),
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // -1 keeps the surface from being moved aside for panels; 0 would have it fitted into the
        // room they leave.
        zwlr_layer_surface_v1_set_exclusive_zone(cover->layer_.get(), -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            cover->layer_.get(), overlay ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                         : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        // A commit with no buffer asks for the first configure; attaching a buffer before that is
        // acknowledged is a protocol error.
        wl_surface_commit(cover->Surface());
        const auto until = std::chrono::steady_clock::now() + FirstConfigure;
        try {
            while (!cover->configured_ && !cover->closed_) {
                // Rounded up, so 0.3 ms left waits 1 ms instead of counting as time run out.
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
                if (connection.Ending()) return Failure{Ended};
                if (left.count() <= 0) return Failure{StoppedAnswering};
                connection.Wait(left, true);
            }
        } catch (const std::runtime_error& lost) {
            return Failure{lost.what()};
        }
        // Looked at after the loop because one wait can bring both the configure and the close.
        if (cover->closed_) return Failure{"the Wayland compositor took the output's surface away"};
    } else if (layer == Layer::Overlay) {
        auto window =
            Toplevel::Open(connection, "Tarnwave", "org.tarnwave.Tarnwave", logical_width, logical_height, &output);
        if (!window) return Failure{window.Why()};
        cover->window_ = std::move(*window);
    } else {
        return Failure{"the Wayland compositor has no layer shell to draw under the desktop's windows"};
    }
    // Last, since Surface() needs `surface_` or `window_` to be there.
    cover->target_ = std::make_unique<ShmTarget>(connection, cover->Surface(), *cover);
    return cover;
}

Cover::~Cover()
{
    // The layer surface goes before the wl_surface whose role it is; after a failed Open some of
    // these are still null, and resetting them does nothing.
    target_.reset();
    layer_.reset();
    window_.reset();
    surface_.reset();
}

wl_surface* Cover::Surface() const
{
    return window_ ? window_->Surface() : surface_->Get();
}

void Cover::Configure(void* data, zwlr_layer_surface_v1* surface, uint32_t serial, uint32_t width, uint32_t height)
{
    auto* self = static_cast<Cover*>(data);
    // Later configures come here too and replace the size, so each is acknowledged, not just the
    // one Open waits for.
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    // Anchored to all four edges, it is given the output's size; a size of
    // none would be a viewport of none, which the protocol forbids.
    self->width_ = width > 0 ? static_cast<int>(width) : 1;
    self->height_ = height > 0 ? static_cast<int>(height) : 1;
    self->configured_ = true;
}

void Cover::LayerClosed(void* data, zwlr_layer_surface_v1*)
{
    // Only marked: the object is still in use by the event being handled, so its owner drops it
    // afterwards.
    static_cast<Cover*>(data)->closed_ = true;
}

int Cover::WholeScale() const
{
    // Looked up afresh at each call, so a changed scale is picked up; an output no longer listed
    // counts as 1.
    for (const auto& output : connection_.Outputs())
        if (output->name == output_name_) return output->scale;
    return 1;
}

void Cover::PixelSize(int& width, int& height) const
{
    if (window_) {
        window_->PixelSize(width, height);
        return;
    }
    surface_->PixelSize(width_, height_, WholeScale(), width, height);
}

void Cover::SetScale()
{
    if (window_)
        window_->SetScale();
    else
        surface_->SetScale(width_, height_, WholeScale());
}

} // namespace wayland
