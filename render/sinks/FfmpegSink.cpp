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
// x264 runs on threads of its own, fed in frame order by the writer. The
// others do not scale so (libvpx's threads little, APNG's and FFV1's
// frames not at all), so each worker encodes runs of frames on an encoder
// of its own and the writer joins the runs' packets: the same bytes
// whatever the number of jobs.

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "ApngSequence.h"
#include "FfmpegCodec.h"
#include "FrameSink.h"
#include "OutputFile.h"
#include "RenderDriver.h"

namespace {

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

// For x264: the picture only, encoded on the writer's thread.
class PictureEncoder final : public FrameEncoder {
public:
    PictureEncoder(AVPixelFormat pixels, int width, int height, const Plasma::ColourTable& colours,
                   const std::uint32_t* palette)
        : maker_(pixels, width, height, colours, palette)
    {
    }
    void Encode(std::int64_t, const std::uint8_t* indices, Bytes& encoded) override { maker_.Make(indices, encoded); }

private:
    PictureMaker maker_;
};

// For the formats encoded in runs: a run's frames go through one encoder,
// opened at the run's first frame and drained at its last, and each frame's
// encoding is the packets that came out while it went in.
class RunEncoder final : public FrameEncoder {
public:
    RunEncoder(const RenderRequest& request, const Choice& choice, bool global_header,
               const Plasma::ColourTable& colours, const std::uint32_t* palette)
        : request_(request), choice_(choice), global_header_(global_header),
          first_(request.by_phase ? 0 : request.first), last_(request.by_phase ? 0 : request.last),
          maker_(choice.pixels, request.output_width, request.output_height, colours, palette)
    {
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_) throw std::bad_alloc();
    }

    void Encode(std::int64_t frame, const std::uint8_t* indices, Bytes& encoded) override
    {
        encoded.clear();
        const bool starts = (frame - first_) % choice_.frames_per_run == 0;
        const bool ends = (frame - first_) % choice_.frames_per_run == choice_.frames_per_run - 1 || frame == last_;
        // Opened afresh even when the last run ended early on a frame that
        // could not be made: a run's bytes are its frames' alone.
        if (!codec_ || (starts && !choice_.frames_alone)) codec_ = OpenCodec(request_, choice_, 1, global_header_);
        maker_.Make(indices, picture_);
        maker_.Point(*frame_, picture_);
        frame_->pts = frame - first_;
        Send(frame_.get(), encoded);
        if (ends && !choice_.frames_alone) {
            Send(nullptr, encoded);
            codec_.reset();
        }
    }

private:
    void Send(const AVFrame* frame, Bytes& encoded)
    {
        // Not reference counted: the encoder copies what it keeps.
        Check(avcodec_send_frame(codec_.get(), frame));
        for (;;) {
            const int got = avcodec_receive_packet(codec_.get(), packet_.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            Check(got);
            AppendPacket(*packet_, encoded);
            av_packet_unref(packet_.get());
        }
    }
    void Check(int result) const
    {
        if (result < 0) FailToWrite(choice_, FfmpegError(result));
    }

    const RenderRequest& request_;
    Choice choice_;
    bool global_header_;
    std::int64_t first_, last_;
    PictureMaker maker_;
    Bytes picture_;
    Codec codec_;
    std::unique_ptr<AVFrame, FrameFree> frame_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
};

class FfmpegSink final : public FrameSink {
public:
    FfmpegSink(const RenderRequest& request, const Plasma& plasma)
        : request_(request), choice_(ChoiceFor(request.format)), width_(request.output_width),
          height_(request.output_height), first_(request.by_phase ? 0 : request.first), colours_(plasma.Colours()),
          output_(request.output)
    {
        ListenToFfmpeg();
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
        // The MP4 muxer reads back what it wrote to move its index first:
        // from our file, as it stands on disk.
        container_.format->opaque = this;
        container_.format->io_open = &FfmpegSink::OpenToRead;
        container_.format->io_close2 = &FfmpegSink::CloseRead;

        AVStream* stream = avformat_new_stream(container_.format, nullptr);
        if (!stream) throw std::bad_alloc();
        global_header_ = (container_.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
        // Encoded in runs, the workers' encoders are opened as this one is,
        // which only tells the container what they make.
        const int threads = InRuns() ? 1 : request.jobs > 0 ? request.jobs : DefaultJobs();
        try {
            codec_ = OpenCodec(request, choice_, threads, global_header_);
        } catch (const std::runtime_error&) {
            if (threads == 1) throw;
            // x264 fails so when its threads cannot all be started.
            codec_ = OpenCodec(request, choice_, 1, global_header_);
            std::cerr << "tarnwave-render: " << choice_.codec << " could not start its " << threads
                      << " threads; the render goes on with one\n";
        }
        Check(avcodec_parameters_from_context(stream->codecpar, codec_.get()));
        stream->time_base = codec_->time_base;
        stream->avg_frame_rate = codec_->framerate;

        AVDictionary* muxing = nullptr;
        for (const MuxOption& option : {choice_.muxing, seekable ? MuxOption{} : choice_.muxing_to_pipe})
            if (option.key) av_dict_set(&muxing, option.key, option.value, 0);
        const int written = avformat_write_header(container_.format, &muxing);
        av_dict_free(&muxing);
        Check(written);

        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_) throw std::bad_alloc();
        if (InRuns()) {
            time_base_ = codec_->time_base;
            codec_.reset();
        }
    }
    std::unique_ptr<FrameEncoder> MakeEncoder() const override
    {
        if (InRuns()) return std::make_unique<RunEncoder>(request_, choice_, global_header_, colours_, palette_);
        return std::make_unique<PictureEncoder>(choice_.pixels, width_, height_, colours_, palette_);
    }
    int FramesPerRun() const override { return InRuns() ? choice_.frames_per_run : 1; }

    void Add(std::int64_t frame, const Bytes& encoded) override
    {
        if (InRuns()) {
            ForEachPacket(encoded, [this](const PacketView& packet) { Write(packet); });
            return;
        }
        PointFrame(*frame_, choice_.pixels, width_, height_, layout_, encoded.data(), palette_);
        frame_->pts = frame - first_;
        // Not reference counted: the encoder copies what it keeps.
        Check(avcodec_send_frame(codec_.get(), frame_.get()));
        Drain();
    }

    void Finish() override
    {
        if (!InRuns()) {
            Check(avcodec_send_frame(codec_.get(), nullptr));
            Drain();
        }
        Check(av_write_trailer(container_.format));
        avio_flush(container_.format->pb);
        if (write_errno_) output_.Fail(write_errno_);
        output_.Commit();
    }
    void Stop() override {} // half a video is no video

private:
    bool InRuns() const { return choice_.frames_per_run > 0; }

    // A packet from a worker's encoder, as it goes into the file.
    void Write(const PacketView& packet)
    {
        AVPacket& p = *packet_;
        av_packet_unref(&p);
        if (choice_.renumbered) {
            renumbered_.clear();
            apng_.Renumber(packet.data, renumbered_);
            p.data = renumbered_.data();
            p.size = static_cast<int>(renumbered_.size());
        } else {
            p.data = const_cast<std::uint8_t*>(packet.data.data());
            p.size = static_cast<int>(packet.data.size());
        }
        // The headers a run's encoder gives with its first packet are the
        // same for every run; the container takes them once.
        if (!packet.headers.empty() && !headers_given_) {
            auto* side = av_packet_new_side_data(&p, AV_PKT_DATA_NEW_EXTRADATA, packet.headers.size());
            if (!side) throw std::bad_alloc();
            std::memcpy(side, packet.headers.data(), packet.headers.size());
            headers_given_ = true;
        }
        p.pts = packet.pts;
        p.dts = packet.dts;
        p.duration = packet.duration;
        p.flags = packet.flags;
        p.stream_index = 0;
        av_packet_rescale_ts(&p, time_base_, container_.format->streams[0]->time_base);
        Check(av_interleaved_write_frame(container_.format, &p));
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
    // A reader of the file being written, at a position of its own.
    struct Reader {
        int fd;
        std::int64_t at = 0;
    };
    static int OpenToRead(AVFormatContext* format, AVIOContext** pb, const char*, int flags, AVDictionary**)
    {
        auto* self = static_cast<FfmpegSink*>(format->opaque);
        if ((flags & AVIO_FLAG_WRITE) || !self) return AVERROR(EINVAL);
        avio_flush(format->pb);
        if (std::fflush(self->output_.Stream()) != 0) return AVERROR(errno);
        constexpr int Buffered = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(Buffered));
        auto* reader = new (std::nothrow) Reader{fileno(self->output_.Stream())};
        *pb = buffer && reader ? avio_alloc_context(buffer, Buffered, 0, reader, &FfmpegSink::ReadBytes, nullptr,
                                                    &FfmpegSink::SeekRead)
                               : nullptr;
        if (!*pb) {
            av_free(buffer);
            delete reader;
            return AVERROR(ENOMEM);
        }
        return 0;
    }
    static int CloseRead(AVFormatContext*, AVIOContext* pb)
    {
        if (!pb) return 0;
        delete static_cast<Reader*>(pb->opaque);
        av_freep(&pb->buffer);
        avio_context_free(&pb);
        return 0;
    }
    static int ReadBytes(void* opaque, std::uint8_t* bytes, int count)
    {
        auto* reader = static_cast<Reader*>(opaque);
        const ssize_t got = pread(reader->fd, bytes, static_cast<std::size_t>(count), static_cast<off_t>(reader->at));
        if (got < 0) return AVERROR(errno);
        if (got == 0) return AVERROR_EOF;
        reader->at += got;
        return static_cast<int>(got);
    }
    static std::int64_t SeekRead(void* opaque, std::int64_t offset, int whence)
    {
        auto* reader = static_cast<Reader*>(opaque);
        struct stat status {};
        if (whence & AVSEEK_SIZE) return fstat(reader->fd, &status) == 0 ? status.st_size : -1;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            reader->at = offset;
            break;
        case SEEK_CUR:
            reader->at += offset;
            break;
        case SEEK_END:
            if (fstat(reader->fd, &status) != 0) return AVERROR(errno);
            reader->at = status.st_size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        return reader->at;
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
        FailToWrite(choice_, FfmpegError(result));
    }

    const RenderRequest& request_;
    Choice choice_;
    int width_, height_;
    std::int64_t first_;
    const Plasma::ColourTable& colours_;
    std::uint32_t palette_[Plasma::PaletteSize]; // as FFmpeg takes it
    Layout layout_;
    OutputFile output_;
    int write_errno_ = 0;
    Container container_; // its I/O writes to output_
    bool global_header_ = false;
    Codec codec_; // x264's; for runs, only while the container is set up
    AVRational time_base_{};
    std::unique_ptr<AVFrame, FrameFree> frame_;
    std::unique_ptr<AVPacket, PacketFree> packet_;
    ApngSequence apng_;
    Bytes renumbered_;
    bool headers_given_ = false;
};

} // namespace

std::unique_ptr<FrameSink> MakeFfmpegSink(const RenderRequest& request, const Plasma& plasma)
{
    return std::make_unique<FfmpegSink>(request, plasma);
}
