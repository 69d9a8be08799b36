#include "Places.h"

namespace {

// A place's picture is laid out as its format's are, so a place that fills
// a screen has one H.264 takes whole 2 x 2 blocks of.
constexpr bool ScreensEven()
{
    for (const auto& place : Places)
        if (FormatOf(place.format).colour_block == 2 && (place.screen_width % 2 || place.screen_height % 2))
            return false;
    return true;
}
static_assert(ScreensEven(), "a screen for H.264 has even sides");

} // namespace

const Place* PlaceNamed(std::string_view name)
{
    for (const auto& place : Places)
        if (place.name == name) return &place;
    return nullptr;
}

bool CanPost(const Place& place)
{
    return CanWrite(place.format);
}
