/*
 * Chooses where rendered frames go and holds the shared base for sinks that write one file per
 * frame. The format's writer picks a maker, and a writer left out of the build ends in a
 * UsageError. The per-frame base deals with an earlier sequence while it is being constructed,
 * before Add can write a frame.
 */
#include "FrameSink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "BuiltWriters.h"
#include "Echoed.h"
#include "FileSystem.h"
#include "FramePattern.h"
#include "OutputFile.h"

std::unique_ptr<FrameSink> MakeFrameSink(const RenderRequest& request, const Plasma& plasma)
{
    const Format& format = FormatOf(request.format);
    switch (format.writer) {
    case Writer::Raw:
        return MakeRawSink(request, plasma);
    case Writer::Png:
        // A discarded branch needs no definition of the maker it names, so the program links
        // without that library's sink. With neither branch built, control reaches the throw at the
        // end.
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

namespace {

// The files of an earlier sequence: those of any number in the pattern's
// directory, where the number is in the file's name; where it is in a
// directory's, those of the frames asked for, up to a point.
std::vector<std::string> EarlierFrameFiles(const RenderRequest& request)
{
    const std::string& pattern = request.output;
    std::vector<std::string> found;
    // Two sample names show where the number falls: out/f1.png and out/f2.png share out/, so the
    // directory can be listed, while s1/f.png and s2/f.png do not. A name without a separator
    // gives an empty directory, which matches too.
    const std::string one = FrameFileName(pattern, 1), two = FrameFileName(pattern, 2);
    const auto cut = one.find_last_of(files::Separators());
    const std::string directory = cut == std::string::npos ? "" : one.substr(0, cut + 1);
    if (two.compare(0, directory.size(), directory) == 0) {
        for (const std::string& name : files::NamesIn(directory))
            if (IsFrameFileOf(pattern, directory + name)) found.push_back(directory + name);
        // The refusal names the first entry, so sorting makes that choice independent of listing
        // order.
        std::sort(found.begin(), found.end());
        return found;
    }
    constexpr std::int64_t MostLookedAt = 100000;
    // Bounds the lookups for a huge range: first 1 and last 250000 checks frames 1 to 100000.
    for (std::int64_t frame = request.first; frame <= request.last && frame < request.first + MostLookedAt; ++frame) {
        int mode = 0;
        if (files::Look(FrameFileName(pattern, frame), mode)) found.push_back(FrameFileName(pattern, frame));
    }
    return found;
}

} // namespace

FilePerFrameSink::FilePerFrameSink(const RenderRequest& request)
    : pattern_(request.output), one_file_(request.FrameCount() == 1)
{
    if (one_file_) return;
    const std::vector<std::string> earlier = EarlierFrameFiles(request);
    if (earlier.empty()) return;
    // Three files found read as the first name "and 2 more are there".
    if (!request.force)
        throw std::runtime_error(
            Echoed(earlier.front()) +
            (earlier.size() == 1 ? std::string(" is") : " and " + std::to_string(earlier.size() - 1) + " more are") +
            " there from an earlier sequence; --force replaces them");
    for (const auto& file : earlier)
        if (!files::Remove(file)) throw std::runtime_error(Echoed(file) + ": " + std::strerror(errno));
}

void CheckFrameSink(const RenderRequest& request)
{
    const Format& format = FormatOf(request.format);
    if (!CanWrite(format.format))
        throw UsageError("this build of tarnwave-render writes no " + std::string(format.name));
    // CheckLibwebpTakes is defined beside the libwebp sink, so the call must vanish from builds
    // without it.
    if constexpr (Built(Writer::Webp))
        if (format.writer == Writer::Webp) CheckLibwebpTakes(request);
}

void FilePerFrameSink::Add(std::int64_t frame, const Bytes& encoded)
{
    // A lone frame uses the output name as it stands, with no number put in.
    OutputFile file(one_file_ ? pattern_ : FrameFileName(pattern_, frame));
    file.Write(encoded.data(), encoded.size());
    file.Commit();
}
