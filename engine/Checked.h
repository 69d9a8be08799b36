// The engine's two errors: a look-up outside a table and a 16-bit result
// outside its type. Both are raised, never clamped or wrapped, and pass
// unchanged to whoever called the engine.
#pragma once

#include <cstdint>
#include <limits>

#include "Plasma.h"

namespace Checked {

[[noreturn]] void ThrowSubscriptOutOfRange();
[[noreturn]] void ThrowOverflow();

// A whole number as a signed 16-bit value.
inline std::int16_t Narrow(long value)
{
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
        ThrowOverflow();
    return static_cast<std::int16_t>(value);
}

// The storage position of wave index i.
inline int WaveSlot(int i)
{
    if (i < Plasma::WaveLow || i > Plasma::WaveHigh) ThrowSubscriptOutOfRange();
    return i - Plasma::WaveLow;
}

} // namespace Checked
