// A window's device context drawing into an SDL window, whatever its pixel
// format.
#pragma once

#include <SDL.h>

#include <array>
#include <memory>

#include "Outcome.h"
#include "Owned.h"
#include "ShownTarget.h"

namespace sdl {

// Draws into the window one of three ways, chosen once by Open:
//   - straight into the window's own surface when its pixels are 32 bits
//     laid out blue, green, red, unused in memory (X11's usual visual);
//   - into a 32-bit surface of the window's size, then converted to the
//     window surface's format, each channel to its nearest level (16- and
//     15-bit screens; SDL's own conversion would truncate);
//   - into a streaming texture of a renderer, where SDL has no window
//     surface for the screen at all (30-bit screens, through OpenGL).
class SdlWindowTarget final : public gdi::ShownTarget {
public:
    explicit SdlWindowTarget(SDL_Window* window) : window_(window) {}

    // Why not, when the window cannot be drawn in any way.
    Outcome<void> Open() override;

    bool Begin(gdi::PixelTarget& pixels, gdi::Scaling* scaling) override;
    void End() override;

private:
    enum class Way { Direct, Converted, Texture };
    // Throws what SDL says went wrong.
    [[noreturn]] static void Fail();
    bool BeginDrawing(gdi::PixelTarget& pixels);
    bool BeginConverted(gdi::PixelTarget& pixels);
    bool Convert();

    SDL_Window* window_;
    Way way_ = Way::Direct;
    SDL_Surface* surface_ = nullptr; // the window's, owned by SDL
    Owned<SDL_Surface, SDL_FreeSurface> staging_;
    Owned<SDL_Renderer, SDL_DestroyRenderer> renderer_;
    Owned<SDL_Texture, SDL_DestroyTexture> texture_; // destroyed before its renderer
    gdi::PixelTarget drawn_;                         // what Begin handed out
    gdi::Scaling* scaling_ = nullptr;
    // For the converted way: each 8-bit channel value as the window's pixel
    // bits of its nearest level, for the surface's format (none yet: 0).
    Uint32 converting_for_ = 0;
    std::array<std::array<Uint32, 256>, 3> levels_{}; // red, green, blue
};

} // namespace sdl
