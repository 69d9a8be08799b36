// tarnwave-render: exact frames of the plasma, offline: raw colour indices,
// PPM images, palette PNGs or one animated GIF.

#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "FrameSinks.h"
#include "Plasma.h"
#include "Progress.h"
#include "RenderRequest.h"
#include "Synthesis.h"

namespace {

constexpr const char* Program = "tarnwave-render";

int Render(const RenderRequest& request)
{
    const Plasma plasma;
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
    for (std::int64_t frame = first; frame <= last; ++frame) {
        const auto phase = static_cast<std::int16_t>(request.by_phase ? request.phase : frame % PhaseCount);
        try {
            SynthesizeFrame(plasma, phase, request.width, request.height, indices.get());
        } catch (const std::exception& error) {
            progress.End();
            sink->Stop();
            const std::string which = request.by_phase ? "phase " + std::to_string(phase)
                                                       : "frame " + std::to_string(frame);
            std::cerr << Program << ": " << which << ": " << error.what() << "\n";
            return 1;
        }
        sink->Add(frame, indices.get());
        progress.FrameDone();
    }
    progress.End();
    sink->Finish();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << "usage: " << RenderUsage << "\n";
        return 0;
    }

    try {
        return Render(ParseRenderRequest(args));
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
