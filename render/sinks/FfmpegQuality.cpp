// A lossy video read back as a player reads it, through libavformat and
// libavcodec, each frame turned to RGB by libswscale and compared with the
// exact frame.
extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "FfmpegCodec.h"
#include "Fitting.h"
#include "FrameScaler.h"
#include "Plasma.h"
#include "Synthesis.h"

namespace {

// The deleter gets its own copy of the pointer, so the null that avformat_close_input writes back
// stays local; the call closes the file and frees the context.
struct InputClose {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};

[[noreturn]] void CannotRead(const std::string& file, int result)
{
    throw std::runtime_error("cannot read back " + file + ": " + FfmpegError(result));
}

// Holds the exact side of the comparison: it synthesises each frame again as decoded ones arrive
// and adds up the squared differences.
class Comparer {
    // libswscale's vector code writes a little past a picture's last row,
    // and takes the rows it converts as a player's are, aligned.
    static constexpr std::size_t Slack = 256;

public:
    // Rows of rgb_ are rounded up to 64 bytes: at a width of 100, 300 bytes become (300 + 63) / 64
    // * 64 = 320.
    explicit Comparer(const RenderRequest& request)
        : request_(request), synthesis_(plasma_, request.width, request.height),
          frame_(static_cast<std::size_t>(request.width) * static_cast<std::size_t>(request.height)),
          image_(static_cast<std::size_t>(request.output_width) * static_cast<std::size_t>(request.output_height)),
          line_((3 * request.output_width + 63) / 64 * 64),
          rgb_(line_ * static_cast<std::size_t>(request.output_height) + Slack),
          next_(request.by_phase ? 0 : request.first)
    {
        // Without a scaler the synthesised indices are compared directly, over image_.size()
        // entries, so both sizes must then agree.
        if (request.Scaled())
            scaler_ = std::make_unique<FrameScaler>(request.width, request.height, request.output_width,
                                                    request.output_height, request.picture);
    }

    // Frames are matched by order of arrival, not by timestamp: the nth call is compared with the
    // nth frame requested, so each decoded frame must be passed once, in display order.
    void Take(const AVFrame& decoded)
    {
        if (decoded.width != request_.output_width || decoded.height != request_.output_height)
            throw std::runtime_error("the video read back is not " + std::to_string(request_.output_width) + "x" +
                                     std::to_string(request_.output_height));
        // The cached call takes over the old context, and either returns it or frees it and makes
        // another, so scale_ must let go of it first.
        scale_.reset(sws_getCachedContext(scale_.release(), decoded.width, decoded.height,
                                          static_cast<AVPixelFormat>(decoded.format), decoded.width, decoded.height,
                                          AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!scale_) throw std::bad_alloc();
        std::uint8_t* planes[4] = {rgb_.data()};
        const int lines[4] = {static_cast<int>(line_)};
        sws_scale(scale_.get(), decoded.data, decoded.linesize, 0, decoded.height, planes, lines);

        // By phase, the one requested phase is drawn; otherwise the frame number wraps round at
        // PhaseCount.
        synthesis_.Frame(static_cast<std::int16_t>(request_.by_phase ? request_.phase : next_ % PhaseCount),
                         frame_.data());
        const std::uint8_t* indices = frame_.data();
        if (scaler_) {
            scaler_->Draw(frame_.data(), image_.data());
            indices = image_.data();
        }
        const auto& colours = plasma_.Colours();
        std::uint64_t squares = 0;
        const auto width = static_cast<std::size_t>(request_.output_width);
        for (std::size_t i = 0; i < image_.size(); ++i) {
            const RGBQUAD& c = colours[indices[i]];
            // With a width of 100 and rows of 320 bytes, pixel 205 is row 2, column 5: byte 2 *
            // 320 + 3 * 5 = 655.
            const std::uint8_t* got = rgb_.data() + i / width * line_ + 3 * (i % width);
            const int r = got[0] - c.rgbRed, g = got[1] - c.rgbGreen, b = got[2] - c.rgbBlue;
            // A pixel adds at most 3 * 255 * 255 = 195075, which fits an int; the frame's sum
            // stays in exact integers until it joins the double.
            squares += static_cast<std::uint64_t>(r * r + g * g + b * b);
        }
        squares_ += static_cast<double>(squares);
        ++next_;
        ++frames_;
    }

    // The mean is taken over three channels a pixel and every frame. A mean of 65.025 gives 10 *
    // log10(65025 / 65.025) = 30 dB; identical pictures give infinity instead of a division by
    // zero.
    double Psnr() const
    {
        if (frames_ != request_.FrameCount()) throw std::runtime_error("the video read back lacks frames");
        const double mean = squares_ / (3.0 * static_cast<double>(image_.size()) * static_cast<double>(frames_));
        return mean == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mean);
    }

private:
    const RenderRequest& request_;
    // Declared before synthesis_, which is built from it; line_ likewise comes before rgb_, whose
    // size needs it.
    Plasma plasma_;
    FrameSynthesis synthesis_;
    std::unique_ptr<FrameScaler> scaler_;
    std::vector<std::uint8_t> frame_, image_;
    std::size_t line_; // bytes a row of rgb_
    std::vector<std::uint8_t> rgb_;
    std::unique_ptr<SwsContext, ScaleFree> scale_;
    std::int64_t next_, frames_ = 0;
    double squares_ = 0;
};

} // namespace

// Returns a value or throws: any failure to open, decode or match the frame count ends in an
// exception, and infinity means an exact match.
std::optional<double> RgbPsnr(const RenderRequest& request, const std::string& file)
{
    ListenToFfmpeg();
    AVFormatContext* opened = nullptr;
    if (const int result = avformat_open_input(&opened, file.c_str(), nullptr, nullptr); result < 0)
        CannotRead(file, result);
    // Owned only from here, since a failed open has already freed the context.
    const std::unique_ptr<AVFormatContext, InputClose> input(opened);
    if (const int result = avformat_find_stream_info(input.get(), nullptr); result < 0) CannotRead(file, result);
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0) CannotRead(file, stream);
    const Codec codec(avcodec_alloc_context3(decoder));
    if (!codec) throw std::bad_alloc();
    avcodec_parameters_to_context(codec.get(), input->streams[stream]->codecpar);
    codec->thread_count = 0; // one a processor
    if (const int result = avcodec_open2(codec.get(), decoder, nullptr); result < 0) CannotRead(file, result);

    Comparer comparer(request);
    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame) throw std::bad_alloc();
    // Takes every frame the decoder has ready. EAGAIN means it wants another packet, AVERROR_EOF
    // that it has been flushed empty.
    const auto drain = [&] {
        for (;;) {
            const int got = avcodec_receive_frame(codec.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            if (got < 0) CannotRead(file, got);
            comparer.Take(*frame);
            av_frame_unref(frame.get());
        }
    };
    for (;;) {
        const int read = av_read_frame(input.get(), packet.get());
        if (read == AVERROR_EOF) break;
        if (read < 0) CannotRead(file, read);
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0) CannotRead(file, sent);
            // Emptying the decoder after each packet leaves it room to accept the next.
            drain();
        } else {
            av_packet_unref(packet.get());
        }
    }
    // A null packet flushes the decoder: frames still held for reordering or by its threads come
    // out in the last drain, and without it the count in Psnr would fall short.
    avcodec_send_packet(codec.get(), nullptr);
    drain();
    return comparer.Psnr();
}
