// What the FFmpeg formats share: the codec each is written with, opened
// the same way on every thread that encodes, the pictures it takes, and
// the packets a worker's encoder hands to the muxer.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "FrameSink.h"
#include "Plasma.h"
#include "RenderRequest.h"

struct MuxOption {
    const char* key = nullptr; // none where null
    const char* value = nullptr;
};

// How a format is written: its container, its codec and the codec's
// pixels, and who encodes.
struct Choice {
    const char* container;
    const char* codec;
    AVPixelFormat pixels;
    const char* what; // as in "cannot write an MP4"
    // 0: one encoder on the writer's thread, with threads of its own
    // (x264's frame threads scale). Otherwise each worker encodes runs of
    // this many frames on an encoder of its own, opened afresh for each run
    // and single-threaded, so the bytes depend on the frames alone,
    // whatever the number of jobs.
    int frames_per_run;
    // Every frame a key frame, whose bytes owe nothing to the frames
    // before: a worker's encoder then serves all its runs.
    bool frames_alone = false;
    // The muxer's options: always, and where the output cannot seek.
    MuxOption muxing = {}, muxing_to_pipe = {};
    // The runs' packets numbered again as they join (APNG's chunks count
    // from the file's start).
    bool renumbered = false;
};

Choice ChoiceFor(FrameFormat format);

struct CodecFree {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
    void operator()(SwsContext* scale) const { sws_freeContext(scale); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;

// The libraries' messages are kept, not printed: the last error among them
// goes into the tool's own message.
void ListenToFfmpeg();
// A failed call's result in words, with what the libraries said of it.
std::string FfmpegError(int result);
// Throws std::runtime_error, "cannot write …: why", the format named.
[[noreturn]] void FailToWrite(const Choice& choice, const std::string& why);

// The format's encoder, opened for the request with this many threads,
// with its headers apart from the frames where the container keeps them so.
// Throws std::runtime_error, "cannot write …: why".
Codec OpenCodec(const RenderRequest& request, const Choice& choice, int threads, bool global_header);

// The palette as libavcodec and libswscale take it: 0xAARRGGBB, opaque.
void PaletteOf(const Plasma& plasma, std::uint32_t* palette);

// One picture in the codec's pixel format, its planes one after another in
// a block of bytes.
struct Layout {
    int linesizes[4] = {};
    std::size_t offsets[4] = {};
    std::size_t size = 0;
};
Layout LayoutOf(AVPixelFormat pixels, int width, int height);
// Points `frame` at a picture so laid out, which must outlive its use.
void PointFrame(AVFrame& frame, AVPixelFormat pixels, int width, int height, const Layout& layout,
                const std::uint8_t* picture, const std::uint32_t* palette);

// Turns colour indices into pictures of the codec's pixel format; one a
// thread, for its scratch.
class PictureMaker {
public:
    // `palette` is `colours` as PaletteOf makes it; both must outlive this.
    PictureMaker(AVPixelFormat pixels, int width, int height, const Plasma::ColourTable& colours,
                 const std::uint32_t* palette);
    // `picture` is resized to the layout's size and overwritten.
    void Make(const std::uint8_t* indices, Bytes& picture) const;
    // Points `frame` at a picture Make made, which must outlive its use.
    void Point(AVFrame& frame, const Bytes& picture) const
    {
        PointFrame(frame, pixels_, width_, height_, layout_, picture.data(), palette_);
    }

private:
    AVPixelFormat pixels_;
    int width_, height_;
    const Plasma::ColourTable& colours_;
    const std::uint32_t* palette_;
    Layout layout_;
    std::unique_ptr<SwsContext, ScaleFree> scale_;
};

// Packets laid end to end in a block of bytes, each with its times, its
// flags and any new headers the codec gave with it.
struct PacketView {
    std::int64_t pts = 0, dts = 0, duration = 0;
    int flags = 0;
    std::span<const std::uint8_t> data, headers;
};
void AppendPacket(const AVPacket& packet, Bytes& packets);
// Calls `each` with every packet in the block, in order.
template <class Each>
void ForEachPacket(const Bytes& packets, Each each);

// ---

namespace ffmpeg_detail {
struct PacketHead {
    std::int64_t pts, dts, duration;
    std::int32_t flags;
    std::uint32_t size, headers;
};
} // namespace ffmpeg_detail

template <class Each>
void ForEachPacket(const Bytes& packets, Each each)
{
    using ffmpeg_detail::PacketHead;
    std::size_t at = 0;
    while (at + sizeof(PacketHead) <= packets.size()) {
        PacketHead head;
        std::memcpy(&head, packets.data() + at, sizeof head);
        at += sizeof head;
        PacketView view;
        view.pts = head.pts;
        view.dts = head.dts;
        view.duration = head.duration;
        view.flags = head.flags;
        view.data = {packets.data() + at, head.size};
        at += head.size;
        view.headers = {packets.data() + at, head.headers};
        at += head.headers;
        each(view);
    }
}
