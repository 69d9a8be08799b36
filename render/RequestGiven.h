// What the command line's parser knows of the options given, shared by the
// files it is written in.
#pragma once

#include <cstdint>
#include <utility>

#include "RequestLayout.h"

// Which options the command line gave, to be checked against each other.
struct Given {
    bool size = false, phase = false, frames = false, format = false, output = false, fps = false, crf = false,
         jobs = false, screen = false, place = false, max_size = false, memory = false;
    Sizing sizing;
    std::pair<std::int64_t, std::int64_t> screen_size;
};
