// The rules that place the window and its controls, in pixels, for every
// toolkit.
#include "ui/Layout.h"
#include "ui/tests/PrintLayout.h"

#include <gtest/gtest.h>

namespace ui {

namespace {

constexpr Extent kDesignClient{740, 871};
constexpr Anchoring kFixed{akLeft | akTop, false};
constexpr Anchoring kWidening{akLeft | akTop | akRight, false};
constexpr Anchoring kMemo{akLeft | akTop | akRight, true};

TEST(Scaled, RoundsToTheNearestPixel) {
    EXPECT_EQ(Scaled(723, 96), 723);
    EXPECT_EQ(Scaled(723, 144), 1085); // 1084.5
    EXPECT_EQ(Scaled(25, 120), 31);    // 31.25
    EXPECT_EQ(Scaled(-9, 144), -14);   // -13.5
    EXPECT_EQ(Scaled(Bounds{184, 40, 129, 25}, 192), (Bounds{368, 80, 258, 50}));
}

TEST(PlacedBounds, FollowsTheAnchorsAndTheScale) {
    struct Case {
        const char *what;
        Bounds design;
        Anchoring anchoring;
        Extent client;
        int dpi;
        Bounds expected;
    };
    const Case cases[] = {
        {"as designed", {8, 8, 723, 25}, kWidening, kDesignClient, 96, {8, 8, 723, 25}},
        {"wider: widens", {8, 8, 723, 25}, kWidening, {940, 871}, 96, {8, 8, 923, 25}},
        {"narrower: narrows", {8, 8, 723, 25}, kWidening, {600, 500}, 96, {8, 8, 583, 25}},
        {"far too narrow: nothing", {8, 8, 723, 25}, kWidening, {10, 871}, 96, {8, 8, 0, 25}},
        {"left and top: stays", {184, 40, 129, 25}, kFixed, {940, 1000}, 96, {184, 40, 129, 25}},
        {"right only: moves",
         {184, 40, 129, 25},
         {akTop | akRight, false},
         {940, 871},
         96,
         {384, 40, 129, 25}},
        {"bottom too: grows",
         {184, 72, 547, 790},
         {akLeft | akTop | akBottom, false},
         {740, 900},
         96,
         {184, 72, 547, 819}},
        {"at 144 dpi", {184, 40, 129, 25}, kFixed, {1110, 1307}, 144, {276, 60, 194, 38}},
        {"wider at 144 dpi", {8, 8, 723, 25}, kWidening, {1210, 1307}, 144, {12, 12, 1185, 38}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PlacedBounds(c.design, c.anchoring, kDesignClient, c.client, c.dpi), c.expected)
            << c.what;
    }
}

// The results box never grows in height, but on a client area too short
// for it, it ends where it would: 9 pixels above the bottom.
TEST(PlacedBounds, TheMemoKeepsItsBottomMarginOnAShortClientArea) {
    const Bounds memo{184, 72, 547, 790};
    EXPECT_EQ(PlacedBounds(memo, kMemo, kDesignClient, {740, 1000}, 96),
              (Bounds{184, 72, 547, 790}));
    EXPECT_EQ(PlacedBounds(memo, kMemo, kDesignClient, {740, 871}, 96),
              (Bounds{184, 72, 547, 790}));
    EXPECT_EQ(PlacedBounds(memo, kMemo, kDesignClient, {740, 700}, 96),
              (Bounds{184, 72, 547, 619}));
    EXPECT_EQ(PlacedBounds(memo, kMemo, kDesignClient, {740, 50}, 96), (Bounds{184, 72, 547, 0}));
    EXPECT_EQ(PlacedBounds(memo, kMemo, kDesignClient, {1110, 1000}, 144),
              (Bounds{276, 108, 821, 878})); // 1000 - 14 (the margin at 144 dpi) - 108
}

TEST(FirstPlacement, CentresOnTheWorkAreaAndFitsInIt) {
    const Bounds wide{0, 0, 1920, 1040};
    EXPECT_EQ(FirstPlacement({756, 910}, wide), (Bounds{582, 65, 756, 910}));
    const Bounds offset{-1280, 40, 1280, 984}; // a monitor left of the primary, below a bar
    EXPECT_EQ(FirstPlacement({756, 910}, offset), (Bounds{-1018, 77, 756, 910}));
    // Shorter than the window: as tall as the work area, its top at the top.
    const Bounds small{0, 0, 1024, 768};
    EXPECT_EQ(FirstPlacement({756, 910}, small), (Bounds{134, 0, 756, 768}));
    const Bounds tiny{0, 0, 640, 480};
    EXPECT_EQ(FirstPlacement({756, 910}, tiny), (Bounds{0, 0, 640, 480}));
}

// A memo keeps its bottom margin; every other kind keeps only its anchors.
TEST(AnchoringOf, OnlyTheMemoKeepsItsBottomMargin) {
    for (const ControlKind kind :
         {ControlKind::pushButton, ControlKind::checkBox, ControlKind::radioGroup,
          ControlKind::edit, ControlKind::label}) {
        const ControlDef control{kind,  "c", 8, 8, 723, 25, "", akLeft | akTop | akRight,
                                 false, {},  -1};
        EXPECT_EQ(AnchoringOf(control).anchors, akLeft | akTop | akRight);
        EXPECT_FALSE(AnchoringOf(control).keepsBottomMargin) << static_cast<int>(kind);
    }
    const ControlDef memo{ControlKind::memo,        "m",   184, 72, 547, 790, "",
                          akLeft | akTop | akRight, false, {},  -1};
    EXPECT_TRUE(AnchoringOf(memo).keepsBottomMargin);
    // The table's row as it stands: a short client area shortens the memo.
    EXPECT_EQ(PlacedBounds(memo, kDesignClient, {740, 700}, 96), (Bounds{184, 72, 547, 619}));
}

// The rows share the room; what is left over is split above and below.
TEST(EqualRow, SplitsTheRoomInRowsOfEqualHeight) {
    struct Case {
        Bounds room;
        int count;
        int index;
        Bounds expected;
    };
    const Case cases[] = {
        {{16, 54, 159, 47}, 2, 0, {16, 54, 159, 23}}, // one pixel left: below
        {{16, 54, 159, 47}, 2, 1, {16, 77, 159, 23}},
        {{16, 54, 159, 47}, 3, 0, {16, 55, 159, 15}}, // two left: one above
        {{16, 54, 159, 47}, 3, 2, {16, 85, 159, 15}},
        {{0, 0, 10, 46}, 1, 0, {0, 0, 10, 46}},
        {{0, 0, 10, 2}, 4, 3, {0, 1, 10, 0}}, // less room than rows: empty rows
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EqualRow(c.room, c.count, c.index), c.expected)
            << c.count << " rows, row " << c.index;
    }
}

} // namespace

} // namespace ui
