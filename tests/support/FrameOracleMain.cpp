// Writes the frame oracle (FrameOracle.h): the loop's 723 frames at
// 601 x 400, each pixel its colour index, frame after frame. Written beside
// the target and renamed onto it, so a build stopped halfway leaves no
// short file to be taken for the oracle.
#include <cstdio>
#include <string>
#include <vector>

#include "FrameOracle.h"
#include "Plasma.h"
#include "Synthesis.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: frame_oracle FILE\n");
        return 2;
    }
    const std::string path = argv[1], partial = path + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) {
        std::perror(partial.c_str());
        return 1;
    }
    const Plasma plasma;
    std::vector<std::uint8_t> frame(FrameOracle::FrameBytes);
    bool written = true;
    for (int phase = 0; phase < PhaseCount && written; ++phase) {
        SynthesizeFrame(plasma, static_cast<std::int16_t>(phase), FrameOracle::Width, FrameOracle::Height,
                        frame.data());
        written = std::fwrite(frame.data(), 1, frame.size(), out) == frame.size();
    }
    written = std::fclose(out) == 0 && written;
    if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
