// Where rendered frames go, one kind per output format. A frame becomes
// bytes in two steps: encoding, which may run on several threads at once
// for different frames, and adding, which takes the encodings one thread,
// in frame order, and puts them in the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Plasma.h"
#include "RenderRequest.h"

using Bytes = std::vector<std::uint8_t>;

// One worker's encoder: each keeps its own scratch, so that workers share
// nothing while they encode.
class FrameEncoder {
public:
    virtual ~FrameEncoder() = default;
    // One image's colour indices, output_width × output_height, top row
    // first, as whatever the sink's Add takes; `encoded` is overwritten and
    // its memory reused.
    virtual void Encode(std::int64_t frame, const std::uint8_t* indices, Bytes& encoded) = 0;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // An encoder for one worker thread; its Encode may run while other
    // encoders' do and while Add runs.
    virtual std::unique_ptr<FrameEncoder> MakeEncoder() const = 0;
    // How many frames in a row, counted from the first, one worker's encoder
    // takes in order: its run. 1 where each frame is encoded on its own.
    virtual int FramesPerRun() const { return 1; }
    // One frame's encoding, frames in order.
    virtual void Add(std::int64_t frame, const Bytes& encoded) = 0;
    // The frames added are all there will be. Throws if they cannot be kept.
    virtual void Finish() = 0;
    // A frame failed: keep the frames added so far where the format allows,
    // but never in place of a file that was there.
    virtual void Stop() = 0;
};

// The sink for the request's format, through the library this build writes
// it with; a UsageError for a format it does not write.
std::unique_ptr<FrameSink> MakeFrameSink(const RenderRequest& request, const Plasma& plasma);
// The UsageError MakeFrameSink would throw for what the library cannot
// take, said before anything else is done.
void CheckFrameSink(const RenderRequest& request);
void CheckLibwebpTakes(const RenderRequest& request);

// A sink whose frames are files of their own (PNG): each encoding is
// written whole as its frame's file, complete once Add returns.
// Several frames never go out over an earlier sequence of the pattern's
// files, which would leave old frames among the new ones if the run
// stopped: the run is refused, or with --force the old files are removed
// first.
class FilePerFrameSink : public FrameSink {
public:
    explicit FilePerFrameSink(const RenderRequest& request);
    void Add(std::int64_t frame, const Bytes& encoded) override;
    void Finish() override {}
    void Stop() override {}

private:
    std::string pattern_; // the file, or for several frames a pattern
    bool one_file_;
};

// One sink per library, named by it, each in a file of its own; a build
// has those of the libraries it found (BuiltWriters.h).
std::unique_ptr<FrameSink> MakeRawSink(const RenderRequest& request, const Plasma& plasma);     // indices, ppm
std::unique_ptr<FrameSink> MakeLibpngSink(const RenderRequest& request, const Plasma& plasma);  // png
std::unique_ptr<FrameSink> MakeWicPngSink(const RenderRequest& request, const Plasma& plasma);  // png, on Windows
std::unique_ptr<FrameSink> MakeGiflibSink(const RenderRequest& request, const Plasma& plasma);  // gif
std::unique_ptr<FrameSink> MakeLibwebpSink(const RenderRequest& request, const Plasma& plasma); // webp
std::unique_ptr<FrameSink> MakeFfmpegSink(const RenderRequest& request, const Plasma& plasma);  // apng, mp4, webm, mkv

// An encoder that calls a function: for sinks whose encoding needs no
// scratch of its own.
template <class Function>
class EncoderOf final : public FrameEncoder {
public:
    explicit EncoderOf(Function encode) : encode_(std::move(encode)) {}
    void Encode(std::int64_t frame, const std::uint8_t* indices, Bytes& encoded) override
    {
        encode_(frame, indices, encoded);
    }

private:
    Function encode_;
};

template <class Function>
std::unique_ptr<FrameEncoder> MakeEncoderOf(Function encode)
{
    return std::make_unique<EncoderOf<Function>>(std::move(encode));
}
