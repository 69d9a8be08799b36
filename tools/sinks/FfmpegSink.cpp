// Video and the animated PNG, through FFmpeg's libraries: libavcodec
// encodes, libavformat writes the container, libswscale makes the YUV
// pictures of the lossy formats.
//
//   mp4   H.264 (x264) in 4:2:0, which every player and browser plays
//   webm  VP9 (libvpx) in 4:4:4: the plasma's sharp colour edges survive it
//         far better than 4:2:0 (about 29 dB against 17), and browsers that
//         play VP9 play this too; AV1 from Debian's SVT-AV1 holds only 4:2:0
//   mkv   FFV1 in Matroska, lossless: the frames' colours exactly
//   apng  PNG frames of the plasma's own palette, exactly
//
// Workers turn each image into the encoder's pixel format; the encoders
// themselves run threads of their own. The exact formats come out the same
// whatever the number of threads.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "FrameSink.h"
#include "OutputFile.h"
#include "RenderDriver.h"

namespace {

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

struct Choice {
    const char* container;
    const char* codec;
    AVPixelFormat pixels;
    const char* what; // as in "cannot write an MP4"
};

Choice ChoiceFor(FrameFormat format)
{
    switch (format) {
    case FrameFormat::Mp4:
        return {"mp4", "libx264", AV_PIX_FMT_YUV420P, "an MP4"};
    case FrameFormat::Webm:
        return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV444P, "a WebM"};
    case FrameFormat::Mkv:
        return {"matroska", "ffv1", AV_PIX_FMT_BGR0, "a Matroska video"};
    case FrameFormat::Apng:
        return {"apng", "apng", AV_PIX_FMT_PAL8, "an APNG"};
    case FrameFormat::Indices:
    case FrameFormat::Ppm:
    case FrameFormat::Png:
    case FrameFormat::Gif:
    case FrameFormat::Webp:
        break;
    }
    throw std::logic_error(std::string(FormatOf(format).name) + " is not written through FFmpeg");
}

struct CodecFree {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
// The container and the I/O it writes through, which is ours to free.
struct Container {
    AVFormatContext* format = nullptr;
    Container() = default;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    ~Container()
    {
        if (!format) return;
        if (format->pb) av_freep(&format->pb->buffer);
        avio_context_free(&format->pb);
        avformat_free_context(format);
    }
};
struct ScaleFree {
    void operator()(SwsContext* scale) const { sws_freeContext(scale); }
};

// The palette as libavcodec and libswscale take it: 0xAARRGGBB, opaque.
void PaletteOf(const Plasma& plasma, std::uint32_t* palette)
{
    for (int i = 0; i < Plasma::PaletteSize; ++i) {
        const RGBQUAD& c = plasma.Colours()[i];
        palette[i] = 0xFF000000u | std::uint32_t{c.rgbRed} << 16 | std::uint32_t{c.rgbGreen} << 8 | c.rgbBlue;
    }
}

// One picture in the encoder's pixel format, its planes one after another
// in a block of bytes.
struct Layout {
    int linesizes[4] = {};
    std::size_t offsets[4] = {};
    std::size_t size = 0;
};

Layout LayoutOf(AVPixelFormat pixels, int width, int height)
{
    Layout layout;
    av_image_fill_linesizes(layout.linesizes, pixels, width);
    const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(pixels);
    const int planes = pixels == AV_PIX_FMT_PAL8 ? 1 : av_pix_fmt_count_planes(pixels);
    for (int p = 0; p < planes; ++p) {
        const int rows = p == 0 || p == 3 ? height : AV_CEIL_RSHIFT(height, described->log2_chroma_h);
        layout.offsets[p] = layout.size;
        layout.size += static_cast<std::size_t>(layout.linesizes[p]) * static_cast<std::size_t>(rows);
    }
    return layout;
}

class PictureEncoder final : public FrameEncoder {
public:
    PictureEncoder(AVPixelFormat pixels, int width, int height, const std::uint32_t* palette, const Layout& layout)
        : pixels_(pixels), width_(width), height_(height), palette_(palette), layout_(layout)
    {
        if (pixels == AV_PIX_FMT_YUV420P || pixels == AV_PIX_FMT_YUV444P) {
            // Area averaging makes each chroma sample the mean of the pixels it covers.
            scale_.reset(sws_getContext(width, height, AV_PIX_FMT_PAL8, width, height, pixels,
                                        SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr));
            if (!scale_) throw std::bad_alloc(); // libswscale's own colours: BT.601, studio range
        }
    }

    void Encode(std::int64_t, const std::uint8_t* indices, Bytes& encoded) override
    {
        encoded.resize(layout_.size);
        const auto pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
        if (pixels_ == AV_PIX_FMT_PAL8) {
            std::memcpy(encoded.data(), indices, pixels);
            return;
        }
        if (pixels_ == AV_PIX_FMT_BGR0) {
            auto* to = encoded.data();
            for (std::size_t i = 0; i < pixels; ++i, to += 4) std::memcpy(to, &palette_[indices[i]], 4);
            return;
        }
        const std::uint8_t* source[4] = {indices, reinterpret_cast<const std::uint8_t*>(palette_)};
        const int source_lines[4] = {width_, 0};
        std::uint8_t* planes[4] = {};
        for (int p = 0; p < 3; ++p) planes[p] = encoded.data() + layout_.offsets[p];
        sws_scale(scale_.get(), source, source_lines, 0, height_, planes, layout_.linesizes);
    }

private:
    AVPixelFormat pixels_;
    int width_, height_;
    const std::uint32_t* palette_;
    Layout layout_;
    std::unique_ptr<SwsContext, ScaleFree> scale_;
};

class FfmpegSink final : public FrameSink {
public:
    FfmpegSink(const RenderRequest& request, const Plasma& plasma)
        : choice_(ChoiceFor(request.format)), width_(request.output_width), height_(request.output_height),
          first_(request.by_phase ? 0 : request.first), output_(request.output)
    {
        av_log_set_callback(Listen);
        PaletteOf(plasma, palette_);
        layout_ = LayoutOf(choice_.pixels, width_, height_);

        Check(avformat_alloc_output_context2(&container_.format, nullptr, choice_.container, nullptr));
        container_.format->flags |= AVFMT_FLAG_BITEXACT; // no dates or versions: the same frames, the same file
        constexpr int Buffered = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(Buffered));
        if (!buffer) throw std::bad_alloc();
        // To a pipe the muxer must never go back: it then writes what plays
        // as it comes (Matroska without its index, MP4 in fragments).
        const bool seekable = output_.Seekable();
        container_.format->pb = avio_alloc_context(buffer, Buffered, 1, this, nullptr, &FfmpegSink::WriteBytes,
                                                   seekable ? &FfmpegSink::SeekTo : nullptr);
        if (!container_.format->pb) {
            av_free(buffer);
            throw std::bad_alloc();
        }
        if (!seekable) container_.format->pb->seekable = 0;

        const AVCodec* codec = avcodec_find_encoder_by_name(choice_.codec);
        if (!codec) Fail(std::string("this build of FFmpeg has no ") + choice_.codec);
        AVStream* stream = avformat_new_stream(container_.format, nullptr);
        codec_.reset(avcodec_alloc_context3(codec));
        if (!stream || !codec_) throw std::bad_alloc();
        AVCodecContext& c = *codec_;
        c.width = width_;
        c.height = height_;
        c.pix_fmt = choice_.pixels;
        c.time_base = AVRational{1, request.fps};
        c.framerate = AVRational{request.fps, 1};
        c.sample_aspect_ratio = AVRational{1, 1};
        c.thread_count = request.jobs > 0 ? request.jobs : DefaultJobs();
        if (container_.format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        Options(request, c, &options);
        const int opened = avcodec_open2(codec_.get(), codec, &options);
        av_dict_free(&options);
        Check(opened);
        Check(avcodec_parameters_from_context(stream->codecpar, codec_.get()));
        stream->time_base = c.time_base;
        stream->avg_frame_rate = c.framerate;

        AVDictionary* muxing = nullptr;
        if (request.format == FrameFormat::Apng) av_dict_set(&muxing, "plays", "0", 0); // loop forever
        if (request.format == FrameFormat::Mp4 && !seekable)
            av_dict_set(&muxing, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        const int written = avformat_write_header(container_.format, &muxing);
        av_dict_free(&muxing);
        Check(written);

        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_) throw std::bad_alloc();
    }
    std::unique_ptr<FrameEncoder> MakeEncoder() const override
    {
        return std::make_unique<PictureEncoder>(choice_.pixels, width_, height_, palette_, layout_);
    }

    void Add(std::int64_t frame, const Bytes& encoded) override
    {
        AVFrame& f = *frame_;
        f.format = choice_.pixels;
        f.width = width_;
        f.height = height_;
        f.pts = frame - first_;
        for (int p = 0; p < 4; ++p) {
            f.data[p] = layout_.linesizes[p] ? const_cast<std::uint8_t*>(encoded.data()) + layout_.offsets[p] : nullptr;
            f.linesize[p] = layout_.linesizes[p];
        }
        if (choice_.pixels == AV_PIX_FMT_PAL8) {
            f.data[1] = reinterpret_cast<std::uint8_t*>(palette_);
            f.linesize[1] = 0;
        }
        // Not reference counted: the encoder copies what it keeps.
        Check(avcodec_send_frame(codec_.get(), &f));
        Drain();
    }

    void Finish() override
    {
        Check(avcodec_send_frame(codec_.get(), nullptr));
        Drain();
        Check(av_write_trailer(container_.format));
        avio_flush(container_.format->pb);
        if (write_errno_) output_.Fail(write_errno_);
        output_.Commit();
    }
    void Stop() override {} // half a video is no video

private:
    void Options(const RenderRequest& request, AVCodecContext& c, AVDictionary** options) const
    {
        // The lossy formats' quality, the table's unless asked.
        const auto& quality = FormatOf(request.format).quality;
        const std::string crf = std::to_string(request.crf >= 0 ? request.crf : quality ? quality->standard : 0);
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
            av_dict_set(options, "crf", crf.c_str(), 0);
            av_dict_set(options, "preset", "medium", 0);
            c.profile = FF_PROFILE_H264_HIGH;
            break;
        case FrameFormat::Webm:
            av_dict_set(options, "crf", crf.c_str(), 0);
            av_dict_set(options, "b", "0", 0); // constant quality, no bit rate to meet
            // The real-time speeds: the good ones take minutes for the loop, for a
            // fraction of a decibel.
            av_dict_set(options, "deadline", "realtime", 0);
            av_dict_set(options, "cpu-used", "8", 0);
            av_dict_set(options, "row-mt", "1", 0);
            av_dict_set(options, "tile-columns", "2", 0);
            break;
        case FrameFormat::Mkv:
            // The slices are fixed, not drawn from the threads, so that the
            // file is the same however many threads made it: a grid of 4 x
            // 4, where the picture has that many rows and columns.
            av_dict_set(options, "level", "3", 0);
            av_dict_set(options, "slices", c.width >= 4 && c.height >= 4 ? "16" : "1", 0);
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

    void Drain()
    {
        for (;;) {
            const int got = avcodec_receive_packet(codec_.get(), packet_.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            Check(got);
            packet_->stream_index = 0;
            av_packet_rescale_ts(packet_.get(), codec_->time_base, container_.format->streams[0]->time_base);
            Check(av_interleaved_write_frame(container_.format, packet_.get()));
        }
    }

    static int WriteBytes(void* opaque, std::uint8_t* bytes, int count)
    {
        auto* self = static_cast<FfmpegSink*>(opaque);
        if (std::fwrite(bytes, 1, static_cast<std::size_t>(count), self->output_.Stream()) !=
            static_cast<std::size_t>(count)) {
            self->write_errno_ = errno ? errno : EIO;
            return AVERROR(self->write_errno_);
        }
        return count;
    }
    static std::int64_t SeekTo(void* opaque, std::int64_t offset, int whence)
    {
        std::FILE* file = static_cast<FfmpegSink*>(opaque)->output_.Stream();
        if (whence & AVSEEK_SIZE) {
            const off_t here = ftello(file);
            if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
            const off_t size = ftello(file);
            fseeko(file, here, SEEK_SET);
            return size;
        }
        if (fseeko(file, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
        return ftello(file);
    }

    void Check(int result)
    {
        if (result >= 0) return;
        if (write_errno_) output_.Fail(write_errno_);
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, reason, sizeof reason);
        std::string text = reason;
        {
            const std::lock_guard lock(said_lock);
            if (!said.empty()) text += " (" + said + ")";
            said.clear();
        }
        Fail(text);
    }
    [[noreturn]] void Fail(const std::string& why) const
    {
        throw std::runtime_error(std::string("cannot write ") + choice_.what + ": " + why);
    }

    Choice choice_;
    int width_, height_;
    std::int64_t first_;
    std::uint32_t palette_[Plasma::PaletteSize];
    Layout layout_;
    OutputFile output_;
    int write_errno_ = 0;
    Container container_; // its I/O writes to output_
    std::unique_ptr<AVCodecContext, CodecFree> codec_;
    std::unique_ptr<AVFrame, FrameFree> frame_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
};

} // namespace

std::unique_ptr<FrameSink> MakeFfmpegSink(const RenderRequest& request, const Plasma& plasma)
{
    return std::make_unique<FfmpegSink>(request, plasma);
}
