// An animated PNG joined from runs of frames encoded apart. Each run's
// encoder numbers its frame chunks from 0 and begins with image data of a
// still PNG's kind; in the file the numbers run on across all frames, and
// only the first frame's image data is of that kind.
#pragma once

#include <cstdint>
#include <span>

#include "FrameSink.h"

class ApngSequence {
public:
    // One frame's chunks as its run's encoder wrote them, appended to `out`
    // as they go into the file. Throws std::runtime_error for chunks that
    // run past their end.
    void Renumber(std::span<const std::uint8_t> chunks, Bytes& out);

private:
    std::uint32_t next_ = 0;
    bool first_frame_ = true;
};
