// One output covered by a surface of ours, the size of the output: on the
// overlay layer for the screensaver or the background layer for the live
// background (a layer surface, where the compositor has wlroots' layer
// shell: sway, KWin), or else a window full screen on that output (GNOME,
// which has none), for the screensaver only. Each has its own buffers and
// its own layout of the picture for its size and scale.
#pragma once

#include <memory>

#include "Connection.h"
#include "Outcome.h"
#include "Presentation.h"
#include "ScaledPicture.h"
#include "ScaledSurface.h"
#include "ShmTarget.h"
#include "Toplevel.h"

struct zwlr_layer_surface_v1;

namespace wayland {

void DestroyLayerSurface(zwlr_layer_surface_v1* surface);

class Cover final : public SurfaceShape {
public:
    enum class Layer { Overlay, Background };
    // Configured once by the compositor, or why not. `logical_width` ×
    // `logical_height` is the picture's own size.
    static Outcome<std::unique_ptr<Cover>> Open(Connection& connection, const Output& output, Layer layer,
                                                int logical_width, int logical_height);
    ~Cover() override;
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;

    uint32_t OutputName() const { return output_name_; }
    wl_surface* Surface() const;
    // The compositor took it away, or its output went (Abandon): it is let
    // go of once the events in hand are handled, not from within them.
    bool Closed() const { return closed_; }
    void Abandon() { closed_ = true; }
    ShmTarget& Target() { return *target_; }
    // Draws the picture whose logical rows `row` gives onto its next buffer,
    // if the compositor wants one now; false if it did not.
    template <class RowSource>
    bool Draw(RowSource&& row);

    void PixelSize(int& width, int& height) const override;
    void SetScale() override;

private:
    Cover(Connection& connection, const Output& output, int logical_width, int logical_height);
    static void Configure(void* data, zwlr_layer_surface_v1* surface, uint32_t serial, uint32_t width, uint32_t height);
    static void LayerClosed(void* data, zwlr_layer_surface_v1* surface);
    int WholeScale() const;

    Connection& connection_;
    uint32_t output_name_;
    // A layer surface on its own surface, or a full-screen window.
    std::unique_ptr<ScaledSurface> surface_;
    Owned<zwlr_layer_surface_v1, DestroyLayerSurface> layer_;
    std::unique_ptr<Toplevel> window_;
    int width_ = 0, height_ = 0; // as configured, in the desktop's units
    bool configured_ = false, closed_ = false;
    std::unique_ptr<ShmTarget> target_;
    gdi::Scaling scaling_;
    gdi::Presentation presentation_;
};

template <class RowSource>
bool Cover::Draw(RowSource&& row)
{
    if (closed_ || !target_->WantsPicture()) return false;
    gdi::PixelTarget pixels;
    if (!target_->Begin(pixels, &scaling_)) return false;
    presentation_.Draw(pixels, scaling_.On(pixels.width, pixels.height), 0, 0, scaling_.LogicalWidth(),
                       scaling_.LogicalHeight(), row);
    target_->End();
    return true;
}

} // namespace wayland
