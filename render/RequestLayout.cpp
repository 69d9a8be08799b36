/*
 * Turns the scale or room asked for into the size of the image written and the frame's place in
 * it, all stored in the request. LayOut settles the scale, places the picture in a given room or
 * scales the whole image, then holds the result to the format's limits and pads odd sides. The
 * last two steps work on the output size that placing leaves, so they must follow it. The frame's
 * width and height must be at least 1 beforehand, since fitting divides by them. What cannot be
 * done is thrown as UsageError, and changes nobody asked for are told in request.note.
 */
#include "RequestLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "RequestWords.h"

namespace {

// Multiplied in 64 bits and then narrowed. With both at most 32767 the product is at most
// 1073676289, which an int holds, so callers can compare the result with a limit afterwards.
int Sides(std::int64_t scale, int side)
{
    return static_cast<int>(scale * side);
}

std::string Size(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// Means something only once sizing.fitted is set, as without it the answer is --fit regardless.
std::string FitOption(const Sizing& sizing)
{
    return sizing.filling ? "--fill" : "--fit";
}

// Unless asked otherwise, each frame pixel whole colour blocks where they
// fit: H.264's 4:2:0 blurs the plasma's colour edges at the frame's own size.
std::int64_t ScaleOf(const Sizing& sizing, const Format& format, RenderRequest& request)
{
    const int block = format.colour_block;
    const int largest = std::min(LargestSide, format.largest_side);
    // The scale is left alone if the user chose one or a room, if the format keeps colour for each
    // pixel, or if the enlarged frame would pass the largest side. No note is made then.
    if (sizing.scaled || sizing.fitted || block == 1 || Sides(block, request.width) > largest ||
        Sides(block, request.height) > largest)
        return sizing.scale;
    const std::string square = Size(block, block);
    // For a block of 2, a 601x400 frame goes out as 1202x800, and the note says how to get 601x400
    // back.
    request.note = std::string(format.codec) + " keeps one colour a " + square +
                   " block, so each frame pixel goes out as " + square + ": " +
                   Size(Sides(block, request.width), Sides(block, request.height)) + " (--scale 1 for " +
                   Size(request.width, request.height) + ")";
    return block;
}

void FitPicture(const Sizing& sizing, int block, RenderRequest& request)
{
    request.output_width = static_cast<int>(sizing.room.first);
    request.output_height = static_cast<int>(sizing.room.second);
    // The largest scale of whole colour blocks, on whole blocks; where
    // none fits, or --fill asks, as large as fits at any scale.
    const std::int64_t whole =
        std::min(sizing.room.first / request.width, sizing.room.second / request.height) / block * block;
    // In a room of 1920x1080 a 601x400 frame fits 3 times across and 2 times down, so with blocks
    // of 2 whole is 2. Were the smaller count 3, it would be rounded down to 2. A count below one
    // block gives 0 and goes to Fit, as do --fill and formats with blocks of 1.
    if (block > 1 && !sizing.filling && whole >= block) {
        const int width = Sides(whole, request.width), height = Sides(whole, request.height);
        // Centred, then moved left and up to a block's edge, so that no block mixes pixels of two
        // colours. In the example above, (1920 - 1202) / 2 = 359 becomes 358, and (1080 - 800) / 2
        // = 140 stays.
        request.picture = {(request.output_width - width) / 2 / block * block,
                           (request.output_height - height) / 2 / block * block, width, height};
    } else {
        request.picture = Fit(request.width, request.height, request.output_width, request.output_height);
    }
    // A long, thin frame shrunk into a small room can come out less than a pixel across.
    if (request.picture.width < 1 || request.picture.height < 1)
        throw UsageError(FitOption(sizing) + " " + Size(request.output_width, request.output_height) +
                         " leaves no room for a " + Size(request.width, request.height) + " frame");
}

void ScalePicture(std::int64_t scale, RenderRequest& request)
{
    const int width = Sides(scale, request.width), height = Sides(scale, request.height);
    // Checked here, ahead of the format's own limit, so that the message can name the scale that
    // led to the size.
    if (width > LargestSide || height > LargestSide)
        throw UsageError("--scale " + std::to_string(scale) + " makes " + Size(width, height) +
                         ", beyond 32767 a side");
    request.output_width = width;
    request.output_height = height;
    request.picture = {0, 0, width, height};
}

// The encoders' limits, said before any frame is made.
void CheckEncoderTakes(const Format& format, const RenderRequest& request)
{
    const std::string name = Upper(format.name);
    const int width = request.output_width, height = request.output_height;
    const std::string made = Size(width, height);
    if (width > format.largest_side || height > format.largest_side)
        throw UsageError(name + " holds pictures of at most " + std::to_string(format.largest_side) + " a side, not " +
                         made);
    // The 1LL makes the whole product 64-bit. A limit of 0 means there is none.
    const long long pixels = 1LL * width * height;
    if (format.most_pixels && pixels > format.most_pixels) {
        // The square is only an example for the message; the test counts pixels. With a limit of
        // 1000000 it says 1000x1000, yet 2000x500 passes.
        const int side = static_cast<int>(std::sqrt(static_cast<double>(format.most_pixels)));
        throw UsageError(name + " holds pictures of at most " + Size(side, side) +
                         ", or as many pixels in another shape, not " + made);
    }
    const PaddedLimit padded = format.Padded();
    // Here the margin is added to each side before multiplying, so it is taken off the root again
    // for the example: a limit of 1000000 with a margin of 100 gives 900x900.
    if (padded.most && (width + 1LL * padded.margin) * (height + 1LL * padded.margin) > padded.most) {
        const int side = static_cast<int>(std::sqrt(static_cast<double>(padded.most))) - padded.margin;
        throw UsageError(name + " holds pictures of at most " + Size(side, side) +
                         ", or as many pixels in another shape, not " + made);
    }
    // FFV1 keeps no picture of one row or column exact.
    if (width < format.least_side || height < format.least_side)
        throw UsageError(name + " holds pictures of " + Size(format.least_side, format.least_side) +
                         " and larger, not " + made + "; --scale 2 doubles it");
    // Applies when one side is exactly the least allowed, and limits the longer one. A
    // thin_longest of 0 turns the rule off.
    if (format.thin_longest && (width == format.least_side || height == format.least_side) &&
        std::max(width, height) > format.thin_longest)
        throw UsageError(name + " holds pictures " + std::to_string(format.least_side) + " across only up to " +
                         std::to_string(format.thin_longest) + " the other way, not " + made +
                         "; --scale 2 doubles it");
}

// A black column, row or both where the codec takes only even sides.
void PadToEvenSides(const Format& format, RenderRequest& request)
{
    // The remainders become bools, so adding them below adds 1 to an odd side and 0 to an even
    // one: 601x401 becomes 602x402.
    const bool right = request.output_width % 2, below = request.output_height % 2;
    if (!format.even_sides || (!right && !below)) return;
    const std::string was = Size(request.output_width, request.output_height);
    // The picture keeps its place and size, so the added column and row fall outside it on the
    // right and below.
    request.output_width += right;
    request.output_height += below;
    request.note = std::string(format.codec) + " needs even sides, so " + was + " goes out as " +
                   Size(request.output_width, request.output_height) + " with a black " +
                   (right && below ? "column on the right and row below"
                    : right        ? "column on the right"
                                   : "row below");
}

} // namespace

void LayOut(const Sizing& sizing, const Format& format, RenderRequest& request)
{
    if (sizing.scaled && sizing.fitted) throw UsageError("give one of --scale and " + FitOption(sizing) + ", not both");
    // With --fit or --fill this returns early and leaves no note, and the scale goes unused.
    const std::int64_t scale = ScaleOf(sizing, format, request);
    if (sizing.fitted)
        FitPicture(sizing, format.colour_block, request);
    else
        ScalePicture(scale, request);
    CheckEncoderTakes(format, request);
    PadToEvenSides(format, request);
}
