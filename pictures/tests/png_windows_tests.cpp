// The GDI+ painter: where it puts shapes and text in the PNG, and how it
// fails.
#include "pictures/picture.h"
#include "pictures/tests/gdiplus_png.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// GCC 12 warns, wrongly, that the shapes' variants moved while their
// vector grows may be read uninitialised (as in pictures/plot_layout.cpp).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

using pictures_test::GdiplusSession;
using testing::HasSubstr;
using testing::ThrowsMessage;

constexpr pictures::Colour kBlack{0, 0, 0};

test_support::GreyImage Drawn(const pictures::Picture &picture) {
    const std::string png = pictures::PngOf(picture);
    const GdiplusSession session;
    return pictures_test::GreyImageOfPng(png);
}

double At(const test_support::GreyImage &image, int x, int y) {
    return image.luminance[static_cast<std::size_t>(y * image.width + x)];
}

// The first and last rows, and columns, holding a dark pixel.
struct Ink {
    int top = -1, bottom = -1, left = -1, right = -1;
};

Ink InkOf(const test_support::GreyImage &image) {
    Ink ink;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (At(image, x, y) < 128) {
                ink.top = ink.top < 0 ? y : ink.top;
                ink.bottom = y;
                ink.left = ink.left < 0 || x < ink.left ? x : ink.left;
                ink.right = x > ink.right ? x : ink.right;
            }
        }
    }
    return ink;
}

TEST(PngWindowsTest, DrawsShapesAtTwoPixelsAUnit) {
    pictures::Picture picture;
    picture.width = 60;
    picture.height = 40;
    picture.shapes.push_back(pictures::Box{{10, 5}, {20, 15}, kBlack, {}, 0});
    picture.shapes.push_back(pictures::Dot{{40, 30}, 4, kBlack});
    const test_support::GreyImage image = Drawn(picture);
    ASSERT_EQ(image.width, 60 * pictures::kPngScale);
    ASSERT_EQ(image.height, 40 * pictures::kPngScale);
    EXPECT_LT(At(image, 30, 20), 10);  // inside the box
    EXPECT_GT(At(image, 18, 20), 245); // left of it
    EXPECT_GT(At(image, 30, 32), 245); // under it
    EXPECT_LT(At(image, 80, 60), 10);  // the dot's centre
    EXPECT_GT(At(image, 80, 50), 245); // above the dot
    EXPECT_GT(At(image, 5, 75), 245);  // the white background
}

// A capital sits on the base line (at.y), and the anchor says where at.x
// is: its start, middle or end.
TEST(PngWindowsTest, PutsTextOnItsBaseLineAsAnchored) {
    struct Case {
        pictures::TextAnchor anchor;
        int expectedLeft, expectedRight; // pixels, give or take the glyph's side bearings
    };
    for (const Case &anchoring :
         {Case{pictures::TextAnchor::start, 100, -1}, Case{pictures::TextAnchor::middle, -1, -1},
          Case{pictures::TextAnchor::end, -1, 100}}) {
        pictures::Picture picture;
        picture.width = 100;
        picture.height = 50;
        picture.shapes.push_back(
            pictures::Text{{50, 30}, anchoring.anchor, 20, false, kBlack, "HHH"});
        const Ink ink = InkOf(Drawn(picture));
        SCOPED_TRACE(static_cast<int>(anchoring.anchor));
        EXPECT_NEAR(ink.bottom, 59, 1);           // the base line at 60 pixels
        EXPECT_NEAR(ink.bottom - ink.top, 29, 3); // a capital is 0.73 em high
        if (anchoring.expectedLeft >= 0) {
            EXPECT_NEAR(ink.left, anchoring.expectedLeft, 6);
        }
        if (anchoring.expectedRight >= 0) {
            EXPECT_NEAR(ink.right, anchoring.expectedRight, 6);
        }
        if (anchoring.anchor == pictures::TextAnchor::middle) {
            EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3);
        }
    }
}

TEST(PngWindowsTest, SaysWhyAPictureCannotBeDrawn) {
    pictures::Picture empty;
    EXPECT_THAT([&] { pictures::PngOf(empty); },
                ThrowsMessage<std::runtime_error>(HasSubstr("cannot be drawn as a PNG")));
}

// GDI+ is started and shut down around each picture: a second picture
// draws as the first.
TEST(PngWindowsTest, DrawsOnePictureAfterAnother) {
    pictures::Picture picture;
    picture.width = 30;
    picture.height = 20;
    picture.shapes.push_back(pictures::Text{
        {2, 15}, pictures::TextAnchor::start, 12, true, kBlack, "\xC2\xB5s \xE2\x80\xA6"});
    EXPECT_EQ(pictures::PngOf(picture), pictures::PngOf(picture));
}

} // namespace
