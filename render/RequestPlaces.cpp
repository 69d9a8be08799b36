/*
 * Turns the place, size limit and screen options into fields of the request and of Given, throwing
 * UsageError for what cannot be met. ReadPlace must set request.place before TakePlace or
 * LayOutPlace, which both dereference it, and LayOutPlace also needs the frame size, the frame
 * count and fps. Both layout functions leave their result in given.sizing as a whole scale, except
 * that a place with a screen is only recorded in `given`, in the fields LayOutScreen reads. A byte
 * limit and the words that explain it, most_bytes and most_words, are set together.
 */
#include "RequestPlaces.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Places.h"
#include "RequestWords.h"
#include "Synthesis.h"
#include "TableLimit.h"

namespace {

// Counts the places first, so that the second pass knows which name is the last and puts `last`
// before it: three names with " or " give "A, B or C". A single name gets no separator, and the
// result is empty where no place passes CanPost.
std::string PlaceNames(std::string_view last)
{
    std::string names;
    std::size_t count = 0, at = 0;
    for (const auto& place : Places) count += CanPost(place) ? 1 : 0;
    for (const auto& place : Places) {
        if (!CanPost(place)) continue;
        names += std::string(at == 0 ? "" : at + 1 == count ? last : ", ") + std::string(place.name);
        ++at;
    }
    return names;
}

// "Discord's", "Instagram Reels'".
std::string Owned(std::string_view name)
{
    return std::string(name) + (name.ends_with('s') ? "'" : "'s");
}

std::string SizeWords(std::int64_t width, std::int64_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

void ReadPlace(std::string_view value, RenderRequest& request)
{
    const Place* place = PlaceNamed(value);
    // A known place that fails CanPost is told apart from an unknown name, since the list offered
    // further down leaves it out.
    if (place && !CanPost(*place))
        throw UsageError("--for " + std::string(place->name) + " makes " + Upper(FormatOf(place->format).name) +
                         ", which this build does not write");
    if (!place) {
        const std::string names = PlaceNames(" or ");
        throw UsageError(names.empty() ? "--for: this build writes no format a place takes"
                                       : "--for is " + names + ", not " + Quoted(value));
    }
    request.place = place;
}

// "10MiB", "15MB", "500k", "1.5G" or bytes alone: SI units of 1000, the
// binary ones of 1024.
void ReadMaxSize(std::string_view value, RenderRequest& request)
{
    // Units are matched whole and by case, so "kb" or "mb" is refused. The empty unit stands for
    // bytes alone.
    constexpr struct {
        std::string_view unit;
        double bytes;
    } Units[] = {{"", 1},     {"B", 1},        {"k", 1e3},           {"kB", 1e3}, {"K", 1e3},
                 {"KB", 1e3}, {"KiB", 1024.0}, {"M", 1e6},           {"MB", 1e6}, {"MiB", 1048576.0},
                 {"G", 1e9},  {"GB", 1e9},     {"GiB", 1073741824.0}};
    std::size_t digits = 0;
    // Only digits and dots count as the number; a sign, a space or an exponent falls into the unit
    // and matches none, as "1e6" leaves "e6".
    while (digits < value.size() && (std::isdigit(static_cast<unsigned char>(value[digits])) || value[digits] == '.'))
        ++digits;
    const std::string number(value.substr(0, digits));
    const std::string_view unit = value.substr(digits);
    // Stays -1 for a malformed number such as ".5", "5." or "1.2.3", which then fails the test on
    // amount below, so bad numbers and bad units end at the same throw.
    double amount = -1;
    if (!number.empty() && number.front() != '.' && number.back() != '.' && number.find('.') == number.rfind('.') &&
        number.size() < 20)
        amount = std::strtod(number.c_str(), nullptr);
    // The product must be at least 1 and below 1e15, which keeps the cast to int64_t in range.
    // "1.5G" gives 1500000000 and "0.5k" gives 500, but "0.5" alone is refused.
    for (const auto& known : Units)
        if (known.unit == unit && amount > 0 && amount * known.bytes >= 1 && amount * known.bytes < 1e15) {
            request.most_bytes = static_cast<std::int64_t>(std::floor(amount * known.bytes));
            request.most_words = std::string(value);
            return;
        }
    throw UsageError("--max-size takes a size such as 10MiB, 15MB or 8000000, not " + Quoted(value));
}

// --for chooses the format, the layout and the quality itself.
void TakePlace(const Given& given, RenderRequest& request)
{
    const Place& place = *request.place;
    // Names the first conflicting option in this order, even if several were given. --fps is not
    // among them: the place's own rate is only a default.
    const char* chosen = given.format          ? "--format"
                         : given.size          ? "--size"
                         : given.screen        ? "--screen"
                         : given.crf           ? "--crf"
                         : given.max_size      ? "--max-size"
                         : given.sizing.scaled ? "--scale"
                         : given.sizing.fitted ? (given.sizing.filling ? "--fill" : "--fit")
                                               : nullptr;
    if (chosen)
        throw UsageError("--for " + std::string(place.name) + " chooses the picture and its quality itself, so " +
                         chosen + " goes without it");
    request.format = place.format;
    if (!given.fps) request.fps = place.fps;
    // Nothing the user asked for is lost here, as --max-size was refused above.
    request.most_bytes = place.most_bytes;
    request.most_words = Owned(place.title) + " " + std::string(place.most_words);
}

// The frames a place's limits and screen allow, once the run is known.
void LayOutPlace(Given& given, RenderRequest& request)
{
    const Place& place = *request.place;
    const Format& format = FormatOf(place.format);
    const double seconds = static_cast<double>(request.FrameCount()) / request.fps;
    // A limit of 0 means none, and a run of exactly the limit passes.
    if (place.most_seconds && seconds > place.most_seconds) {
        char said[32];
        std::snprintf(said, sizeof said, "%.1f", seconds);
        throw UsageError(std::string(place.title) + " takes videos of at most " + std::to_string(place.most_seconds) +
                         " s, and " + std::to_string(request.FrameCount()) + " frames at " +
                         std::to_string(request.fps) + " fps last " + said + " s");
    }
    // A bit rate becomes a byte limit over the whole run: 8000000 bits a second for 10 s allow
    // 10000000 bytes. It replaces the limit from TakePlace only where it is the tighter one, and
    // the words change with it, so that a message names the limit that applies.
    if (place.most_bits_a_second) {
        const auto rate_bytes = static_cast<std::int64_t>(seconds * static_cast<double>(place.most_bits_a_second) / 8);
        if (rate_bytes < request.most_bytes) {
            request.most_bytes = rate_bytes;
            request.most_words = Owned(place.title) + " " + std::to_string(place.most_bits_a_second / 1'000'000) +
                                 " Mbit/s for " + std::to_string(request.FrameCount()) + " frames";
        }
    }
    // Returns before a scale is set, because LayOutScreen refuses sizing that is already scaled.
    if (place.screen_width) {
        given.screen = true;
        given.screen_size = {place.screen_width, place.screen_height};
        return;
    }
    // The largest whole scale of whole colour blocks within its largest
    // picture; without one, the format's own.
    std::int64_t scale = format.colour_block;
    // The tighter side decides, then the scale is rounded down to a multiple of the colour block.
    // Frames of 100x150 within 1080x1920 allow 10 and 12, so 10; with a block of 4 that becomes 8.
    // A scale smaller than one block rounds to 0 and is refused.
    if (place.most_width) {
        scale = std::min(place.most_width / request.width, place.most_height / request.height);
        scale = scale / format.colour_block * format.colour_block;
        if (scale < 1)
            throw UsageError(std::string(place.title) + " shows pictures of at most " +
                             std::to_string(place.most_width) + "x" + std::to_string(place.most_height) +
                             ", and no whole scale of the " + std::to_string(request.width) + "x" +
                             std::to_string(request.height) + " frames fits");
    }
    given.sizing.scaled = true;
    given.sizing.scale = scale;
}

// --screen: frames of the screen's own shape, each pixel a whole square of
// it, as large as the tables hold.
void LayOutScreen(Given& given, const Format& format, RenderRequest& request)
{
    // Has to be checked before the end of this function, which sets sizing.scaled itself.
    if (given.sizing.scaled || given.sizing.fitted)
        throw UsageError(std::string("--screen lays out the picture itself, so ") +
                         (given.sizing.scaled    ? "--scale"
                          : given.sizing.filling ? "--fill"
                                                 : "--fit") +
                         " goes without it");
    const int width = static_cast<int>(given.screen_size.first), height = static_cast<int>(given.screen_size.second);
    const Plasma plasma;
    std::vector<std::int16_t> phases;
    // Frames count from 1 and their phases repeat after PhaseCount, so one round covers a run of
    // any length; frame PhaseCount itself has phase 0.
    for (std::int64_t frame = 1; frame <= request.last && frame <= PhaseCount; ++frame)
        phases.push_back(static_cast<std::int16_t>(frame % PhaseCount));
    // A render of one phase needs only that phase to hold, which may allow larger frames.
    if (request.by_phase) phases = {request.phase};
    const int block = format.colour_block;
    const auto frames = FramesForScreen(plasma, width, height, block, phases);
    if (!frames) {
        // Searched only on failure, to suggest a screen size that would work; without one the
        // message ends at the reason.
        const auto nearest = NearestScreenThatFits(plasma, width, height, block, phases);
        const std::string whole =
            block > 1 ? "no whole scale of " + std::to_string(block) + " and more" : "no whole scale";
        throw UsageError(
            "--screen " + SizeWords(width, height) + ": " + whole + " of frames the wave tables hold makes it" +
            (nearest ? "; the nearest screen one does is " + SizeWords(nearest->width, nearest->height) : ""));
    }
    request.width = static_cast<std::int16_t>(frames->frame.width);
    request.height = static_cast<std::int16_t>(frames->frame.height);
    given.sizing.scaled = true;
    given.sizing.scale = frames->scale;
    request.note = "frames of " + SizeWords(request.width, request.height) + ", each pixel " +
                   SizeWords(frames->scale, frames->scale) + ", fill " + SizeWords(width, height);
}

// A format counts as lossy when it has a quality entry. Where the build writes no such format, the
// message says so instead of listing none.
void CheckMaxSize(const Given& given, const Format& format)
{
    if (!given.max_size) return;
    const std::string lossy = LossyNames(" or ");
    if (!format.quality)
        throw UsageError(lossy.empty() ? "--max-size is for lossy video, which this build does not write"
                                       : "--max-size goes with " + lossy + ", the lossy formats, not " +
                                             std::string(format.name));
}
