// The command line read in three steps: each option as it comes, then the
// options checked against each other and the format, then the picture laid
// out (RequestLayout.cpp).
#include "RenderRequest.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#if defined(_WIN32)
#include <io.h>
// Gives the Windows names the POSIX spelling, so CheckOutputTakes is written once for both.
// Descriptor 1 is standard output.
#define isatty _isatty
#define STDOUT_FILENO 1
#else
#include <unistd.h>
#endif

#include "CommandLine.h"
#include "Echoed.h"
#include "FramePattern.h"
#include "OutputFile.h"
#include "Places.h"
#include "RequestGiven.h"
#include "RequestLayout.h"
#include "RequestPlaces.h"
#include "RequestWords.h"
#include "StrictNumbers.h"
#include "Synthesis.h"
#include "TableLimit.h"

namespace {

// 2147483647, which ReadFrames' message spells out. Frame numbers are held in 64 bits, so last -
// first + 1 cannot overflow within this range.
constexpr std::int64_t LastFrameNumber = std::numeric_limits<std::int32_t>::max();
// The message in ReadJobs and the help both spell this number out.
constexpr int MostJobs = 256;

// The whole of text as a decimal number in lowest..highest, if it is one:
// digits only, no sign.
std::optional<std::int64_t> WholeNumber(std::string_view text, std::int64_t lowest, std::int64_t highest)
{
    // The bounds must not be negative: cast to unsigned, a negative one would become a huge
    // number. The callers here pass 0 or 1 as the lowest.
    const auto value =
        DecimalNumber(text, static_cast<unsigned long long>(lowest), static_cast<unsigned long long>(highest));
    if (!value) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

// "LEFTsepRIGHT", each part a number in its range.
std::optional<std::pair<std::int64_t, std::int64_t>> NumberPair(std::string_view text, char separator,
                                                                std::int64_t lowest, std::int64_t highest)
{
    // Splits at the first separator. A second one lands in the right part, which is then no
    // number, so "1-2-3" is refused.
    const auto at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    const auto left = WholeNumber(text.substr(0, at), lowest, highest);
    const auto right = WholeNumber(text.substr(at + 1), lowest, highest);
    if (!left || !right) return std::nullopt;
    // The two are not compared with each other: "9-3" passes here, and ReadFrames turns it down
    // itself.
    return std::pair{*left, *right};
}

// --- Each option as it comes

enum Option : int {
    // Ids from 256 up cannot equal a character, so they stay clear of Output and Help, whose
    // values are the letters of -o and -h.
    Size = 256,
    Phase,
    Frames,
    FormatNamedBy,
    Fps,
    Scale,
    FitIn,
    FillIn,
    Crf,
    Jobs,
    ScreenOf,
    For,
    MaxSize,
    Force,
    Memory,
    Output = 'o',
    Help = 'h',
    Version
};

// The middle field says whether the option takes a value. A new option needs an id above, a row
// here and a case in Take, and a flag in Given if it may come only once or is checked against
// others.
constexpr CommandOption Options[] = {
    {"size", true, Size},    {"phase", true, Phase},     {"frames", true, Frames}, {"format", true, FormatNamedBy},
    {"fps", true, Fps},      {"scale", true, Scale},     {"fit", true, FitIn},     {"crf", true, Crf},
    {"jobs", true, Jobs},    {"output", true, Output},   {"help", false, Help},    {"version", false, Version},
    {"fill", true, FillIn},  {"screen", true, ScreenOf}, {"for", true, For},       {"max-size", true, MaxSize},
    {"force", false, Force}, {"memory", true, Memory},
};

// The most frames a second any animated format takes (whether or not this
// build writes it, so that a command line means the same in every build).
constexpr int MostFps()
{
    int most = 0;
    for (const auto& format : Formats) most = format.most_fps > most ? format.most_fps : most;
    return most;
}

// Refuses a repeat even with the same value, so that no later option silently overrides an earlier
// one. The flag it sets is also what the checks after reading go by.
void Once(bool& given, const char* option)
{
    if (given) throw UsageError(std::string(option) + " given twice");
    given = true;
}

void ReadSize(std::string_view value, RenderRequest& request)
{
    const auto size = NumberPair(value, 'x', 1, LargestSide);
    if (!size) throw UsageError("--size takes WxH, each from 1 to 32767, not " + Quoted(value));
    // The casts lose nothing: 32767 is the largest value an int16_t holds.
    request.width = static_cast<std::int16_t>(size->first);
    request.height = static_cast<std::int16_t>(size->second);
}

void ReadPhase(std::string_view value, RenderRequest& request)
{
    const auto phase = WholeNumber(value, 0, 722);
    if (!phase) throw UsageError("--phase takes a phase from 0 to 722, not " + Quoted(value));
    // This flag makes FrameCount return 1 whatever first and last hold.
    request.by_phase = true;
    request.phase = static_cast<std::int16_t>(*phase);
}

void ReadFrames(std::string_view value, RenderRequest& request)
{
    const auto frames = NumberPair(value, '-', 1, LastFrameNumber);
    // Equal ends are allowed: 5-5 is one frame, while 6-5 is refused.
    if (!frames || frames->first > frames->second)
        throw UsageError("--frames takes A-B with 1 <= A <= B <= 2147483647, not " + Quoted(value));
    request.first = frames->first;
    request.last = frames->second;
}

void ReadFormat(std::string_view value, RenderRequest& request)
{
    // A format that is unknown and one that this build cannot write get the same answer, which
    // lists the ones it can.
    const Format* named = FormatNamed(value);
    if (!named || !CanWrite(named->format))
        throw UsageError("--format is " + Writable(false) + ", not " + Quoted(value));
    request.format = named->format;
}

void ReadFps(std::string_view value, RenderRequest& request)
{
    // The format may come later on the command line, or from the output's extension, so the widest
    // range is accepted here and CheckFps applies the format's own.
    const auto fps = WholeNumber(value, 1, MostFps());
    if (!fps)
        throw UsageError("--fps takes frames per second from 1 to " + std::to_string(MostFps()) + ", not " +
                         Quoted(value));
    request.fps = static_cast<int>(*fps);
}

void ReadScale(std::string_view value, Sizing& sizing)
{
    const auto times = WholeNumber(value, 1, LargestSide);
    if (!times) throw UsageError("--scale takes a whole number from 1 to 32767, not " + Quoted(value));
    sizing.scale = *times;
}

// Reads both --fit and --fill, as they differ only in the filling flag. The one fitted flag
// refuses either of them twice as well as the two together, which is why Take does not call Once
// for them.
void ReadRoom(bool filling, std::string_view value, Sizing& sizing)
{
    if (sizing.fitted) throw UsageError("give one of --fit and --fill, once");
    sizing.fitted = true;
    sizing.filling = filling;
    const auto room = NumberPair(value, 'x', 1, LargestSide);
    if (!room)
        throw UsageError(std::string(filling ? "--fill" : "--fit") + " takes WxH, each from 1 to 32767, not " +
                         Quoted(value));
    sizing.room = *room;
}

void ReadCrf(std::string_view value, RenderRequest& request)
{
    // Its range is the format's, checked once the format is known.
    const auto crf = WholeNumber(value, 0, 1'000'000);
    if (!crf) throw UsageError("--crf takes a whole number, the quality, not " + Quoted(value));
    request.crf = static_cast<double>(*crf);
}

void ReadScreen(std::string_view value, Given& given)
{
    const auto screen = NumberPair(value, 'x', 1, LargestSide);
    if (!screen) throw UsageError("--screen takes WxH, each from 1 to 32767, not " + Quoted(value));
    // Only noted for now: LayOutScreen needs the format as well, which is settled after all
    // options are read.
    given.screen_size = *screen;
}

void ReadJobs(std::string_view value, RenderRequest& request)
{
    const auto jobs = WholeNumber(value, 1, MostJobs);
    if (!jobs) throw UsageError("--jobs takes a number of frames from 1 to 256, not " + Quoted(value));
    request.jobs = static_cast<int>(*jobs);
}

// Megabytes or gigabytes: 800M, 6G.
void ReadMemory(std::string_view value, RenderRequest& request)
{
    // An empty value must not reach back(), which is undefined on an empty view. It gets a unit
    // that matches neither letter, and the refusal below.
    const char unit = value.empty() ? '\0' : value.back();
    // At most 2 to the 24th, so even in gigabytes the shift below gives 2 to the 54th bytes, well
    // within 64 bits.
    const auto number = WholeNumber(value.substr(0, value.empty() ? 0 : value.size() - 1), 1, 1 << 24);
    if (!number || (unit != 'M' && unit != 'G'))
        throw UsageError("--memory takes megabytes or gigabytes, as 800M or 6G, not " + Quoted(value));
    // Binary units: 800M is 800 << 20 = 838860800 bytes, and 6G is 6 << 30 = 6442450944.
    request.memory = static_cast<std::uint64_t>(*number) << (unit == 'G' ? 30 : 20);
}

void ReadOutput(std::string_view value, RenderRequest& request)
{
    if (value.empty()) throw UsageError("-o needs a file name, or - for standard output");
    // The assignment copies the text, so the request does not depend on the arguments staying
    // alive.
    request.output = value;
}

// Called once for each option in ReadOptions. Options that can come once go through Once before
// their value is read, so a repeat is reported even if its value is bad too.
void Take(int id, std::string_view value, Given& given, RenderRequest& request)
{
    switch (id) {
    // The three plain switches may be repeated, since setting them again changes nothing.
    case Help:
        request.help = true;
        return;
    case Version:
        request.version = true;
        return;
    case Force:
        request.force = true;
        return;
    case Size:
        Once(given.size, "--size");
        return ReadSize(value, request);
    case Phase:
        Once(given.phase, "--phase");
        return ReadPhase(value, request);
    case Frames:
        Once(given.frames, "--frames");
        return ReadFrames(value, request);
    case FormatNamedBy:
        Once(given.format, "--format");
        return ReadFormat(value, request);
    case Fps:
        Once(given.fps, "--fps");
        return ReadFps(value, request);
    case Scale:
        Once(given.sizing.scaled, "--scale");
        return ReadScale(value, given.sizing);
    case FitIn:
    case FillIn:
        return ReadRoom(id == FillIn, value, given.sizing);
    case Crf:
        Once(given.crf, "--crf");
        return ReadCrf(value, request);
    case Jobs:
        Once(given.jobs, "--jobs");
        return ReadJobs(value, request);
    case ScreenOf:
        Once(given.screen, "--screen");
        return ReadScreen(value, given);
    case For:
        Once(given.place, "--for");
        return ReadPlace(value, request);
    case MaxSize:
        Once(given.max_size, "--max-size");
        return ReadMaxSize(value, request);
    case Memory:
        Once(given.memory, "--memory");
        return ReadMemory(value, request);
    case Output:
        Once(given.output, "-o");
        return ReadOutput(value, request);
    }
}

Given ReadOptions(std::span<const std::string_view> args, RenderRequest& request)
{
    Given given;
    try {
        ReadCommandLine(args, Options, [&](int id, std::string_view value) { Take(id, value, given, request); });
    } catch (const CommandLineError& error) {
        throw UsageError(error.what());
    }
    return given;
}

// --- The options against each other and the format

// Extensions of pictures and videos this tool never writes: raw indices
// must not go out under any of them either.
constexpr std::string_view OtherMedia[] = {".jpg", ".jpeg", ".bmp",  ".tif",  ".tiff", ".avi", ".mov", ".m4v",
                                           ".ogv", ".ogg",  ".heic", ".heif", ".avif", ".jxl", ".qoi", ".ico",
                                           ".tga", ".flv",  ".wmv",  ".mpg",  ".mpeg", ".ts",  ".svg", ".pdf"};

// The output's extension in lower case, with its dot; empty for none.
std::string ExtensionOf(std::string_view name)
{
    // The last dot counts only inside the last part of the path, and not as its first character.
    // So "out/a.PNG" gives ".png", while "dir.d/file" and "out/.hidden" give none. Both slashes
    // separate on every platform.
    const auto dot = name.rfind('.');
    const auto slash = name.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot) ||
        dot == (slash == std::string_view::npos ? 0 : slash + 1)) // a dot file's name, as .hidden
        return {};
    std::string extension(name.substr(dot));
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold for bytes beyond ASCII.
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Compares exactly against lower-case entries, so the extension must come from ExtensionOf.
bool IsOtherMedia(std::string_view extension)
{
    for (const auto other : OtherMedia)
        if (other == extension) return true;
    return false;
}

// Ends each refusal with what can be written instead. As it does not return, code after a call may
// rely on the tested condition, as FormatOfOutput does when it uses named.
[[noreturn]] void CannotWrite(std::string_view what)
{
    throw UsageError(std::string(what) + "; it writes " + Writable(true) +
                     ", and raw indices under no extension or .raw");
}

// The output's format when no --format names one; extensions it does not
// write are refused, never taken as raw indices.
FrameFormat FormatOfOutput(const std::string& output)
{
    // Standard output and a name with no extension say nothing about the format, so both get the
    // unnamed one.
    if (output == "-") return UnnamedFormat().format;
    const std::string extension = ExtensionOf(output);
    if (extension.empty()) return UnnamedFormat().format;
    const Format* named = FormatOfExtension(extension);
    if (!named || !CanWrite(named->format)) CannotWrite("cannot write " + Quoted(extension) + " files");
    return named->format;
}

// With --format, the output's extension may not say otherwise.
void CheckExtensionAgrees(const std::string& output, FrameFormat format)
{
    const std::string extension = ExtensionOf(output);
    if (extension.empty() || output == "-") return;
    const Format* named = FormatOfExtension(extension);
    const Format& asked = FormatOf(format);
    // An extension that names no format and is not in OtherMedia goes with any format. Any other
    // must be one of the asked format's own, which the loop below looks for.
    bool agrees = !named && !IsOtherMedia(extension);
    for (const auto own : asked.extensions) agrees = agrees || own == extension;
    if (!agrees)
        CannotWrite("--format " + std::string(asked.name) + " cannot go out as a " + Quoted(extension) + " file");
}

// The size, the frames and the output, and from them the format: unless
// told otherwise, the whole loop of the window's frames.
void CheckWhatAndWhere(const Given& given, RenderRequest& request)
{
    if (given.phase && given.frames) throw UsageError("give one of --phase and --frames, not both");
    // Frames 1 to PhaseCount, one for each phase, make the whole loop.
    if (!given.phase && !given.frames) {
        request.first = 1;
        request.last = PhaseCount;
    }
    if (given.size && given.screen) throw UsageError("give one of --size and --screen, not both");
    // This also holds with --screen: the window's size is filled in here, and LayOutScreen runs
    // later.
    if (!given.size) {
        request.width = LoopWidth;
        request.height = LoopHeight;
    }
    if (!given.output) throw UsageError("-o is missing");
    // With either option request.format must already be set, so the extension can only agree or be
    // refused. Without them the extension decides.
    if (given.format || given.place)
        CheckExtensionAgrees(request.output, request.format);
    else
        request.format = FormatOfOutput(request.output);
}

// Where the format's frames may go: every format is binary, which a
// terminal would show as noise.
void CheckOutputTakes(const Format& format, const RenderRequest& request)
{
    // The terminal is asked about only for "-", since standard output is not used for a named
    // file.
    if (request.output == "-" && isatty(STDOUT_FILENO))
        throw UsageError("standard output is a terminal, which shows " + Upper(format.name) +
                         "'s bytes as noise; write it to a file with -o FILE, or pipe it into a program");
    // no_pipe holds the reason in words, which opens the message. Empty means the format can be
    // piped.
    if (!format.no_pipe.empty() && GoesToAPipe(request.output))
        throw UsageError(std::string(format.no_pipe) + ", so it cannot go to a pipe; write it to a file");
}

// A rate that was asked for is refused with a still format, but the default is not, or no still
// could be rendered. For animated formats the rate is held to the limit wherever it came from, the
// default 50 included.
void CheckFps(const Given& given, const Format& format, const RenderRequest& request)
{
    const std::string name(format.name);
    if (given.fps && !format.Animated())
        throw UsageError("--fps goes with an animated format (" + AnimatedNames() + "), not " + name);
    if (format.Animated() && request.fps > format.most_fps)
        throw UsageError("a " + Upper(name) + " holds at most " + std::to_string(format.most_fps) + " frames a second" +
                         (format.fps_why.empty() ? "" : " (" + std::string(format.fps_why) + ")") + ", not " +
                         std::to_string(request.fps));
}

void CheckCrf(const Given& given, const Format& format, const RenderRequest& request)
{
    // Leaves before the range check, which the default of -1 could otherwise fail.
    if (!given.crf) return;
    const std::string name(format.name);
    const std::string lossy = LossyNames(" or ");
    // No quality range means the format is not lossy. The message then depends on whether there is
    // any lossy format to point to.
    if (!format.quality)
        throw UsageError(lossy.empty() ? "--crf is for lossy video, which this build does not write"
                                       : "--crf goes with " + lossy + ", the lossy formats, not " + name);
    if (request.crf < format.quality->lowest || request.crf > format.quality->highest)
        throw UsageError("--crf for " + name + " is " + std::to_string(format.quality->lowest) + " to " +
                         std::to_string(format.quality->highest) + ", not " +
                         std::to_string(static_cast<long long>(request.crf)));
}

// Several frames that go out as files of their own need names of their own;
// a format of one file takes the name as it is, so a %d there is a mistake.
void CheckFrameFiles(const Format& format, const RenderRequest& request)
{
    // The two checks mirror each other. A format with a file per frame may still take a plain name
    // for a single frame, as with --phase or --frames 5-5, and may take a pattern for it as well.
    if (!format.file_per_frame && IsFramePattern(request.output))
        throw UsageError(Upper(format.name) + " writes all its frames into one file, so -o takes no %d, not " +
                         Quoted(request.output) + "; for a file a frame, use --format png");
    if (format.file_per_frame && request.FrameCount() > 1 && !IsFramePattern(request.output))
        throw UsageError("several " + Upper(format.name) +
                         " frames (without --phase or --frames, the whole loop) need -o with one %d for the "
                         "frame number, not " +
                         Quoted(request.output));
}

} // namespace

// Each step relies on the ones before: the format has to be settled before the checks that take
// it, and those refuse a request before any layout is worked out.
RenderRequest ParseRenderRequest(std::span<const std::string_view> args)
{
    RenderRequest request;
    Given given = ReadOptions(args, request);
    // Leaves before the checks, so that --help works without -o. The picture and output size are
    // not filled in then, and the request must not be rendered.
    if (request.help || request.version) return request;
    // Has to come before CheckWhatAndWhere, which with --for compares the output's extension with
    // request.format instead of choosing a format.
    if (given.place) TakePlace(given, request);
    CheckWhatAndWhere(given, request);
    const Format& format = FormatOf(request.format);
    CheckOutputTakes(format, request);
    CheckFps(given, format, request);
    CheckCrf(given, format, request);
    CheckMaxSize(given, format);
    CheckFrameFiles(format, request);
    // Both of these run before LayOut, which reads the sizing and the frame's size and sets the
    // final picture from them.
    if (given.place) LayOutPlace(given, request);
    if (given.screen) LayOutScreen(given, format, request);
    LayOut(given.sizing, format, request);
    return request;
}
