#include "Synthesis.h"

#include <bit>
#include <cstring>

#include "Checked.h"

namespace {

// How sums and look-ups are done: every one tested, or none where a row has
// been proven to stay inside the tables.
struct CheckEverything {
    using Int = int;
    static int Sum(int a, int b) { return Checked::Narrow(a + b); }
    static int Look(const std::int16_t* table, int i) { return table[Checked::WaveSlot(i)]; }
};

// Sums are made modulo 2^64 here, which is exact for values this small
// once read back as signed, needs no widening for an address, and lets the
// compiler fold constant parts of an index into the address.
struct CheckNothing {
    using Int = std::size_t;
    static Int Sum(Int a, Int b) { return a + b; }
    template <class Entry>
    static Int Look(const Entry* table, Int i)
    {
        return static_cast<Int>(table[i - Plasma::WaveLow]);
    }
};

// A 16-bit quantity of the effect, whose arithmetic follows Rule.
template <class Rule>
struct Value {
    typename Rule::Int n;
    static Value Of(int whole) { return {static_cast<typename Rule::Int>(whole)}; }
    friend Value operator+(Value a, Value b) { return {Rule::Sum(a.n, b.n)}; }
    friend Value operator-(Value a, Value b) { return {Rule::Sum(a.n, -b.n)}; }
};

template <class Rule, class Entry = std::int16_t>
struct Wave {
    const Entry* table;
    Value<Rule> operator()(Value<Rule> i) const { return {Rule::Look(table, i.n)}; }
};

// The effect's formula, colour(x, y) =
//   (WaveB(x + p − y) + WaveA(y − WaveB(x + y + WaveC(WaveB(x + p) + WaveA(x − p) + p + WaveA(y + p))))) mod 256,
// in the terms it falls into: what depends on x and the phase alone (the
// column term), on y and the phase alone (the row terms r and d), and the
// rest, which is the chain of look-ups each pixel must make.

template <class Rule>
Value<Rule> ColumnTerm(const Wave<Rule>& WaveA, const Wave<Rule>& WaveB, Value<Rule> x, Value<Rule> p)
{
    return WaveB(x + p) + WaveA(x - p);
}

template <class Rule>
struct RowTerms {
    Value<Rule> r, d;
};

template <class Rule>
RowTerms<Rule> RowTermsOf(const Wave<Rule>& WaveA, Value<Rule> y, Value<Rule> p)
{
    return {(p - y) + (WaveA(y + p) + y), p - y}; // r = p + WaveA(y + p); d = p − y
}

// WaveA(y − WaveB(k)) for k = x + y + v: the chain's last two look-ups,
// which do not depend on the phase.
template <class Rule, class A, class B>
Value<Rule> Tail(const A& WaveA, const B& WaveB, Value<Rule> y, Value<Rule> k)
{
    const Value<Rule> s = WaveB(k);
    return WaveA(y - s);
}

// WaveA(y − WaveB(x + y + WaveC(column + r))): three dependent look-ups.
template <class Rule, class A, class B, class C>
Value<Rule> Chain(const A& WaveA, const B& WaveB, const C& WaveC, Value<Rule> x, Value<Rule> y, Value<Rule> column,
                  Value<Rule> r)
{
    const Value<Rule> v = WaveC(column + r);
    return Tail(WaveA, WaveB, y, x + y + v);
}

// The last term, kept to its low byte: the colour is the sum mod 256.
template <class Rule, class B>
std::uint8_t Colour(const B& WaveB, Value<Rule> x, Value<Rule> d, Value<Rule> t)
{
    return static_cast<std::uint8_t>((WaveB(x + d) + t).n);
}

// One pixel after another, every term as it comes: the loop that checks.
template <class Rule>
void Row(const Plasma& plasma, int phase, int width, int row_y, std::uint8_t* row)
{
    using V = Value<Rule>;
    const Wave<Rule> WaveA{plasma.TableA()};
    const Wave<Rule> WaveB{plasma.TableB()};
    const Wave<Rule> WaveC{plasma.TableC()};
    const V p = V::Of(phase);
    const V y = V::Of(row_y);

    const RowTerms<Rule> terms = RowTermsOf(WaveA, y, p);
    for (int column = 0; column < width; ++column) {
        const V x = V::Of(column);
        const V t = Chain(WaveA, WaveB, WaveC, x, y, ColumnTerm(WaveA, WaveB, x, p), terms.r);
        row[column] = Colour(WaveB, x, terms.d, t);
    }
}

bool Inside(int lowest, int highest)
{
    return lowest >= Plasma::WaveLow && highest <= Plasma::WaveHigh;
}

// The column terms exist for this phase when x ± p stays in the tables.
bool ColumnsStayInTables(int phase, int width)
{
    return Inside(phase, width - 1 + phase) && Inside(-phase, width - 1 - phase);
}

template <class Narrow, class Wide>
void Copy(const Wide& from, Narrow* to)
{
    for (int i = 0; i < Plasma::WaveSize; ++i) to[i] = static_cast<Narrow>(from[i]);
}

// True when the tail of every pixel of row y stays in the tables, for any
// phase: x + y + v over x = 0 .. width-1 and |v| <= AmplitudeC, and y − s.
bool TailStaysInTables(int width, int y)
{
    constexpr int B = Plasma::AmplitudeB;
    constexpr int C = Plasma::AmplitudeC;
    return width >= 1 && Inside(y - C, width - 1 + y + C) && Inside(y - B, y + B);
}

// One row's tails, looked up by x + v, which may be as low as −AmplitudeC.
struct RowTails {
    const std::uint8_t* at_zero;
    Value<CheckNothing> operator()(Value<CheckNothing> x_plus_v) const
    {
        return {at_zero[static_cast<std::ptrdiff_t>(x_plus_v.n)]};
    }
};

} // namespace

std::int16_t NextPhase(std::int16_t counter)
{
    return static_cast<std::int16_t>((counter + 1) % PhaseCount);
}

bool RowStaysInTables(std::int16_t phase, std::int16_t width, std::int16_t y)
{
    constexpr int A = Plasma::AmplitudeA;
    constexpr int B = Plasma::AmplitudeB;
    const int p = phase;
    const int last_x = width - 1;
    // Bounds of every index the row looks up, over x = 0 .. width-1. Each is
    // small enough that no sum on the way to it can leave 16 bits.
    return TailStaysInTables(width, y)             // x + y + v, y - s
           && Inside(y + p, y + p)                 // y + p
           && Inside(p, last_x + p)                // x + p
           && Inside(-p, last_x - p)               // x - p
           && Inside(p - 2 * A - B, p + 2 * A + B) // u = B + A + p + A
           && Inside(p - y, last_x + p - y);       // x + p - y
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

void SynthesizeRow(const Plasma& plasma, std::int16_t phase, std::int16_t width, std::int16_t y, std::uint8_t* row)
{
    if (RowStaysInTables(phase, width, y))
        SynthesizeRowUnchecked(plasma, phase, width, y, row);
    else
        SynthesizeRowChecked(plasma, phase, width, y, row);
}

FrameSynthesis::FrameSynthesis(const Plasma& plasma, std::int16_t width, std::int16_t height)
    : plasma_(plasma), width_(width < 1 ? 0 : width), height_(height < 1 ? 0 : height),
      columns_(new std::int16_t[static_cast<std::size_t>(width_ > 0 ? width_ : 1)])
{
    Copy(plasma.TableC(), narrow_c_);
    Copy(plasma.TableB(), low_b_); // low bytes: two's complement mod 256

    // The rows whose tails stay in the tables run from row 0 to the first
    // that does not: every bound the tails need grows with y.
    while (tail_rows_ < height_ && TailStaysInTables(width_, tail_rows_)) ++tail_rows_;
    constexpr int C = Plasma::AmplitudeC;
    tail_span_ = width_ + 2 * C; // x + v from −C to width-1+C
    tails_.reset(new std::uint8_t[static_cast<std::size_t>(tail_rows_) * static_cast<std::size_t>(tail_span_)]);
    using V = Value<CheckNothing>;
    const Wave<CheckNothing> WaveA{plasma.TableA()};
    const Wave<CheckNothing> WaveB{plasma.TableB()};
    for (int y = 0; y < tail_rows_; ++y) {
        std::uint8_t* tail = tails_.get() + static_cast<std::ptrdiff_t>(y) * tail_span_;
        for (int i = 0; i < tail_span_; ++i)
            tail[i] = static_cast<std::uint8_t>(Tail(WaveA, WaveB, V::Of(y), V::Of(y + i - C)).n);
    }
}

void FrameSynthesis::BeginFrame(std::int16_t phase)
{
    phase_ = phase;
    if (!ColumnsStayInTables(phase, width_)) return; // no row can be proven
    using V = Value<CheckNothing>;
    const Wave<CheckNothing> WaveA{plasma_.TableA()};
    const Wave<CheckNothing> WaveB{plasma_.TableB()};
    for (int x = 0; x < width_; ++x)
        columns_[x] = static_cast<std::int16_t>(ColumnTerm(WaveA, WaveB, V::Of(x), V::Of(phase)).n);
}

void FrameSynthesis::Row(std::int16_t row_y, std::uint8_t* row) const
{
    const int width = width_;
    if (row_y < 0 || row_y >= tail_rows_ || !RowStaysInTables(phase_, static_cast<std::int16_t>(width), row_y)) {
        SynthesizeRowChecked(plasma_, phase_, static_cast<std::int16_t>(width), row_y, row);
        return;
    }
    using V = Value<CheckNothing>;
    const V p = V::Of(phase_);
    const V y = V::Of(row_y);
    const RowTerms<CheckNothing> terms = RowTermsOf(Wave<CheckNothing>{plasma_.TableA()}, y, p);
    // Every look-up is proven in range, so the narrow copies serve: WaveC
    // fits 8 bits, and of the tails and the last WaveB only the low bytes count.
    const Wave<CheckNothing, std::int8_t> WaveC{narrow_c_};
    const Wave<CheckNothing, std::uint8_t> WaveBLow{low_b_};
    const RowTails tail{tails_.get() + static_cast<std::ptrdiff_t>(row_y) * tail_span_ + Plasma::AmplitudeC};
    const std::int16_t* columns = columns_.get(); // a local: the row's bytes may alias anything

    // The chain first, eight pixels a step (four column terms a load, eight
    // colours a store), then the last term over the whole row, which the
    // compiler does many pixels at a time.
    auto chain = [&](int x, std::int16_t column) {
        const V v = WaveC(V::Of(column) + terms.r);
        return static_cast<std::uint8_t>(tail(V::Of(x) + v).n); // Tail(WaveA, WaveB, y, x + y + v)
    };
    static_assert(std::endian::native == std::endian::little, "column x is the low half of a load at x");
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t four[2];
        std::memcpy(four, columns + x, sizeof four);
        std::uint64_t eight = 0;
        for (int k = 0; k < 8; ++k)
            eight |= std::uint64_t{chain(x + k, static_cast<std::int16_t>(four[k / 4] >> (16 * (k % 4))))} << (8 * k);
        std::memcpy(row + x, &eight, sizeof eight);
    }
    for (; x < width; ++x) row[x] = chain(x, columns[x]);
    for (x = 0; x < width; ++x) row[x] = Colour(WaveBLow, V::Of(x), terms.d, V::Of(row[x]));
}

void FrameSynthesis::Frame(std::int16_t phase, std::uint8_t* pixels)
{
    BeginFrame(phase);
    for (int y = 0; y < height_; ++y)
        Row(static_cast<std::int16_t>(y), pixels + static_cast<std::ptrdiff_t>(y) * width_);
}

void SynthesizeFrame(const Plasma& plasma, std::int16_t phase, std::int16_t width, std::int16_t height,
                     std::uint8_t* pixels)
{
    FrameSynthesis(plasma, width, height).Frame(phase, pixels);
}

void CheckFrame(const Plasma& plasma, std::int16_t phase, std::int16_t width, std::int16_t height, std::uint8_t* row)
{
    for (int y = 0; y < height; ++y)
        if (!RowStaysInTables(phase, width, static_cast<std::int16_t>(y)))
            SynthesizeRowChecked(plasma, phase, width, static_cast<std::int16_t>(y), row);
}
