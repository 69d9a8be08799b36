// The file names of one file per frame: a pattern holds exactly one %d,
// which may carry a zero flag and a width (%03d); %% stands for a percent
// sign. It is read here, never handed to printf.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

bool IsFramePattern(std::string_view pattern);
std::string FrameFileName(std::string_view pattern, std::int64_t frame);
// Whether `path` is the pattern's file of some frame number.
bool IsFrameFileOf(std::string_view pattern, std::string_view path);
