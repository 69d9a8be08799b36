/*
 * Tells from build-time settings which formats can be written, and picks the sink that turns a
 * request's frames into its format. Animated PNG shares the video sink, and the two raw formats
 * share one as well. Sinks that write a file per frame go through FilePerFrameSink, which
 * completes each file before the next frame comes.
 */
#include "FrameSinks.h"

#include "OutputFile.h"

// Which formats this build writes is settled when it is configured, by the
// libraries it found.
bool CanWrite(FrameFormat format)
{
    switch (format) {
    case FrameFormat::Indices:
    case FrameFormat::Ppm:
        return true;
    case FrameFormat::Png:
        return TARNWAVE_WRITES_PNG;
    case FrameFormat::Gif:
        return TARNWAVE_WRITES_GIF;
    case FrameFormat::Webp:
        return TARNWAVE_WRITES_WEBP;
    case FrameFormat::Apng:
    case FrameFormat::Mp4:
    case FrameFormat::Webm:
    case FrameFormat::Mkv:
        return TARNWAVE_WRITES_VIDEO;
    }
    return false;
}

std::unique_ptr<FrameSink> MakeFrameSink(const RenderRequest& request, const Plasma& plasma)
{
    switch (request.format) {
    case FrameFormat::Png:
        return MakePngSink(request, plasma);
    case FrameFormat::Gif:
        return MakeGifSink(request, plasma);
    case FrameFormat::Webp:
        return MakeWebpSink(request, plasma);
    case FrameFormat::Apng:
    case FrameFormat::Mp4:
    case FrameFormat::Webm:
    case FrameFormat::Mkv:
        return MakeVideoSink(request, plasma);
    case FrameFormat::Indices:
    case FrameFormat::Ppm:
        break;
    }
    return MakeRawSink(request, plasma);
}

void FilePerFrameSink::Add(std::int64_t frame, const Bytes& encoded)
{
    // Without one_file_, the pattern must hold a valid %d. If writing throws, Commit is not
    // reached and the file's destructor removes the temporary.
    OutputFile file(one_file_ ? pattern_ : FrameFileName(pattern_, frame));
    file.Write(encoded.data(), encoded.size());
    file.Commit();
}

int GifDelay(int fps)
{
    // Nearest whole hundredth to 1/fps, halves up; never below one.
    const int delay = (200 + fps) / (2 * fps);
    // At 40 fps, 240 / 80 gives 3 for 2.5 hundredths; above 200 fps the division gives 0, raised
    // to 1 here.
    return delay < 1 ? 1 : delay;
}
