/*
 * Chooses between two ways of scaling a surface once, at construction; whether there is a viewport
 * then tells the sizing methods which. The compositor's preferred scale arrives as an event and is
 * only stored, for PixelSize to use when next asked.
 */
#include "ScaledSurface.h"

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"

namespace wayland {

void DestroyViewport(wp_viewport* viewport)
{
    wp_viewport_destroy(viewport);
}

void DestroyFractionalScale(wp_fractional_scale_v1* scale)
{
    wp_fractional_scale_v1_destroy(scale);
}

ScaledSurface::ScaledSurface(Connection& connection) : surface_(wl_compositor_create_surface(connection.Compositor()))
{
    // Both or neither: a fractional size in pixels needs the viewport to bring it back to desktop
    // units.
    if (!connection.Viewporter() || !connection.FractionalScales()) return;
    viewport_.reset(wp_viewporter_get_viewport(connection.Viewporter(), Get()));
    fractional_.reset(wp_fractional_scale_manager_v1_get_fractional_scale(connection.FractionalScales(), Get()));
    // Static, since libwayland keeps the pointer and not a copy.
    static const wp_fractional_scale_v1_listener preferred = {PreferredScale};
    wp_fractional_scale_v1_add_listener(fractional_.get(), &preferred, this);
}

ScaledSurface::~ScaledSurface()
{
    // The surface's extensions before the surface.
    fractional_.reset();
    viewport_.reset();
}

void ScaledSurface::PreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale_120ths)
{
    static_cast<ScaledSurface*>(data)->scale_120ths_ = static_cast<int>(scale_120ths);
}

void ScaledSurface::PixelSize(int width, int height, int whole, int& pixels_wide, int& pixels_high) const
{
    if (viewport_) {
        // The compositor's rounding of a fractional scale: half away from zero.
        const int scale = scale_120ths_ > 0 ? scale_120ths_ : 120 * whole;
        // Adding 60, half of 120, rounds: 102 units at 150 (1.25) give 15360 / 120 = 128, for
        // 127.5.
        pixels_wide = (width * scale + 60) / 120;
        pixels_high = (height * scale + 60) / 120;
    } else {
        pixels_wide = width * whole;
        pixels_high = height * whole;
    }
}

void ScaledSurface::SetScale(int width, int height, int whole)
{
    // Either request is pending until the surface's next commit, so it goes before that.
    if (viewport_)
        wp_viewport_set_destination(viewport_.get(), width, height);
    else
        wl_surface_set_buffer_scale(Get(), whole);
}

} // namespace wayland
