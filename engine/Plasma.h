// The plasma engine: three integer sine tables and a 256-colour palette,
// built once, from which every frame is computed with table look-ups alone.
#pragma once

#include <cstdint>

#include "ModuleTarnwave.h"

class Plasma {
public:
    // Wave indices run from WaveLow to WaveHigh inclusive; index i is stored
    // at position i - WaveLow.
    static constexpr int WaveLow = -1024;
    static constexpr int WaveHigh = 2048;
    static constexpr int WaveSize = WaveHigh - WaveLow + 1;
    static constexpr int PaletteSize = 256;

    // Largest magnitudes the tables can hold: the sine amplitudes.
    static constexpr int AmplitudeA = 97;
    static constexpr int AmplitudeB = 72 + 128;
    static constexpr int AmplitudeC = 72;

    using WaveTable = std::int16_t[WaveSize];
    using ColourTable = RGBQUAD[PaletteSize];

    Plasma();

    // Stops the render loop at its next test, after the message processing
    // this was called from.
    void Halt() noexcept;

    // Runs the render loop: frames of width × height drawn to hdc at (0, 0),
    // as fast as they come, until Halt. Returns quietly, having drawn
    // nothing, when the drawing surface cannot be made or a size is below 1.
    // An error from synthesis ends it and passes out unchanged.
    void Show(HDC hdc, std::int16_t width, std::int16_t height);

    const ColourTable& Colours() const noexcept { return Palette; }
    const WaveTable& TableA() const noexcept { return WaveA; }
    const WaveTable& TableB() const noexcept { return WaveB; }
    const WaveTable& TableC() const noexcept { return WaveC; }
    bool IsRunning() const noexcept { return Running; }

private:
    ColourTable Palette;
    WaveTable WaveA;
    WaveTable WaveB;
    WaveTable WaveC;
    bool Running = false;
};

// The entry of a wave table at wave index i. An index outside
// WaveLow..WaveHigh throws std::out_of_range: it is never clamped or wrapped.
std::int16_t WaveAt(const Plasma::WaveTable& table, int i);
