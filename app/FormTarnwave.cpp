#include "FormTarnwave.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

// To the nearest whole number, halves to even, as a signed 16-bit value.
std::int16_t ToInt16(float value)
{
    const float rounded = std::nearbyint(value);
    if (!(rounded >= std::numeric_limits<std::int16_t>::min() && rounded <= std::numeric_limits<std::int16_t>::max()))
        throw std::overflow_error("Overflow");
    return static_cast<std::int16_t>(rounded);
}

} // namespace

Plasma& FormTarnwave::Engine()
{
    if (!engine_) engine_ = std::make_unique<Plasma>();
    return *engine_;
}

void FormTarnwave::Load()
{
}

void FormTarnwave::Activate()
{
    const HDC hdc = host_.DeviceContext();
    const float width = host_.ScaleWidth();
    Plasma& engine = Engine();
    const float height = host_.ScaleHeight();
    const std::int16_t height_pixels = ToInt16(height);
    const std::int16_t width_pixels = ToInt16(width);
    // Returns only when the loop ends; the window's other events run inside it.
    engine.Show(hdc, width_pixels, height_pixels);
}

void FormTarnwave::Unload(bool& /*cancel: never set*/)
{
    Engine().Halt();
}
