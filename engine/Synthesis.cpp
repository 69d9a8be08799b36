#include "Synthesis.h"

#include "Checked.h"

namespace {

// How sums and look-ups are done: every one tested, or none where a row has
// been proven to stay inside the tables.
struct CheckEverything {
    static int Sum(int a, int b) { return Checked::Narrow(a + b); }
    static int Look(const std::int16_t* table, int i) { return table[Checked::WaveSlot(i)]; }
};

struct CheckNothing {
    static int Sum(int a, int b) { return a + b; }
    static int Look(const std::int16_t* table, int i) { return table[i - Plasma::WaveLow]; }
};

// A 16-bit quantity of the effect, whose arithmetic follows Rule.
template <class Rule>
struct Value {
    int n;
    friend Value operator+(Value a, Value b) { return {Rule::Sum(a.n, b.n)}; }
    friend Value operator-(Value a, Value b) { return {Rule::Sum(a.n, -b.n)}; }
};

template <class Rule>
struct Wave {
    const std::int16_t* table;
    Value<Rule> operator()(Value<Rule> i) const { return {Rule::Look(table, i.n)}; }
};

template <class Rule>
void Row(const Plasma& plasma, int phase, int width, int row_y, std::uint8_t* row)
{
    using V = Value<Rule>;
    const Wave<Rule> WaveA{plasma.TableA()};
    const Wave<Rule> WaveB{plasma.TableB()};
    const Wave<Rule> WaveC{plasma.TableC()};
    const V p{phase};
    const V y{row_y};

    const V r = (p - y) + (WaveA(y + p) + y);
    const V d = p - y;
    for (int column = 0; column < width; ++column) {
        const V x{column};
        const V u = WaveB(x + p) + WaveA(x - p) + r;
        const V v = WaveC(u);
        const V s = WaveB(x + y + v);
        const V t = WaveA(y - s);
        const V sum = WaveB(x + d) + t;
        row[column] = static_cast<std::uint8_t>(sum.n); // sum mod 256
    }
}

bool Inside(int lowest, int highest)
{
    return lowest >= Plasma::WaveLow && highest <= Plasma::WaveHigh;
}

} // namespace

std::int16_t NextPhase(std::int16_t counter)
{
    return static_cast<std::int16_t>((counter + 1) % PhaseCount);
}

bool RowStaysInTables(std::int16_t phase, std::int16_t width, std::int16_t y)
{
    constexpr int A = Plasma::AmplitudeA;
    constexpr int B = Plasma::AmplitudeB;
    constexpr int C = Plasma::AmplitudeC;
    const int p = phase;
    const int last_x = width - 1;
    // Bounds of every index the row looks up, over x = 0 .. width-1. Each is
    // small enough that no sum on the way to it can leave 16 bits.
    return width >= 1                                      //
           && Inside(y + p, y + p)                         // y + p
           && Inside(p, last_x + p)                        // x + p
           && Inside(-p, last_x - p)                       // x - p
           && Inside(p - 2 * A - B, p + 2 * A + B)         // u = B + A + p + A
           && Inside(y - C, last_x + y + C)                // x + y + v
           && Inside(y - B, y + B)                         // y - s
           && Inside(p - y, last_x + p - y);               // x + p - y
}

void SynthesizeRowChecked(const Plasma& plasma, std::int16_t phase, std::int16_t width, std::int16_t y,
                          std::uint8_t* row)
{
    Row<CheckEverything>(plasma, phase, width, y, row);
}

void SynthesizeRowUnchecked(const Plasma& plasma, std::int16_t phase, std::int16_t width, std::int16_t y,
                            std::uint8_t* row)
{
    Row<CheckNothing>(plasma, phase, width, y, row);
}

void SynthesizeRow(const Plasma& plasma, std::int16_t phase, std::int16_t width, std::int16_t y,
                   std::uint8_t* row)
{
    if (RowStaysInTables(phase, width, y))
        SynthesizeRowUnchecked(plasma, phase, width, y, row);
    else
        SynthesizeRowChecked(plasma, phase, width, y, row);
}

void SynthesizeFrame(const Plasma& plasma, std::int16_t phase, std::int16_t width, std::int16_t height,
                     std::uint8_t* pixels)
{
    for (int y = 0; y < height; ++y)
        SynthesizeRow(plasma, phase, width, static_cast<std::int16_t>(y),
                      pixels + static_cast<std::ptrdiff_t>(y) * width);
}

void CheckFrame(const Plasma& plasma, std::int16_t phase, std::int16_t width, std::int16_t height,
                std::uint8_t* row)
{
    for (int y = 0; y < height; ++y)
        if (!RowStaysInTables(phase, width, static_cast<std::int16_t>(y)))
            SynthesizeRowChecked(plasma, phase, width, static_cast<std::int16_t>(y), row);
}
