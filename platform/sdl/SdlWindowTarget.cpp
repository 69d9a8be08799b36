#include "SdlWindowTarget.h"

namespace gdi {
namespace {

bool IsBlueGreenRedUnused(const SDL_Surface& surface)
{
    const Uint32 format = surface.format->format;
    return SDL_BYTEORDER == SDL_LIL_ENDIAN &&
           (format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888);
}

PixelTarget PixelsOf(SDL_Surface& surface)
{
    return {static_cast<std::uint8_t*>(surface.pixels), surface.pitch, surface.w, surface.h};
}

} // namespace

bool SdlWindowTarget::Open(std::string& reason)
{
    if ((surface_ = SDL_GetWindowSurface(window_))) {
        way_ = IsBlueGreenRedUnused(*surface_) ? Way::Direct : Way::Converted;
        return true;
    }
    reason = SDL_GetError();
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    renderer_.reset(SDL_CreateRenderer(window_, -1, 0));
    if (renderer_)
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         width, height));
    if (!texture_) {
        reason += std::string("; ") + SDL_GetError();
        texture_.reset();
        renderer_.reset();
        return false;
    }
    way_ = Way::Texture;
    return true;
}

bool SdlWindowTarget::Fail()
{
    failure_ = SDL_GetError();
    return false;
}

bool SdlWindowTarget::Begin(PixelTarget& pixels)
{
    if (!BeginDrawing(pixels)) return false;
    drawn_ = pixels;
    return true;
}

bool SdlWindowTarget::BeginDrawing(PixelTarget& pixels)
{
    switch (way_) {
    case Way::Direct:
        surface_ = SDL_GetWindowSurface(window_);
        if (!surface_ || !IsBlueGreenRedUnused(*surface_)) return Fail();
        if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return Fail();
        pixels = PixelsOf(*surface_);
        return true;
    case Way::Converted:
        return BeginConverted(pixels);
    case Way::Texture: {
        // The texture follows the window's size (full screen, say).
        int width = 0, height = 0, texture_width = 0, texture_height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        if (SDL_QueryTexture(texture_.get(), nullptr, nullptr, &texture_width, &texture_height) != 0) return Fail();
        if (texture_width != width || texture_height != height) {
            texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             width, height));
            if (!texture_) return Fail();
        }
        void* bits = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_.get(), nullptr, &bits, &pitch) != 0) return Fail();
        pixels = {static_cast<std::uint8_t*>(bits), pitch, width, height};
        return true;
    }
    }
    return false;
}

bool SdlWindowTarget::BeginConverted(PixelTarget& pixels)
{
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) return Fail();
    // The staging surface follows the window surface's size.
    if (!staging_ || staging_->w != surface_->w || staging_->h != surface_->h) {
        staging_.reset(SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32, SDL_PIXELFORMAT_XRGB8888));
        if (!staging_) return Fail();
    }
    pixels = PixelsOf(*staging_);
    return true;
}

void SdlWindowTarget::End()
{
    if (overlay_) overlay_(drawn_);
    switch (way_) {
    case Way::Direct:
        if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
        if (SDL_UpdateWindowSurface(window_) != 0) Fail();
        return;
    case Way::Converted:
        if (SDL_BlitSurface(staging_.get(), nullptr, surface_, nullptr) != 0 || SDL_UpdateWindowSurface(window_) != 0)
            Fail();
        return;
    case Way::Texture:
        SDL_UnlockTexture(texture_.get());
        if (SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr) != 0) Fail();
        SDL_RenderPresent(renderer_.get());
        return;
    }
}

} // namespace gdi
