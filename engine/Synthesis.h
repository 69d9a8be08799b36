// Frame synthesis: the colour index of every pixel of a frame, from the wave
// tables and the phase. Integer arithmetic and table look-ups only.
#pragma once

#include <cstdint>
#include <memory>

#include "Plasma.h"

// The animation repeats after this many frames.
inline constexpr int PhaseCount = 723;

// The phase of the next frame: (counter + 1) mod 723. A run of frames starts
// from counter 0, so its first frame has phase 1.
std::int16_t NextPhase(std::int16_t counter);

// Writes row y of a frame `width` pixels wide at phase `phase` into
// row[0 .. width). Throws std::out_of_range when a look-up leaves a table and
// std::overflow_error when a sum leaves 16 bits; the bytes written before the
// failing pixel are unspecified.
void SynthesizeRow(const Plasma& plasma, std::int16_t phase, std::int16_t width, std::int16_t y, std::uint8_t* row);

// Frames of one size made row by row, as fast as this machine allows where
// RowStaysInTables proves a row safe, through the checked loop elsewhere.
// The last two look-ups of each pixel's chain, WaveA(y − WaveB(x + y + v)),
// do not depend on the phase: they are made once, for every row and every
// x + v a row can reach, when the frames are made. Once per frame
// BeginFrame makes the terms that depend on x and the phase alone; each row
// then costs two dependent look-ups a pixel. Everything is allocated when it
// is made: nothing per frame or per row.
class FrameSynthesis {
public:
    FrameSynthesis(const Plasma& plasma, std::int16_t width, std::int16_t height);
    FrameSynthesis(const FrameSynthesis&) = delete;
    FrameSynthesis& operator=(const FrameSynthesis&) = delete;

    void BeginFrame(std::int16_t phase);
    // Row y of the frame begun, into row[0 .. width); throws as SynthesizeRow.
    void Row(std::int16_t y, std::uint8_t* row) const;
    // The whole frame at this phase, as SynthesizeFrame writes it.
    void Frame(std::int16_t phase, std::uint8_t* pixels);

private:
    const Plasma& plasma_;
    int width_, height_;
    std::int16_t phase_ = 0;
    std::unique_ptr<std::int16_t[]> columns_; // WaveB(x + p) + WaveA(x − p)
    // Low bytes of WaveA(y − WaveB(x + y + v)) for rows 0 .. tail_rows_-1,
    // tail_span_ a row, from x + v = −AmplitudeC on. The colour is a sum mod
    // 256, so only the low byte counts.
    int tail_rows_ = 0, tail_span_ = 0;
    std::unique_ptr<std::uint8_t[]> tails_;
    // Narrow copies where they are exact: WaveC fits 8 bits, and of the last
    // WaveB only the low byte counts.
    std::int8_t narrow_c_[Plasma::WaveSize];
    std::uint8_t low_b_[Plasma::WaveSize];
};

// Rows 0 .. height-1, top first, into pixels[y * width + x]: one frame,
// tables and all. Many frames of one size cost less through one FrameSynthesis.
void SynthesizeFrame(const Plasma& plasma, std::int16_t phase, std::int16_t width, std::int16_t height,
                     std::uint8_t* pixels);

// Throws whatever SynthesizeFrame would throw for this frame, if anything,
// at the cost of the rows that RowStaysInTables cannot clear alone: each of
// those is made, in order, in row[0 .. width).
void CheckFrame(const Plasma& plasma, std::int16_t phase, std::int16_t width, std::int16_t height, std::uint8_t* row);

// True when no index of row y can leave its table and no sum can leave 16
// bits, judged from the sizes and the tables' amplitudes alone.
bool RowStaysInTables(std::int16_t phase, std::int16_t width, std::int16_t y);

// The two loops SynthesizeRow picks between, for tests and benchmarks: the
// checked one, and the straightforward one with no checks, pixel after
// pixel, which may be used only where RowStaysInTables holds. They share one
// definition of the pixel's maths with FrameSynthesis.
void SynthesizeRowChecked(const Plasma& plasma, std::int16_t phase, std::int16_t width, std::int16_t y,
                          std::uint8_t* row);
void SynthesizeRowUnchecked(const Plasma& plasma, std::int16_t phase, std::int16_t width, std::int16_t y,
                            std::uint8_t* row);
