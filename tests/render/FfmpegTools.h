// FFmpeg's programs on the renderer's files: what they print, what ffprobe
// sees and the frames ffmpeg decodes, for the tests that read files back.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace ffmpeg_tools {

// What a command printed on its standard output.
inline std::string Output(const std::string& command)
{
    std::string out;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char block[1 << 16];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe.get())) > 0;) out.append(block, got);
    return out;
}

inline std::string Quote(const std::filesystem::path& path)
{
    std::string quoted(1, '\'');
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

// ffprobe's view of a file's one stream: "key=value" lines.
inline std::string Probe(const std::filesystem::path& file)
{
    return Output(
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_name,pix_fmt,width,height,nb_read_frames:format=duration -of default=noprint_wrappers=1 " +
        Quote(file));
}

// What FFmpeg decodes from its input arguments, as RGB frames one after another.
inline std::string FfmpegRgb(const std::string& input)
{
    return Output("ffmpeg -v error " + input + " -f rawvideo -pix_fmt rgb24 -");
}

inline std::string Decoded(const std::filesystem::path& file)
{
    return FfmpegRgb("-i " + Quote(file));
}

} // namespace ffmpeg_tools

using namespace ffmpeg_tools;
