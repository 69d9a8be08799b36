// Where rendered frames go, one kind per output format.
#pragma once

#include <cstdint>
#include <memory>

#include "Plasma.h"
#include "RenderRequest.h"

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // One frame's colour indices, width × height, top row first.
    virtual void Add(std::int64_t frame, const std::uint8_t* indices) = 0;
    // The frames added are all there will be. Throws if they cannot be kept.
    virtual void Finish() = 0;
    // A frame failed: keep the frames added so far where the format allows,
    // but never in place of a file that was there.
    virtual void Stop() = 0;
};

std::unique_ptr<FrameSink> MakeFrameSink(const RenderRequest& request, const Plasma& plasma);

// One sink per format; PNG and GIF come from their libraries, where built.
std::unique_ptr<FrameSink> MakeRawSink(const RenderRequest& request, const Plasma& plasma);
std::unique_ptr<FrameSink> MakePngSink(const RenderRequest& request, const Plasma& plasma);
std::unique_ptr<FrameSink> MakeGifSink(const RenderRequest& request, const Plasma& plasma);

// A GIF frame's delay in hundredths of a second: the nearest to 1/fps.
int GifDelay(int fps);
