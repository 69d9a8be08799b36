// A surface of ours as sharp as its output: at a whole scale, a buffer of
// that many pixels a unit with the buffer's scale set; at a fractional one,
// where the compositor offers wp_fractional_scale_v1 and wp_viewporter,
// a buffer of the output's own pixels shown through a viewport.
#pragma once

#include <wayland-client.h>

#include "Connection.h"
#include "Proxies.h"

struct wp_viewport;
struct wp_fractional_scale_v1;

namespace wayland {

void DestroyViewport(wp_viewport* viewport);
void DestroyFractionalScale(wp_fractional_scale_v1* scale);

class ScaledSurface {
public:
    explicit ScaledSurface(Connection& connection);
    ~ScaledSurface();
    ScaledSurface(const ScaledSurface&) = delete;
    ScaledSurface& operator=(const ScaledSurface&) = delete;

    wl_surface* Get() const { return surface_.get(); }
    // Its pixels, shown at width × height in the desktop's units on an
    // output of whole scale `whole` (what the compositor says of a
    // fractional one comes first).
    void PixelSize(int width, int height, int whole, int& pixels_wide, int& pixels_high) const;
    // With each picture: the scale its pixels are shown at.
    void SetScale(int width, int height, int whole);

private:
    static void PreferredScale(void* data, wp_fractional_scale_v1* scale, uint32_t scale_120ths);

    Owned<wl_surface, DestroySurface> surface_;
    Owned<wp_viewport, DestroyViewport> viewport_;
    Owned<wp_fractional_scale_v1, DestroyFractionalScale> fractional_;
    int scale_120ths_ = 0; // the compositor's preferred fractional scale; 0 none said
};

} // namespace wayland
