/*
 * Renders the same request again and again into a scratch folder until a file fits the request's
 * byte limit, then copies the best one to the real output. Formats with a quality range go to
 * FitLossy, which searches for the lowest crf that fits; the others go to FitExact, which searches
 * for the largest whole-number scale. Each keeps its best try so far on disk. A failed render's
 * status is passed on, and 1 is returned when nothing fits, in both cases before the output is
 * touched.
 */
#include "Fitting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <vector>

#include "OutputFile.h"
#include "Places.h"
#include "RenderDriver.h"
#include "RequestWords.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Program = "tarnwave-render";
// Tries of a quality: each a whole render, so a few.
constexpr int MostTries = 7;
// A file this close under the limit is close enough.
constexpr double CloseEnough = 0.95, Aim = 0.975;

// A folder of the tries, gone with them.
class Scratch {
public:
    Scratch()
    {
        std::random_device random;
        for (int attempt = 0;; ++attempt) {
            dir_ = fs::temp_directory_path() / ("tarnwave-render-" + std::to_string(random()));
            // False means the folder was there already, so another number is drawn. Only a folder
            // made here is taken, since the destructor deletes all that is in it.
            if (fs::create_directory(dir_)) return;
            if (attempt > 16)
                throw std::runtime_error("cannot make a scratch folder in " + dir_.parent_path().string());
        }
    }
    ~Scratch()
    {
        std::error_code ignored;
        // The form with an error code does not throw for a file that cannot be removed, which in a
        // destructor would end the program.
        fs::remove_all(dir_, ignored);
    }
    // A copy would remove the folder while the first still uses it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string File(int n, const Format& format) const
    {
        return (dir_ / ("try" + std::to_string(n) + std::string(format.extensions[0]))).string();
    }

private:
    fs::path dir_;
};

// One finished render. FitExact varies only the scale and FitLossy only the crf, each leaving the
// other field at its default.
struct Try {
    double crf = 0;
    int scale = 1;
    std::int64_t bytes = 0;
    std::string file;
};

std::string Megabytes(std::int64_t bytes)
{
    // Megabytes are decimal: 1500000 bytes reads "1.50 MB (1500000 bytes)".
    char said[48];
    std::snprintf(said, sizeof said, "%.2f MB (%lld bytes)", static_cast<double>(bytes) / 1e6,
                  static_cast<long long>(bytes));
    return said;
}

std::string Crf(double crf)
{
    char said[32];
    // Six significant digits without trailing zeros: 23 stays "23", and the tiny binary remainder
    // of a multiple of 0.01 does not show.
    std::snprintf(said, sizeof said, "%g", crf);
    return said;
}

std::string Size(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// The kept file as the output, which is replaced only now.
void CopyToOutput(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    OutputFile out(to);
    std::vector<char> block(1 << 20);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        // The last block is usually short and sets the stream's fail state, yet its bytes still
        // count, so gcount decides and not the state.
        if (in.gcount() > 0) out.Write(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Checked before Commit, so that a read broken off halfway throws and does not become the
    // output.
    if (in.bad()) throw std::runtime_error("cannot read back " + from);
    out.Commit();
}

void Scaled(RenderRequest& request, int scale)
{
    request.output_width = scale * request.width;
    request.output_height = scale * request.height;
    // The picture is in output pixels and has to follow the new size; it fills all of it. Frames
    // of 320x200 at scale 3 give 960x600.
    request.picture = {0, 0, request.output_width, request.output_height};
}

int ScaleOf(const RenderRequest& request)
{
    // Whole division: an output 1000 wide from frames 320 wide gives 3, and one narrower than its
    // frames gives 0, which FitExact raises to 1.
    return request.width ? request.output_width / request.width : 1;
}

std::string What(const RenderRequest& request)
{
    const Format& format = FormatOf(request.format);
    // "an MP4", "an APNG", "an MKV"; "a GIF".
    const bool an = format.name[0] == 'a' || format.name[0] == 'm';
    std::string what =
        (an ? "an " : "a ") + Upper(format.name) + " of " + Size(request.output_width, request.output_height);
    const int scale = ScaleOf(request);
    // Said only where the width is an exact multiple: 1000 from 320 is not 960, so nothing is said
    // of pixels.
    if (scale > 1 && request.output_width == scale * request.width)
        what += " (" + Size(request.width, request.height) + " frames, each pixel " + Size(scale, scale) + ")";
    if (format.Animated()) what += " at " + std::to_string(request.fps) + " fps";
    return what;
}

std::string For(const RenderRequest& request)
{
    return request.place ? "for " + std::string(request.place->title) + ": " : "";
}

void Chosen(const RenderRequest& request, const Try& kept, const std::string& quality)
{
    const Format& format = FormatOf(request.format);
    std::cerr << Program << ": " << For(request) << What(request)
              << (format.quality ? ", crf " + Crf(kept.crf) : std::string()) << ": " << Megabytes(kept.bytes)
              << ", within " << request.most_words << "; " << quality << "\n";
}

// An exact format keeps its frames whole, so only a smaller scale makes it
// smaller: the least first, as nothing fits where it does not.
int FitExact(const RenderRequest& request, const Scratch& scratch)
{
    const Format& format = FormatOf(request.format);
    const int largest = std::max(1, ScaleOf(request));
    // A largest scale of 4 is tried in the order 1, 4, 3, 2.
    std::vector<int> scales{1};
    for (int scale = largest; scale > 1; --scale) scales.push_back(scale);
    std::optional<Try> kept;
    int n = 0;
    for (const int scale : scales) {
        RenderRequest attempt = request;
        Scaled(attempt, scale);
        attempt.output = scratch.File(++n, format);
        if (const int status = Render(attempt); status != 0) return status;
        const Try tried{0, scale, static_cast<std::int64_t>(fs::file_size(attempt.output)), attempt.output};
        if (tried.bytes <= request.most_bytes) {
            // The scale 1 file was only the fallback, and a larger one that fits takes its place.
            if (kept) fs::remove(kept->file);
            kept = tried;
            if (scale > 1) break; // the largest that fits, tried from the top
            continue;
        }
        if (scale == 1) {
            std::cerr << Program << ": " << For(request) << What(attempt) << " is " << Megabytes(tried.bytes)
                      << ", over " << request.most_words << ", and a larger scale only adds to it: no "
                      << Upper(format.name) << " of these frames fits\n";
            return 1;
        }
        std::cerr << Program << ": at " << Size(attempt.output_width, attempt.output_height) << " it is "
                  << Megabytes(tried.bytes) << ", over " << request.most_words << "\n";
    }
    // Something is kept by now, as a scale 1 that does not fit has already returned.
    RenderRequest chosen = request;
    Scaled(chosen, kept->scale);
    CopyToOutput(kept->file, request.output);
    Chosen(chosen, *kept, "exact");
    return 0;
}

// The next quality to try: between the nearest tries either side of the
// aim, the file's size taken as exponential in the crf; beyond them, as
// the loop's MP4 halves about every 6.
double NextCrf(const std::optional<Try>& under, const std::optional<Try>& over, const Try& last, double aim)
{
    if (under && over) {
        const double a = std::log(static_cast<double>(over->bytes)), b = std::log(static_cast<double>(under->bytes));
        // A straight line through the logarithms of the sizes. With 16 MB at crf 20, 4 MB at crf
        // 32 and an aim of 8 MB, the aim lies halfway, at 26. The try over the limit is the larger
        // file, so the divisor is above zero.
        double next = over->crf + (a - std::log(aim)) * (under->crf - over->crf) / (a - b);
        const double margin = 0.1 * (under->crf - over->crf); // never stuck at one end
        // In that example the margin is 1.2, so the guess stays within 21.2 and 30.8. The bounds
        // are in order only while under's crf is the higher, which FitLossy checks before it asks.
        return std::clamp(next, over->crf + margin, under->crf - margin);
    }
    // Twice the aim at crf 23 gives 29, and half the aim gives 17.
    return last.crf + 6 * std::log2(static_cast<double>(last.bytes) / aim);
}

int FitLossy(const RenderRequest& request, const Scratch& scratch)
{
    const Format& format = FormatOf(request.format);
    const QualityRange& range = *format.quality;
    // x264 takes a crf to hundredths; libvpx whole ones.
    const double step = request.format == FrameFormat::Mp4 ? 0.01 : 1;
    const auto rounded = [step](double crf) { return std::round(crf / step) * step; };
    const double aim = Aim * static_cast<double>(request.most_bytes);
    // A crf below zero means that none was asked for.
    double crf = request.crf >= 0 ? request.crf : range.standard;
    std::optional<Try> under, over;
    for (int n = 1; n <= MostTries; ++n) {
        RenderRequest attempt = request;
        attempt.crf = crf;
        attempt.output = scratch.File(n, format);
        if (const int status = Render(attempt); status != 0) return status;
        const Try tried{crf, 1, static_cast<std::int64_t>(fs::file_size(attempt.output)), attempt.output};
        const bool fits = tried.bytes <= request.most_bytes;
        std::cerr << Program << ": crf " << Crf(crf) << ": " << Megabytes(tried.bytes)
                  << (fits ? ", within " : ", over ") << request.most_words << "\n";
        // Only the largest file within the limit is kept, for the copy.
        if (fits && (!under || tried.bytes > under->bytes)) {
            if (under) fs::remove(under->file);
            under = tried;
        } else {
            // The file goes but its numbers may stay: over needs only the crf and the size.
            fs::remove(tried.file);
        }
        // The highest crf still too large is the nearest bound from that side.
        if (!fits && (!over || tried.crf > over->crf)) over = tried;
        // The quality asked for, or the format's own, where it fits.
        if (fits && (n == 1 || tried.bytes >= CloseEnough * static_cast<double>(request.most_bytes))) break;
        // No higher crf is left that could make the file smaller.
        if (!fits && crf >= range.highest) break;
        // No crf lies between the two any more: with whole steps a gap of 1 ends the search and a
        // gap of 2 leaves one to try. This also ends it if the two are the wrong way round.
        if (under && over && under->crf - over->crf <= step * 1.5) break;
        const double next =
            rounded(std::clamp(NextCrf(under, over, tried, aim), double(range.lowest), double(range.highest)));
        // At least a step towards the aim, where the sizes say too little.
        const double toward = std::clamp(crf + (fits ? -step : step), double(range.lowest), double(range.highest));
        // Both stay put only at an end of the range, where another render would repeat this one.
        if (next == crf && toward == crf) break;
        crf = next == crf ? toward : next;
    }
    // With nothing under the limit every try was over it, so over is set here.
    if (!under) {
        std::cerr << Program << ": " << For(request) << What(request) << " is " << Megabytes(over->bytes)
                  << " even at crf " << Crf(over->crf) << ", over " << request.most_words
                  << ": make it smaller with --size or --scale 1\n";
        return 1;
    }
    CopyToOutput(under->file, request.output);
    RenderRequest chosen = request;
    chosen.crf = under->crf;
    // Measured on the scratch file, with the crf that made it. No value leaves the text above as
    // it is.
    const auto psnr = RgbPsnr(chosen, under->file);
    char quality[64] = "its quality unmeasured in this build";
    if (psnr) std::snprintf(quality, sizeof quality, "%.2f dB RGB PSNR against the exact frames", *psnr);
    Chosen(chosen, *under, quality);
    return 0;
}

} // namespace

int RenderWithin(const RenderRequest& request)
{
    // Outlives the whole search and the copy, and takes the tries with it on return or on an
    // exception.
    const Scratch scratch;
    return FormatOf(request.format).quality ? FitLossy(request, scratch) : FitExact(request, scratch);
}
