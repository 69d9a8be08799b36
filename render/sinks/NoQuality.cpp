// A build without FFmpeg writes no lossy video, so has none to measure.
#include "Fitting.h"

std::optional<double> RgbPsnr(const RenderRequest&, const std::string&)
{
    return std::nullopt;
}
