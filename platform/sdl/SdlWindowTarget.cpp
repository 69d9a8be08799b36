#include "SdlWindowTarget.h"

namespace gdi {

bool SdlWindowTarget::Begin(PixelTarget& pixels)
{
    surface_ = SDL_GetWindowSurface(window_);
    if (!surface_) return false;
    const Uint32 format = surface_->format->format;
    const bool blue_green_red = format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888;
    if (SDL_BYTEORDER != SDL_LIL_ENDIAN || !blue_green_red) return false;
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return false;
    pixels = {static_cast<std::uint8_t*>(surface_->pixels), surface_->pitch, surface_->w, surface_->h};
    return true;
}

void SdlWindowTarget::End()
{
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    SDL_UpdateWindowSurface(window_);
}

} // namespace gdi
