#include "FrameSink.h"

#include "BuiltWriters.h"
#include "FramePattern.h"
#include "OutputFile.h"

std::unique_ptr<FrameSink> MakeFrameSink(const RenderRequest& request, const Plasma& plasma)
{
    const Format& format = FormatOf(request.format);
    switch (format.writer) {
    case Writer::Raw:
        return MakeRawSink(request, plasma);
    case Writer::Png:
        if constexpr (PngThroughWic)
            return MakeWicPngSink(request, plasma);
        else if constexpr (Built(Writer::Png))
            return MakeLibpngSink(request, plasma);
        break;
    case Writer::Gif:
        if constexpr (Built(Writer::Gif)) return MakeGiflibSink(request, plasma);
        break;
    case Writer::Webp:
        if constexpr (Built(Writer::Webp)) return MakeLibwebpSink(request, plasma);
        break;
    case Writer::Ffmpeg:
        if constexpr (Built(Writer::Ffmpeg)) return MakeFfmpegSink(request, plasma);
        break;
    }
    throw UsageError("this build of tarnwave-render writes no " + std::string(format.name));
}

void FilePerFrameSink::Add(std::int64_t frame, const Bytes& encoded)
{
    OutputFile file(one_file_ ? pattern_ : FrameFileName(pattern_, frame));
    file.Write(encoded.data(), encoded.size());
    file.Commit();
}
