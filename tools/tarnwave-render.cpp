// tarnwave-render: exact frames of the plasma, offline, as raw colour indices
// or PPM images.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "FrameEncoding.h"
#include "Plasma.h"
#include "RenderRequest.h"
#include "Synthesis.h"

namespace {

constexpr const char* Program = "tarnwave-render";

// The output, opened only once the command line has been read in full, so a
// bad command line leaves no file behind.
class Output {
public:
    explicit Output(const std::string& name) : name_(name == "-" ? "standard output" : name)
    {
        if (name == "-") {
            file_ = stdout;
#if defined(_WIN32)
            _setmode(_fileno(stdout), _O_BINARY); // frames are bytes, not text
#endif
        } else {
            file_ = std::fopen(name.c_str(), "wb");
            if (!file_) Fail();
            owned_ = true;
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output()
    {
        if (owned_ && file_) std::fclose(file_);
    }

    void Write(const void* bytes, std::size_t count)
    {
        if (std::fwrite(bytes, 1, count, file_) != count) Fail();
    }

    // Pushes the frames written so far out to the file.
    void Flush()
    {
        if (std::fflush(file_) != 0) Fail();
    }

    void Close()
    {
        Flush();
        if (owned_) {
            const int result = std::fclose(file_);
            file_ = nullptr;
            if (result != 0) Fail();
        }
    }

private:
    [[noreturn]] void Fail() const { throw std::runtime_error(name_ + ": " + std::strerror(errno)); }

    std::string name_;
    std::FILE* file_ = nullptr;
    bool owned_ = false;
};

int Render(const RenderRequest& request)
{
    const Plasma plasma;
    const std::size_t pixels = static_cast<std::size_t>(request.width) * static_cast<std::size_t>(request.height);
    // Left uninitialised: rows are written before they are read, and a frame
    // that fails early never touches most of a huge buffer.
    std::unique_ptr<std::uint8_t[]> indices(new std::uint8_t[pixels]);
    std::unique_ptr<std::uint8_t[]> rgb;
    std::string header;
    if (request.format == FrameFormat::Ppm) {
        rgb.reset(new std::uint8_t[pixels * 3]);
        header = PpmHeader(request.width, request.height);
    }

    Output output(request.output);
    const std::int64_t first = request.by_phase ? 0 : request.first;
    const std::int64_t last = request.by_phase ? 0 : request.last;
    for (std::int64_t frame = first; frame <= last; ++frame) {
        const auto phase = static_cast<std::int16_t>(request.by_phase ? request.phase : frame % PhaseCount);
        try {
            SynthesizeFrame(plasma, phase, request.width, request.height, indices.get());
        } catch (const std::exception& error) {
            output.Flush();
            const std::string which = request.by_phase ? "phase " + std::to_string(phase)
                                                       : "frame " + std::to_string(frame);
            std::cerr << Program << ": " << which << ": " << error.what() << "\n";
            return 1;
        }
        if (request.format == FrameFormat::Ppm) {
            IndicesToRgb(plasma.Colours(), indices.get(), pixels, rgb.get());
            output.Write(header.data(), header.size());
            output.Write(rgb.get(), pixels * 3);
        } else {
            output.Write(indices.get(), pixels);
        }
    }
    output.Close();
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

    RenderRequest request;
    try {
        request = ParseRenderRequest(args);
    } catch (const UsageError& error) {
        std::cerr << Program << ": " << error.what() << "; usage: " << RenderUsage << "\n";
        return 2;
    }

    try {
        return Render(request);
    } catch (const std::bad_alloc&) {
        std::cerr << Program << ": not enough memory for a " << request.width << "x" << request.height
                  << " frame\n";
    } catch (const std::exception& error) {
        std::cerr << Program << ": " << error.what() << "\n";
    }
    return 1;
}
