#include "CanvasTarget.h"

#include <emscripten.h>

#include <cstddef>
#include <cstring>

namespace {

// JavaScript, which the formatter would take for C++.
// clang-format off
// The page keeps one ImageData over our pixels for as long as they stay
// where they are, so putting a frame on the canvas allocates nothing.
EM_JS(void, PutOnCanvas, (const std::uint8_t* rgba, int width, int height), {
    const canvas = Module.canvas;
    if (!canvas) return;
    let view = Module.tarnwaveView;
    if (!view || view.ptr !== rgba || view.width !== width || view.height !== height ||
        view.image.data.buffer !== HEAPU8.buffer) {
        const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
        view = Module.tarnwaveView = {ptr: rgba, width: width, height: height, image: new ImageData(pixels, width, height)};
        Module.tarnwaveContext = canvas.getContext('2d', {alpha: false});
    }
    Module.tarnwaveContext.putImageData(view.image, 0, 0);
});
// clang-format on

} // namespace

namespace gdi {

void CanvasTarget::Resize(int width, int height)
{
    if (width == width_ && height == height_) return;
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    drawn_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
}

bool CanvasTarget::Begin(PixelTarget& pixels, Scaling*)
{
    if (width_ < 1 || height_ < 1) return false;
    pixels = {reinterpret_cast<std::uint8_t*>(drawn_.data()), static_cast<std::ptrdiff_t>(width_) * 4, width_, height_,
              true};
    return true;
}

void CanvasTarget::End()
{
    PutOnCanvas(reinterpret_cast<const std::uint8_t*>(drawn_.data()), width_, height_);
}

} // namespace gdi
