#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Whether two pictures drawn by different painters (Qt on Linux, GDI+ on
// Windows) show the same layout. Their pixels never agree exactly (fonts
// are hinted and anti-aliased a little differently), so the pictures are
// compared as the mean luminance of small blocks: a shape drawn elsewhere
// changes its blocks by far more than a glyph drawn a little differently.
// Decoding a PNG is each platform's own; the arithmetic is here, once.
namespace test_support {

// One luminance (0 black to 255 white) per pixel, row by row.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<double> luminance;
};

// A pixel's luminance over a white ground (Rec. 601 weights).
inline double LuminanceOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          std::uint8_t alpha = 255) {
    const double opaque = 0.299 * red + 0.587 * green + 0.114 * blue;
    return (opaque * alpha + 255.0 * (255 - alpha)) / 255.0;
}

// What is required of two pictures of the same layout.
struct SameLayoutLimits {
    int blockSize = 16;               // pixels a side
    double tolerance = 0;             // the largest difference of a block's mean luminance
    double allowedDifferingShare = 0; // of the blocks, those that may exceed it
};

// Blocks of 16 x 16 pixels (8 x 8 units of a PNG at two pixels a unit).
// Measured on the fixture of pictures/tests (2000 x 656 pixels, 5125 blocks),
// Qt on Linux against GDI+ under Wine, both with DejaVu Sans: 11 blocks
// (0.21%) differ by more than 24, from glyphs placed a pixel apart, the
// most on long lines of text; with a row moved down by 10 units 97 blocks
// (1.9%) do, by 5 units 45 (0.9%). Smaller blocks see the glyphs more than
// the shapes (8 x 8 pixels: 1.2% against 3.3%).
inline constexpr SameLayoutLimits kSameLayoutLimits{16, 24, 0.006};

struct BlockComparison {
    std::size_t blocks = 0;
    std::size_t differing = 0;    // blocks beyond the tolerance
    double largestDifference = 0; // of a block's mean luminance
    double meanDifference = 0;    // over all blocks

    double DifferingShare() const {
        return blocks == 0 ? 0 : static_cast<double>(differing) / static_cast<double>(blocks);
    }
};

namespace detail {

// The mean luminance of the block at (left, top), cut at the image's edge.
inline double BlockMean(const GreyImage &image, int left, int top, int size) {
    const int right = std::min(left + size, image.width);
    const int bottom = std::min(top + size, image.height);
    double sum = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            sum +=
                image
                    .luminance[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                               static_cast<std::size_t>(x)];
        }
    }
    return sum / ((right - left) * (bottom - top));
}

} // namespace detail

// Needs two images of the same size.
inline BlockComparison CompareBlocks(const GreyImage &first, const GreyImage &second, int blockSize,
                                     double tolerance) {
    BlockComparison comparison;
    double total = 0;
    for (int top = 0; top < first.height; top += blockSize) {
        for (int left = 0; left < first.width; left += blockSize) {
            const double difference = std::abs(detail::BlockMean(first, left, top, blockSize) -
                                               detail::BlockMean(second, left, top, blockSize));
            ++comparison.blocks;
            total += difference;
            comparison.largestDifference = std::max(comparison.largestDifference, difference);
            if (difference > tolerance) {
                ++comparison.differing;
            }
        }
    }
    comparison.meanDifference =
        comparison.blocks == 0 ? 0 : total / static_cast<double>(comparison.blocks);
    return comparison;
}

// Empty when the pictures show the same layout within the limits, else
// why not; `measured` gets the figures either way.
inline std::string SameLayoutProblem(const GreyImage &reference, const GreyImage &picture,
                                     const SameLayoutLimits &limits, std::string &measured) {
    measured.clear();
    if (reference.width != picture.width || reference.height != picture.height) {
        return "the picture is " + std::to_string(picture.width) + " x " +
               std::to_string(picture.height) + " pixels, the reference " +
               std::to_string(reference.width) + " x " + std::to_string(reference.height);
    }
    const BlockComparison comparison =
        CompareBlocks(reference, picture, limits.blockSize, limits.tolerance);
    char text[256];
    std::snprintf(text, sizeof text,
                  "%zu of %zu blocks of %d x %d pixels (%.3f%%) differ in mean luminance by more "
                  "than %g; the largest difference is %.1f, the mean %.3f",
                  comparison.differing, comparison.blocks, limits.blockSize, limits.blockSize,
                  100 * comparison.DifferingShare(), limits.tolerance, comparison.largestDifference,
                  comparison.meanDifference);
    measured = text;
    if (comparison.DifferingShare() > limits.allowedDifferingShare) {
        return "the pictures differ: " + measured;
    }
    return {};
}

} // namespace test_support
