/*
 * Turns a frame drawn in memory into a picture in an SDL window. Open must succeed first: it
 * settles way_, and each later frame branches on that. A frame is one Begin, the caller's writing
 * into the pixels it hands out, then one End; between the two the surface or texture may stay
 * locked, and drawn_ and scaling_ carry what End needs for the overlay. Open returns its reasons
 * as text, while a frame that fails throws DrawingFailure, which SdlHost::RunHandler catches.
 */
#include "SdlWindowTarget.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <string>

namespace sdl {
namespace {

using gdi::DrawingFailure;
using gdi::PixelTarget;
using gdi::Scaling;

bool IsBlueGreenRedUnused(const SDL_Surface& surface)
{
    const Uint32 format = surface.format->format;
    // Both formats hold a pixel as a 32-bit number with blue in the lowest byte, so only a
    // little-endian machine stores blue first.
    return SDL_BYTEORDER == SDL_LIL_ENDIAN &&
           (format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888);
}

// Screens of 8 bits or fewer map pixels through a colour map, which this
// program does not fill.
bool HasAColourMap(const SDL_Surface& surface)
{
    // 15 and 16 bits pass, to be converted; 8 bits are refused even if SDL does not call the
    // format indexed.
    return SDL_ISPIXELFORMAT_INDEXED(surface.format->format) || surface.format->BitsPerPixel < 15;
}

std::string ColourMapReason(int bits)
{
    return "the window has " + std::to_string(bits) +
           " bits a pixel through a colour map, which this program does not draw with";
}

// The bits a pixel of an X window, which SDL makes on an 8-bit screen but
// then gives no surface for; 0 off X.
int XDepthOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads the version to know which layout of the struct the caller has, so it is filled in
    // before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    XWindowAttributes attributes{};
    return XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) ? attributes.depth : 0;
}

PixelTarget PixelsOf(SDL_Surface& surface)
{
    return {static_cast<std::uint8_t*>(surface.pixels), surface.pitch, surface.w, surface.h};
}

} // namespace

Outcome<void> SdlWindowTarget::Open()
{
    if ((surface_ = SDL_GetWindowSurface(window_))) {
        if (HasAColourMap(*surface_)) return Failure{ColourMapReason(surface_->format->BitsPerPixel)};
        way_ = IsBlueGreenRedUnused(*surface_) ? Way::Direct : Way::Converted;
        return {};
    }
    if (const int depth = XDepthOf(window_); depth > 0 && depth < 15) return Failure{ColourMapReason(depth)};
    // Kept now, because the renderer calls below can overwrite SDL's one error text; if they fail
    // too, the reason gives both.
    std::string reason = SDL_GetError();
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    renderer_.reset(SDL_CreateRenderer(window_, -1, 0));
    if (renderer_)
        texture_.reset(
            SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, width, height));
    // An empty texture covers both failures, since none is tried without a renderer.
    if (!texture_) {
        reason += std::string("; ") + SDL_GetError();
        texture_.reset();
        renderer_.reset();
        return Failure{reason};
    }
    way_ = Way::Texture;
    return {};
}

void SdlWindowTarget::Fail()
{
    throw DrawingFailure(SDL_GetError());
}

bool SdlWindowTarget::Begin(PixelTarget& pixels, Scaling* scaling)
{
    if (!BeginDrawing(pixels)) return false;
    drawn_ = pixels;
    scaling_ = scaling;
    return true;
}

bool SdlWindowTarget::BeginDrawing(PixelTarget& pixels)
{
    switch (way_) {
    case Way::Direct:
        // Asked for again each frame: a resize makes SDL discard the old surface, and the kept
        // pointer would dangle.
        surface_ = SDL_GetWindowSurface(window_);
        if (!surface_ || !IsBlueGreenRedUnused(*surface_)) Fail();
        if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) Fail();
        pixels = PixelsOf(*surface_);
        return true;
    case Way::Converted:
        return BeginConverted(pixels);
    case Way::Texture: {
        // The texture follows the window's size (full screen, say).
        int width = 0, height = 0, texture_width = 0, texture_height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        if (SDL_QueryTexture(texture_.get(), nullptr, nullptr, &texture_width, &texture_height) != 0) Fail();
        if (texture_width != width || texture_height != height) {
            texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             width, height));
            if (!texture_) Fail();
        }
        void* bits = nullptr;
        int pitch = 0;
        // The lock is for writing only: the old picture may not be there, so the whole frame has
        // to be drawn. The pitch is SDL's and may exceed four bytes times the width.
        if (SDL_LockTexture(texture_.get(), nullptr, &bits, &pitch) != 0) Fail();
        pixels = {static_cast<std::uint8_t*>(bits), pitch, width, height};
        return true;
    }
    }
    return false;
}

bool SdlWindowTarget::BeginConverted(PixelTarget& pixels)
{
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) Fail();
    // The staging surface follows the window surface's size.
    if (!staging_ || staging_->w != surface_->w || staging_->h != surface_->h) {
        staging_.reset(SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32, SDL_PIXELFORMAT_XRGB8888));
        if (!staging_) Fail();
    }
    pixels = PixelsOf(*staging_);
    return true;
}

// The staging pixels into the window surface, each channel to its nearest
// level of the surface's bits: 252 on a 5-bit channel is 31, shown as 255,
// and 4 is 0, black, where truncating would give 0 and 0 but also 7 for 15.
bool SdlWindowTarget::Convert()
{
    const SDL_PixelFormat& format = *surface_->format;
    // This comes before the lock below, as SDL does not blit to a locked surface.
    if (format.BytesPerPixel != 2 && format.BytesPerPixel != 4)
        return SDL_BlitSurface(staging_.get(), nullptr, surface_, nullptr) == 0; // 24-bit packed: SDL's way
    // The tables are built on the first frame and again only if the surface's format changes.
    if (converting_for_ != format.format) {
        const Uint32 masks[] = {format.Rmask, format.Gmask, format.Bmask};
        const Uint8 shifts[] = {format.Rshift, format.Gshift, format.Bshift};
        const Uint8 losses[] = {format.Rloss, format.Gloss, format.Bloss};
        for (int channel = 0; channel < 3; ++channel) {
            const Uint32 top = 0xFFu >> losses[channel];
            // Adding 127 before dividing rounds to the nearest level. On a 6-bit channel top is
            // 63, and 200 gives (12600 + 127) / 255 = 49, where dropping the low two bits would
            // give 50.
            for (Uint32 value = 0; value < 256; ++value)
                levels_[channel][value] = ((value * top + 127) / 255) << shifts[channel] & masks[channel];
        }
        converting_for_ = format.format;
    }
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return false;
    const int width = std::min(staging_->w, surface_->w), height = std::min(staging_->h, surface_->h);
    for (int y = 0; y < height; ++y) {
        const auto* from =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(staging_->pixels) + y * staging_->pitch);
        Uint8* to = static_cast<Uint8*>(surface_->pixels) + y * surface_->pitch;
        for (int x = 0; x < width; ++x) {
            // The masks keep the channels' bits apart, so OR joins them: white at 5-6-5 is 0xF800
            // | 0x07E0 | 0x001F = 0xFFFF.
            const Uint32 pixel =
                levels_[0][from[x] >> 16 & 0xFF] | levels_[1][from[x] >> 8 & 0xFF] | levels_[2][from[x] & 0xFF];
            if (format.BytesPerPixel == 2)
                reinterpret_cast<Uint16*>(to)[x] = static_cast<Uint16>(pixel);
            else
                reinterpret_cast<Uint32*>(to)[x] = pixel;
        }
    }
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    return true;
}

void SdlWindowTarget::End()
{
    // The overlay goes in while the pixels are still writable, before they are unlocked, converted
    // or uploaded.
    DrawOverlay(drawn_, scaling_);
    switch (way_) {
    case Way::Direct:
        if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
        if (SDL_UpdateWindowSurface(window_) != 0) Fail();
        return;
    case Way::Converted:
        // A failed conversion skips the update, so a half-converted picture is not sent.
        if (!Convert() || SDL_UpdateWindowSurface(window_) != 0) Fail();
        return;
    case Way::Texture:
        // Unlocking hands the written pixels to the texture, so it has to precede the copy.
        SDL_UnlockTexture(texture_.get());
        if (SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr) != 0) Fail();
        SDL_RenderPresent(renderer_.get());
        return;
    }
}

} // namespace sdl
