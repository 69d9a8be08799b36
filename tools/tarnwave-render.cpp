// tarnwave-render: exact frames of the plasma, offline: raw colour indices,
// PPM images, palette PNGs or one animated GIF.

#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FrameSinks.h"
#include "Interrupt.h"
#include "Plasma.h"
#include "Progress.h"
#include "RenderRequest.h"
#include "Synthesis.h"

namespace {

constexpr const char* Program = "tarnwave-render";

struct FrameFailure {
    std::int64_t frame;
    std::string what;
};

// A run reaches frame `first` only through frames 1 .. first-1, so the
// first of those that fails is the run's failure. Their phases repeat after
// 723 frames, and only rows the proof leaves open are made.
std::optional<FrameFailure> FailureBefore(const Plasma& plasma, const RenderRequest& request)
{
    std::vector<std::uint8_t> row(static_cast<std::size_t>(request.width));
    for (std::int64_t frame = 1; frame < request.first && frame <= PhaseCount; ++frame) {
        try {
            CheckFrame(plasma, static_cast<std::int16_t>(frame % PhaseCount), request.width, request.height,
                       row.data());
        } catch (const std::exception& error) {
            return FrameFailure{frame, error.what()};
        }
    }
    return std::nullopt;
}

int Fails(const std::string& which, const std::string& what)
{
    std::cerr << Program << ": " << which << ": " << what << "\n";
    return 1;
}

int Render(const RenderRequest& request)
{
    const Plasma plasma;
    if (!request.by_phase)
        if (const auto failure = FailureBefore(plasma, request))
            return Fails("frame " + std::to_string(failure->frame), failure->what);

    const std::size_t pixels = static_cast<std::size_t>(request.width) * static_cast<std::size_t>(request.height);
    // Left uninitialised: rows are written before they are read, and a frame
    // that fails early never touches most of a huge buffer.
    std::unique_ptr<std::uint8_t[]> indices(new std::uint8_t[pixels]);
    // Opened only now that the command line has been read in full, so a bad
    // command line leaves no file behind.
    const std::unique_ptr<FrameSink> sink = MakeFrameSink(request, plasma);
    Progress progress(request.FrameCount(), request.FrameCount() > 1 && request.output != "-");

    const std::int64_t first = request.by_phase ? 0 : request.first;
    const std::int64_t last = request.by_phase ? 0 : request.last;
    try {
        for (std::int64_t frame = first; frame <= last; ++frame) {
            const auto phase = static_cast<std::int16_t>(request.by_phase ? request.phase : frame % PhaseCount);
            try {
                SynthesizeFrame(plasma, phase, request.width, request.height, indices.get());
            } catch (const std::exception& error) {
                progress.Clear();
                sink->Stop();
                return Fails(request.by_phase ? "phase " + std::to_string(phase) : "frame " + std::to_string(frame),
                             error.what());
            }
            sink->Add(frame, indices.get());
            progress.FrameDone();
        }
    } catch (...) {
        progress.Clear(); // the error that follows gets a line of its own
        throw;
    }
    progress.End();
    sink->Finish();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    interrupt::Install();
    try {
        const RenderRequest request = ParseRenderRequest(args);
        if (request.help) {
            std::cout << "usage: " << RenderUsage << "\n" << RenderHelp << "\n";
            return 0;
        }
        if (request.version) {
            std::cout << Program << " " << TARNWAVE_VERSION << "\n";
            return 0;
        }
        return Render(request);
    } catch (const UsageError& error) {
        std::cerr << Program << ": " << error.what() << "; usage: " << RenderUsage << "\n";
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << Program << ": not enough memory for the frame\n";
    } catch (const std::exception& error) {
        std::cerr << Program << ": " << error.what() << "\n";
    }
    return 1;
}
