// A window's device context drawing into an SDL window, whatever its pixel
// format.
#pragma once

#include <SDL.h>

#include <array>
#include <memory>
#include <string>

#include "ShownTarget.h"

namespace gdi {

// Draws into the window one of three ways, chosen once by Open:
//   - straight into the window's own surface when its pixels are 32 bits
//     laid out blue, green, red, unused in memory (X11's usual visual);
//   - into a 32-bit surface of the window's size, then converted to the
//     window surface's format, each channel to its nearest level (16- and
//     15-bit screens; SDL's own conversion would truncate);
//   - into a streaming texture of a renderer, where SDL has no window
//     surface for the screen at all (30-bit screens, through OpenGL).
class SdlWindowTarget final : public ShownTarget {
public:
    explicit SdlWindowTarget(SDL_Window* window) : window_(window) {}

    // False, with the reason, when the window cannot be drawn in any way.
    bool Open(std::string& reason) override;

    bool Begin(PixelTarget& pixels, Scaling* scaling) override;
    void End() override;

private:
    enum class Way { Direct, Converted, Texture };
    // Throws what SDL says went wrong.
    [[noreturn]] static void Fail();
    bool BeginDrawing(PixelTarget& pixels);
    bool BeginConverted(PixelTarget& pixels);
    bool Convert();

    struct SurfaceFree {
        void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
    };
    struct RendererFree {
        void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    };
    struct TextureFree {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };

    SDL_Window* window_;
    Way way_ = Way::Direct;
    SDL_Surface* surface_ = nullptr; // the window's, owned by SDL
    std::unique_ptr<SDL_Surface, SurfaceFree> staging_;
    std::unique_ptr<SDL_Renderer, RendererFree> renderer_;
    std::unique_ptr<SDL_Texture, TextureFree> texture_; // destroyed before its renderer
    PixelTarget drawn_;                                 // what Begin handed out
    Scaling* scaling_ = nullptr;
    // For the converted way: each 8-bit channel value as the window's pixel
    // bits of its nearest level, for the surface's format (none yet: 0).
    Uint32 converting_for_ = 0;
    std::array<std::array<Uint32, 256>, 3> levels_{}; // red, green, blue
};

} // namespace gdi
