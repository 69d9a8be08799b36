// The program's window on Wayland: a surface of our own as an
// xdg_toplevel, decorated through libdecor (by the compositor itself
// where it offers xdg-decoration), fixed in size but for full screen, and
// as sharp as its output: a buffer of the output's own pixels, at a whole
// scale through the buffer's scale, at a fractional one through a
// viewport (wp_fractional_scale_v1, wp_viewporter), and drawn again for
// the scale of whichever output it is moved to.
#pragma once

#include <libdecor.h>
#include <wayland-client.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Connection.h"
#include "Outcome.h"
#include "ScaledSurface.h"
#include "ShmTarget.h"

struct zwp_idle_inhibitor_v1;
struct xdg_surface;
struct xdg_toplevel;
struct wl_array;
struct zxdg_toplevel_decoration_v1;

namespace wayland {

void DestroyIdleInhibitor(zwp_idle_inhibitor_v1* inhibitor);
void DestroyXdgSurface(xdg_surface* surface);
void DestroyXdgToplevel(xdg_toplevel* toplevel);
void DestroyToplevelDecoration(zxdg_toplevel_decoration_v1* decoration);

class Toplevel final : public SurfaceShape {
public:
    // Made and mapped, and configured once by the compositor: a window of
    // width × height in the desktop's units, or full screen on the output
    // given from the start. Why not, when it cannot be.
    static Outcome<std::unique_ptr<Toplevel>> Open(Connection& connection, const char* title, const char* app_id,
                                                   int width, int height, const Output* full_screen_on = nullptr);
    ~Toplevel() override;
    Toplevel(const Toplevel&) = delete;
    Toplevel& operator=(const Toplevel&) = delete;

    wl_surface* Surface() const { return surface_.Get(); }
    // The size the compositor gave, in the desktop's units.
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool FullScreen() const { return full_screen_; }
    // Asks for full screen on the output the window is on, or for the window back.
    void SetFullScreen(bool full);
    // Told when the compositor puts the window into full screen or out of it.
    void OnFullScreen(std::function<void(bool)> changed) { full_screen_changed_ = std::move(changed); }
    // The window's close button, or the compositor's own way of closing it,
    // since last asked.
    bool CloseAsked();
    // Keeps the session from going idle while the window is on a screen.
    void HoldOffIdle(bool hold);
    // The output it is on (the last it entered), if any.
    const Output* On() const;
    // An output it was on went, or an output changed: its scale is looked at again.
    void OutputsChanged(const Output* gone);

    void PixelSize(int& width, int& height) const override;
    void SetScale() override;

private:
    Toplevel(Connection& connection, int width, int height)
        : connection_(connection), surface_(connection), width_(width), height_(height), design_width_(width),
          design_height_(height)
    {
    }
    // The window as xdg-shell's alone, decorated by the compositor.
    Outcome<void> OpenOwn(const char* title, const char* app_id, const Output* full_screen_on);
    static void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial);
    static void ToplevelConfigure(void* data, xdg_toplevel* toplevel, int32_t width, int32_t height, wl_array* states);
    void FixSize(bool fixed);
    // What a configure says, in a window or full screen, taken.
    void Configured(int width, int height, bool full);
    static void Configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data);
    static void Closed(libdecor_frame* frame, void* data);
    static void CommitAsked(libdecor_frame* frame, void* data);
    static void DismissPopup(libdecor_frame* frame, const char* seat, void* data);
    static void Failed(libdecor* context, libdecor_error error, const char* message);
    static void Entered(void* data, wl_surface* surface, wl_output* output);
    static void Left(void* data, wl_surface* surface, wl_output* output);
    int WholeScale() const;
    void CheckDecorations() const;

    Connection& connection_;
    ScaledSurface surface_;
    Owned<libdecor, libdecor_unref> decorations_;
    Owned<libdecor_frame, libdecor_frame_unref> frame_;
    Owned<zwp_idle_inhibitor_v1, DestroyIdleInhibitor> inhibitor_;
    // Where the compositor draws the decorations itself (xdg-decoration:
    // KWin, sway), the window is xdg-shell's alone, and libdecor, with the
    // cairo, pango and GLib its plugin brings, is never loaded.
    Owned<xdg_surface, DestroyXdgSurface> xdg_surface_;
    Owned<xdg_toplevel, DestroyXdgToplevel> xdg_toplevel_;
    Owned<zxdg_toplevel_decoration_v1, DestroyToplevelDecoration> decoration_;
    int asked_width_ = 0, asked_height_ = 0; // by the configure under way
    bool asked_full_ = false;
    int width_, height_;               // as configured
    int design_width_, design_height_; // when the compositor leaves the size to us
    bool configured_ = false;
    bool full_screen_ = false;
    bool close_asked_ = false;
    std::vector<const wl_output*> entered_;
    std::function<void(bool)> full_screen_changed_;
};

} // namespace wayland
