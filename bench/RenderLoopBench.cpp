// Show's whole frame into a 601 × 400 memory target (synthesis, row copies
// and the 8 → 32-bit copy) beside synthesis alone and the copy alone, in
// one run.
#include <algorithm>

#include "FrameLoop.h"
#include "MemoryTarget.h"

namespace {

// The message processing before each frame is where the benchmark counts
// its iterations, so each timed iteration is exactly one frame.
benchmark::State* running_state = nullptr;
Plasma* running_plasma = nullptr;

void BM_ShowFrame(benchmark::State& state)
{
    Plasma plasma;
    const MemoryTarget target(BenchWidth, BenchHeight);
    running_state = &state;
    running_plasma = &plasma;
    plasma.Show(target.Dc(), BenchWidth, BenchHeight);
    running_state = nullptr;
    state.SetItemsProcessed(state.iterations());
}

void BM_SynthesisOnly(benchmark::State& state)
{
    SynthesizeFramesFast(state);
}

// BitBlt of an 8-bit palette surface into a 32-bit target: each index
// converted through the surface's colour table.
void BM_PaletteCopy(benchmark::State& state)
{
    const Plasma plasma;
    const MemoryTarget target(BenchWidth, BenchHeight);
    const HDC memory = CreateCompatibleDC(nullptr);
    BitmapInfo256 info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), BenchWidth, BenchHeight, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP surface =
        CreateDIBSection(memory, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, surface);
    SetDIBColorTable(memory, 0, 256, plasma.Colours());
    // A real frame's indices, bottom-up rows padded to 604 bytes.
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(BenchWidth) * BenchHeight);
    SynthesizeFrame(plasma, 1, BenchWidth, BenchHeight, frame.data());
    const int stride = (BenchWidth + 3) / 4 * 4;
    for (int y = 0; y < BenchHeight; ++y)
        std::copy_n(frame.data() + y * BenchWidth, BenchWidth,
                    static_cast<std::uint8_t*>(bits) + (BenchHeight - 1 - y) * stride);
    for (auto _ : state) {
        BitBlt(target.Dc(), 0, 0, BenchWidth, BenchHeight, memory, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    SelectObject(memory, previous);
    DeleteObject(surface);
    DeleteDC(memory);
}

BENCHMARK(BM_ShowFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SynthesisOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteCopy)->Unit(benchmark::kMicrosecond);

} // namespace

void DoEvents()
{
    if (running_state && !running_state->KeepRunning()) running_plasma->Halt();
}

BENCHMARK_MAIN();
