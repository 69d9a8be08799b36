#include "FfmpegCodec.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <stdexcept>

#include "Colours.h"
#include "Formats.h"

namespace {

// The row alignment libavutil gives its own frames (av_frame_get_buffer).
constexpr int LineAlignment = 64;

// What the libraries last said was wrong, to be said in our own words.
std::mutex said_lock;
std::string said;

void Listen(void*, int level, const char* format, va_list args)
{
    if (level > AV_LOG_ERROR) return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const std::lock_guard lock(said_lock);
    said = text;
}

void Options(const RenderRequest& request, AVCodecContext& c, AVDictionary** options)
{
    // The lossy formats' quality, the table's unless asked.
    const auto& quality = FormatOf(request.format).quality;
    char crf[32]; // a searched one may have a fraction, which x264 takes
    std::snprintf(crf, sizeof crf, "%g", request.crf >= 0 ? request.crf : quality ? quality->standard : 0);
    if (quality) {
        // sRGB colours, in the BT.601 YUV that libswscale makes of them.
        c.color_primaries = AVCOL_PRI_BT709;
        c.color_trc = AVCOL_TRC_IEC61966_2_1;
        c.colorspace = AVCOL_SPC_SMPTE170M;
        c.color_range = AVCOL_RANGE_MPEG;
        c.gop_size = 4 * request.fps; // a key frame every four seconds, for seeking
    }
    switch (request.format) {
    case FrameFormat::Mp4:
        av_dict_set(options, "crf", crf, 0);
        av_dict_set(options, "preset", "medium", 0);
        // x264 makes crf 0 lossless, which High 4:4:4 Predictive alone holds,
        // 4:2:0 as well.
        c.profile = request.crf == 0 ? FF_PROFILE_H264_HIGH_444 : FF_PROFILE_H264_HIGH;
        break;
    case FrameFormat::Webm:
        av_dict_set(options, "crf", crf, 0);
        av_dict_set(options, "b", "0", 0); // constant quality, no bit rate to meet
        // The real-time speeds: the good ones take minutes for the loop, for a
        // fraction of a decibel.
        av_dict_set(options, "deadline", "realtime", 0);
        av_dict_set(options, "cpu-used", "8", 0);
        av_dict_set(options, "lag-in-frames", "0", 0); // real time looks no frames ahead: keep none
        av_dict_set(options, "tile-columns", "2", 0);  // players decode the columns on threads of their own
        break;
    case FrameFormat::Mkv:
        // Every frame a key frame, in slices fixed rather than drawn from the
        // threads: a frame's bytes are its own. A grid of 4 x 4, where the
        // picture has that many rows and columns, else 2 x 2 where 3: FFV1
        // refuses one slice for long pictures, and slices a pixel across
        // come back wrong.
        av_dict_set(options, "level", "3", 0);
        av_dict_set(options, "slices",
                    std::min(c.width, c.height) >= 4   ? "16"
                    : std::min(c.width, c.height) == 3 ? "4"
                                                       : "1",
                    0);
        av_dict_set(options, "slicecrc", "1", 0);
        c.gop_size = 1;
        c.flags |= AV_CODEC_FLAG_BITEXACT;
        break;
    case FrameFormat::Apng:
        c.flags |= AV_CODEC_FLAG_BITEXACT;
        break;
    case FrameFormat::Indices:
    case FrameFormat::Ppm:
    case FrameFormat::Png:
    case FrameFormat::Gif:
    case FrameFormat::Webp:
        break; // never made here: ChoiceFor refuses them
    }
}

} // namespace

Choice ChoiceFor(FrameFormat format)
{
    // Runs: a VP9 run starts on a key frame, which costs a few per cent of
    // the file at 24 frames; an APNG run's first frame is whole, as nearly
    // every frame of the plasma is anyway.
    switch (format) {
    case FrameFormat::Mp4:
        // To a pipe, in fragments that play as they come.
        return {.container = "mp4",
                .codec = "libx264",
                .pixels = AV_PIX_FMT_YUV420P,
                .what = "an MP4",
                .frames_per_run = 0,
                .muxing = {"movflags", "+faststart"}, // the index first, for players on the web
                .muxing_to_pipe = {"movflags", "frag_keyframe+empty_moov+default_base_moof"}};
    case FrameFormat::Webm:
        return {.container = "webm",
                .codec = "libvpx-vp9",
                .pixels = AV_PIX_FMT_YUV444P,
                .what = "a WebM",
                .frames_per_run = 24};
    case FrameFormat::Mkv:
        return {.container = "matroska",
                .codec = "ffv1",
                .pixels = AV_PIX_FMT_BGR0,
                .what = "a Matroska video",
                .frames_per_run = 1,
                .frames_alone = true};
    case FrameFormat::Apng:
        return {.container = "apng",
                .codec = "apng",
                .pixels = AV_PIX_FMT_PAL8,
                .what = "an APNG",
                .frames_per_run = 12,
                .muxing = {"plays", "0"}, // loop forever
                .renumbered = true};
    case FrameFormat::Indices:
    case FrameFormat::Ppm:
    case FrameFormat::Png:
    case FrameFormat::Gif:
    case FrameFormat::Webp:
        break;
    }
    throw std::logic_error(std::string(FormatOf(format).name) + " is not written through FFmpeg");
}

void ListenToFfmpeg()
{
    av_log_set_callback(Listen);
}

std::string FfmpegError(int result)
{
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, reason, sizeof reason);
    std::string text = reason;
    const std::lock_guard lock(said_lock);
    if (!said.empty()) text += " (" + said + ")";
    said.clear();
    return text;
}

void FailToWrite(const Choice& choice, const std::string& why)
{
    throw std::runtime_error(std::string("cannot write ") + choice.what + ": " + why);
}

Codec OpenCodec(const RenderRequest& request, const Choice& choice, int threads, bool global_header)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.codec);
    if (!codec) FailToWrite(choice, std::string("this build of FFmpeg has no ") + choice.codec);
    Codec context(avcodec_alloc_context3(codec));
    if (!context) throw std::bad_alloc();
    AVCodecContext& c = *context;
    c.width = request.output_width;
    c.height = request.output_height;
    c.pix_fmt = choice.pixels;
    c.time_base = AVRational{1, request.fps};
    c.framerate = AVRational{request.fps, 1};
    c.sample_aspect_ratio = AVRational{1, 1};
    c.thread_count = threads;
    if (global_header) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    Options(request, c, &options);
    const int opened = avcodec_open2(context.get(), codec, &options);
    av_dict_free(&options);
    if (opened < 0) FailToWrite(choice, FfmpegError(opened));
    return context;
}

void PaletteOf(const Plasma& plasma, std::uint32_t* palette)
{
    IndicesToArgb(plasma.Colours(), EveryIndex.data(), Plasma::PaletteSize, palette);
}

Layout LayoutOf(AVPixelFormat pixels, int width, int height)
{
    Layout layout;
    av_image_fill_linesizes(layout.linesizes, pixels, width);
    const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(pixels);
    const int planes = pixels == AV_PIX_FMT_PAL8 ? 1 : av_pix_fmt_count_planes(pixels);
    // libswscale writes whole SIMD words, 8 bytes and more, past the end of
    // a narrow row: its rows padded as FFmpeg's own frames are, and the
    // block a padding longer. The pictures' pixels are the same either way.
    const bool scaled = pixels == AV_PIX_FMT_YUV420P || pixels == AV_PIX_FMT_YUV444P;
    for (int p = 0; p < planes; ++p) {
        if (scaled) layout.linesizes[p] = FFALIGN(layout.linesizes[p], LineAlignment);
        const int rows = p == 0 || p == 3 ? height : AV_CEIL_RSHIFT(height, described->log2_chroma_h);
        layout.offsets[p] = layout.size;
        layout.size += static_cast<std::size_t>(layout.linesizes[p]) * static_cast<std::size_t>(rows);
    }
    if (scaled) layout.size += AV_INPUT_BUFFER_PADDING_SIZE;
    return layout;
}

PictureMaker::PictureMaker(AVPixelFormat pixels, int width, int height, const Plasma::ColourTable& colours,
                           const std::uint32_t* palette)
    : pixels_(pixels), width_(width), height_(height), colours_(colours), palette_(palette),
      layout_(LayoutOf(pixels, width, height))
{
    if (pixels == AV_PIX_FMT_YUV420P || pixels == AV_PIX_FMT_YUV444P) {
        // Area averaging makes each chroma sample the mean of the pixels it covers.
        scale_.reset(sws_getContext(width, height, AV_PIX_FMT_PAL8, width, height, pixels,
                                    SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
        if (!scale_) throw std::bad_alloc(); // libswscale's own colours: BT.601, studio range
    }
}

void PictureMaker::Make(const std::uint8_t* indices, Bytes& picture) const
{
    picture.resize(layout_.size);
    const auto pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    if (pixels_ == AV_PIX_FMT_PAL8) {
        std::memcpy(picture.data(), indices, pixels);
        return;
    }
    if (pixels_ == AV_PIX_FMT_BGR0) {
        IndicesToColours(colours_, indices, pixels, ChannelOrder::Bgra, picture.data());
        return;
    }
    const std::uint8_t* source[4] = {indices, reinterpret_cast<const std::uint8_t*>(palette_)};
    const int source_lines[4] = {width_, 0};
    std::uint8_t* planes[4] = {};
    for (int p = 0; p < 3; ++p) planes[p] = picture.data() + layout_.offsets[p];
    sws_scale(scale_.get(), source, source_lines, 0, height_, planes, layout_.linesizes);
}

void PointFrame(AVFrame& frame, AVPixelFormat pixels, int width, int height, const Layout& layout,
                const std::uint8_t* picture, const std::uint32_t* palette)
{
    frame.format = pixels;
    frame.width = width;
    frame.height = height;
    for (int p = 0; p < 4; ++p) {
        frame.data[p] = layout.linesizes[p] ? const_cast<std::uint8_t*>(picture) + layout.offsets[p] : nullptr;
        frame.linesize[p] = layout.linesizes[p];
    }
    if (pixels == AV_PIX_FMT_PAL8) {
        frame.data[1] = reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(palette));
        frame.linesize[1] = 0;
    }
}

void AppendPacket(const AVPacket& packet, Bytes& packets)
{
    std::size_t headers_size = 0;
    const std::uint8_t* headers = av_packet_get_side_data(&packet, AV_PKT_DATA_NEW_EXTRADATA, &headers_size);
    const ffmpeg_detail::PacketHead head{packet.pts,
                                         packet.dts,
                                         packet.duration,
                                         packet.flags,
                                         static_cast<std::uint32_t>(packet.size),
                                         static_cast<std::uint32_t>(headers ? headers_size : 0)};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&head);
    packets.insert(packets.end(), bytes, bytes + sizeof head);
    packets.insert(packets.end(), packet.data, packet.data + packet.size);
    if (headers) packets.insert(packets.end(), headers, headers + headers_size);
}
