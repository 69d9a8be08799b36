// How large a frame the wave tables hold. A pixel's colour depends on its x,
// its y and the phase alone, so a frame holds when every pixel does, and
// every frame smaller than one that holds holds too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Plasma.h"

struct FrameSize {
    int width = 0, height = 0;
};

// The largest size of width × height's aspect (its shorter side rounded to
// the nearest) whose frames at every one of `phases` stay within the tables.
std::optional<FrameSize> LargestSizeThatHolds(const Plasma& plasma, int width, int height,
                                              std::span<const std::int16_t> phases);

// What to tell someone whose frames of width × height leave the tables;
// for a render of one phase, `one_phase`.
std::string TableLimitAdvice(const Plasma& plasma, int width, int height, std::span<const std::int16_t> phases,
                             std::optional<std::int16_t> one_phase = std::nullopt);

// Frames of a screen's own shape that fill it at a whole scale: the screen
// width × height is `scale` times the frame each way.
struct ScreenFrames {
    FrameSize frame;
    int scale = 0;
};

// The smallest scale, a multiple of `block`, at which frames of the
// screen's shape hold at every one of `phases`; none where no scale does.
std::optional<ScreenFrames> FramesForScreen(const Plasma& plasma, int width, int height, int block,
                                            std::span<const std::int16_t> phases);

// The screen nearest width × height whose shape some such scale fits.
std::optional<FrameSize> NearestScreenThatFits(const Plasma& plasma, int width, int height, int block,
                                               std::span<const std::int16_t> phases);
