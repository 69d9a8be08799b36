// The loop's 723 frames at 601 x 400 as colour indices, a byte a pixel,
// frame after frame: made once when the tests are built (frame_oracle) and
// mapped read-only here, so every test process shares the one copy in the
// page cache instead of working out its own.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Synthesis.h"

class FrameOracle {
public:
    static constexpr int Width = 601, Height = 400;
    static constexpr std::size_t FrameBytes = static_cast<std::size_t>(Width) * Height;
    static constexpr std::size_t Bytes = FrameBytes * PhaseCount;

    explicit FrameOracle(const char* path)
    {
        const int file = open(path, O_RDONLY | O_CLOEXEC);
        if (file < 0) throw std::runtime_error(std::string("no frame oracle at ") + path + ": " + std::strerror(errno));
        struct stat status {};
        if (fstat(file, &status) != 0 || static_cast<std::size_t>(status.st_size) != Bytes) {
            close(file);
            throw std::runtime_error(std::string("the frame oracle ") + path + " is not 723 frames: build it again");
        }
        void* mapped = mmap(nullptr, Bytes, PROT_READ, MAP_SHARED, file, 0);
        close(file);
        if (mapped == MAP_FAILED) throw std::runtime_error(std::string("cannot map ") + path);
        indices_ = static_cast<const std::uint8_t*>(mapped);
    }
    ~FrameOracle() { munmap(const_cast<std::uint8_t*>(indices_), Bytes); }
    FrameOracle(const FrameOracle&) = delete;
    FrameOracle& operator=(const FrameOracle&) = delete;

    // The frame at the phase, rows top to bottom.
    const std::uint8_t* Frame(int phase) const { return indices_ + FrameBytes * static_cast<std::size_t>(phase); }

#if defined(TARNWAVE_FRAME_ORACLE) // not in the program that makes it
    // The build's own, mapped on first use.
    static const FrameOracle& Shared()
    {
        static const FrameOracle oracle(TARNWAVE_FRAME_ORACLE);
        return oracle;
    }
#endif

private:
    const std::uint8_t* indices_ = nullptr;
};
