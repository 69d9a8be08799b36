// A render whose file must stay within a size (--max-size, --for): the
// lossy videos' quality searched, an exact format's scale stepped down,
// each try to a scratch file, the one kept copied to the output.
#pragma once

#include <optional>
#include <string>

#include "RenderRequest.h"

// The exit status as Render's; says on stderr what it tried and chose.
// Throws as Render does.
int RenderWithin(const RenderRequest& request);

// The RGB PSNR, in decibels, of a lossy video's frames against the exact
// frames the request makes; none where this build cannot decode it.
// Throws std::runtime_error for a file that does not decode to them.
std::optional<double> RgbPsnr(const RenderRequest& request, const std::string& file);
