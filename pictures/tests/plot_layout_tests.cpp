#include "pictures/picture.h"
#include "pictures/picture_layout.h"
#include "pictures/plot.h"
#include "pictures/tests/picture_shapes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <string>
#include <vector>

namespace {

using pictures_tests::All;
using pictures_tests::Texts;

using testing::ElementsAre;
using testing::HasSubstr;

pictures::PlotRow Row(std::string name, double min, double lower, double median, double upper,
                      double max) {
    pictures::PlotRow row;
    row.name = std::move(name);
    row.count = 5;
    row.minMs = min;
    row.lowerQuartileMs = lower;
    row.medianMs = median;
    row.upperQuartileMs = upper;
    row.maxMs = max;
    row.sampleMs = {min, lower, median, upper, max};
    return row;
}

pictures::PlotData TwoRows(double slowest) {
    pictures::PlotData data;
    data.title = "Time per call (1 run)";
    data.subtitle = "1000 loops";
    data.valueLabel = "one call";
    data.rows = {Row("cbDACDirect1", 0.1, 0.12, 0.125, 0.13, 0.2),
                 Row("cbGetScanV", 1, 1, 1, 1.1, slowest)};
    return data;
}

// Each row: its name right-aligned before the axis in its own band, its
// box from quartile to quartile and the median's line inside it.
TEST(PlotLayoutTest, PutsEachRowInItsBandWithTheMedianInsideTheBox) {
    const pictures::Picture picture = pictures::PlotPictureOf(TwoRows(3));
    EXPECT_EQ(picture.width, 1000);
    EXPECT_EQ(picture.height, 84 + 2 * 40 + 84);

    std::vector<pictures::Text> names;
    for (const pictures::Text &text : All<pictures::Text>(picture)) {
        if (text.anchor == pictures::TextAnchor::end) {
            names.push_back(text);
        }
    }
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].text, "cbDACDirect1");
    EXPECT_EQ(names[1].text, "cbGetScanV");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const double bandTop = 84 + 40 * static_cast<double>(i);
        EXPECT_GT(names[i].at.y, bandTop + 20) << "the base line below the band's middle";
        EXPECT_LT(names[i].at.y, bandTop + 40);
        EXPECT_LT(names[i].at.x, 150) << "before the axis starts";
    }

    const std::vector<pictures::Box> boxes = All<pictures::Box>(picture);
    ASSERT_EQ(boxes.size(), 2u);
    const std::vector<pictures::Line> lines = All<pictures::Line>(picture);
    for (const pictures::Box &box : boxes) {
        EXPECT_LT(box.topLeft.x, box.bottomRight.x);
        const bool medianInside =
            std::any_of(lines.begin(), lines.end(), [&](const pictures::Line &line) {
                return line.width > 2 && line.from.x == line.to.x && line.from.x >= box.topLeft.x &&
                       line.from.x <= box.bottomRight.x && line.from.y == box.topLeft.y;
            });
        EXPECT_TRUE(medianInside);
    }
}

// A spread of more than 20 times puts the axis on a logarithmic scale with
// ticks at 1, 2 and 5 times a power of ten; a narrow one stays linear.
TEST(PlotLayoutTest, ChoosesTheAxisByTheSpread) {
    const std::vector<std::string> wide = Texts(pictures::PlotPictureOf(TwoRows(3)));
    EXPECT_THAT(wide, testing::Contains("milliseconds (logarithmic)"));
    EXPECT_THAT(wide, testing::IsSupersetOf({"0.1", "0.2", "0.5", "1", "2"}));

    pictures::PlotData narrow = TwoRows(1.5);
    narrow.rows[0] = Row("cbDACDirect1", 0.5, 0.6, 0.7, 0.8, 0.9);
    const std::vector<std::string> linear = Texts(pictures::PlotPictureOf(narrow));
    EXPECT_THAT(linear, testing::Contains("milliseconds"));
    EXPECT_THAT(linear, testing::IsSupersetOf({"0.6", "0.8", "1", "1.2", "1.4"}));
}

// A logarithmic scale labels each 1, 2 and 5 where there is room, else
// the powers of ten, or every so many of them; a linear one about as many
// ticks as asked for.
TEST(ScaleTest, TicksAsManyAsThereIsRoomFor) {
    using pictures::Scale;
    // As the picture shows them: the platforms' powers of ten differ in
    // their last bits.
    const auto shown = [](const Scale &scale, std::size_t most, double spacing) {
        std::vector<std::string> texts;
        for (const double tick : scale.Ticks(most, spacing)) {
            texts.push_back(pictures::TickText(tick));
        }
        return texts;
    };
    EXPECT_THAT(shown(Scale::BySpread(0.1, 10, 0, 810), 8, 20),
                ElementsAre("0.1", "0.2", "0.5", "1", "2", "5", "10"));
    EXPECT_THAT(shown(Scale::BySpread(1e-4, 100, 80, 0), 4, 12),
                ElementsAre("0.0001", "0.001", "0.01", "0.1", "1", "10", "100"));
    EXPECT_THAT(shown(Scale::BySpread(1e-6, 1e3, 80, 0), 4, 12),
                ElementsAre("1e-06", "0.0001", "0.01", "1", "100"));
    EXPECT_THAT(shown(Scale::BySpread(0.9, 1.1, 80, 0), 4, 12), ElementsAre("0.9", "1", "1.1"));
    const Scale upwards = Scale::Linear(0, 1, 80, 0);
    EXPECT_EQ(upwards.At(0), 80);
    EXPECT_EQ(upwards.At(-5), 80) << "beyond its end: at it";
    EXPECT_LT(upwards.At(1), 10);
}

// Values a few units in the last place apart are one value, drawn with
// room around it; whatever the values, the ticks are few and come to an end.
TEST(ScaleTest, TicksAreFewForAnyRange) {
    using pictures::Scale;
    const auto ulpsAbove = [](double value, int units) {
        for (int i = 0; i < units; ++i) {
            value = std::nextafter(value, 2 * value + 1);
        }
        return value;
    };
    struct Case {
        const char *what;
        double low, high;
    };
    const Case cases[] = {
        {"one value", 0.125, 0.125},
        {"three units in the last place apart", 1e6, ulpsAbove(1e6, 3)},
        {"a few units apart near 1", 1.0, ulpsAbove(1.0, 5)},
        {"tiny and nearly equal", 1e-300, ulpsAbove(1e-300, 2)},
        {"subnormal", 5e-324, 1e-323},
        {"the widest", 0, 1.7e308},
        {"the largest, nearly equal", 1.7e308, ulpsAbove(1.7e308, 1)},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        for (const Scale &scale : {Scale::Linear(each.low, each.high, 0, 800),
                                   Scale::BySpread(each.low, each.high, 800, 0)}) {
            const std::vector<double> ticks = scale.Ticks(8, 20);
            EXPECT_LE(ticks.size(), 40u);
            EXPECT_TRUE(std::all_of(ticks.begin(), ticks.end(),
                                    [](double tick) { return std::isfinite(tick); }));
            EXPECT_TRUE(std::isfinite(scale.At(each.low)) && std::isfinite(scale.At(each.high)));
        }
    }
    EXPECT_THAT(Scale::Linear(1e6, ulpsAbove(1e6, 3), 0, 800).Ticks(8, 20),
                testing::Not(testing::IsEmpty()))
        << "a flat range is labelled";
}

TEST(DecimalTextTest, FourSignificantDigitsWithoutAnExponent) {
    const std::pair<double, const char *> cases[] = {
        {0.00007, "0.00007"}, {2.198, "2.198"}, {1250, "1250"},  {12345.6, "12346"},
        {0.1, "0.1"},         {0, "0"},         {9.99996, "10"}, {0.000123456, "0.0001235"},
    };
    for (const auto &[value, text] : cases) {
        EXPECT_EQ(pictures::DecimalText(value), text) << value;
    }
}

// Text from the environment reaches the painters as valid UTF-8 with the
// controls escaped, shortened in the middle when it would overflow.
TEST(PlotLayoutTest, ShowsOutsideTextSafelyAndShortensWhatIsTooLong) {
    pictures::PlotData data = TwoRows(3);
    data.subtitle = std::string("host\x1b[2J \xff\xfe end \xEF\xBF\xBF");
    data.rows[0].name = std::string(100, 'x') + "END";
    const pictures::Picture picture = pictures::PlotPictureOf(data);
    const std::vector<std::string> texts = Texts(picture);
    EXPECT_THAT(texts, testing::Contains("host\\x1b[2J \xEF\xBF\xBD\xEF\xBF\xBD end \xEF\xBF\xBD"));
    EXPECT_EQ(picture.description, "host\\x1b[2J \xEF\xBF\xBD\xEF\xBF\xBD end \xEF\xBF\xBD");

    const auto longName = std::find_if(texts.begin(), texts.end(), [](const std::string &text) {
        return text.starts_with("xxx");
    });
    ASSERT_NE(longName, texts.end());
    EXPECT_THAT(*longName, HasSubstr("\xE2\x80\xA6"));
    EXPECT_TRUE(longName->ends_with("END"));
    EXPECT_LT(longName->size(), 30u);
}

// The SVG's numbers are the same whatever the program's locale (a German
// one writes a comma in printf's numbers), and its text is escaped.
TEST(SvgTest, WritesNumbersWithAFullStopAndEscapesText) {
    pictures::Picture picture;
    picture.width = 10.5;
    picture.height = 20;
    picture.title = "a<b&c";
    picture.shapes.emplace_back(pictures::Line{{0.127, 1.0 / 3}, {2, 2}, {1, 2, 3, 128}, 1.25});
    picture.shapes.emplace_back(
        pictures::Text{{1, 2}, pictures::TextAnchor::middle, 11, true, {}, "x\"<y>&z"});
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const std::string svg = pictures::SvgOf(picture);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_THAT(svg, HasSubstr("width=\"10.5\" height=\"20\" viewBox=\"0 0 10.5 20\""));
    EXPECT_THAT(svg, HasSubstr("<title>a&lt;b&amp;c</title>"));
    EXPECT_THAT(svg, HasSubstr("<line x1=\"0.13\" y1=\"0.33\" x2=\"2\" y2=\"2\" stroke=\"#010203\" "
                               "stroke-opacity=\"0.5\" stroke-width=\"1.25\"/>"));
    EXPECT_THAT(svg, HasSubstr("font-weight=\"bold\" text-anchor=\"middle\" fill=\"#000000\">"
                               "x&quot;&lt;y&gt;&amp;z</text>"));
}

// Whatever a text holds, the file stays well-formed XML: what XML cannot
// hold in any form becomes U+FFFD, tab and the line ends references.
// Found by fuzzing: a NUL or an escape character went into the file as it
// was, and no XML reader would open it.
TEST(SvgTest, WritesWhatXmlCannotHoldAsTheReplacementCharacter) {
    struct Case {
        const char *what;
        std::string text;
        std::string written;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"a NUL", std::string("a\0b", 3), "a" + replacement + "b"},
        {"an escape sequence", "\x1b[2J", replacement + "[2J"},
        {"tab and line ends", "a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", replacement + replacement},
        {"bytes that are no UTF-8", "\xFF\xC0\x80", replacement + replacement + replacement},
        {"a surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
        {"a sequence cut short", "x\xE2\x82", "x" + replacement + replacement},
        {"what it holds, kept", "\xC3\xA9 \xC2\x85 \xF0\x9F\x93\x88 \xEF\xBF\xBD",
         "\xC3\xA9 \xC2\x85 \xF0\x9F\x93\x88 \xEF\xBF\xBD"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        pictures::Picture picture;
        picture.title = each.text;
        picture.shapes.emplace_back(
            pictures::Text{{1, 2}, pictures::TextAnchor::start, 11, false, {}, each.text});
        const std::string svg = pictures::SvgOf(picture);
        EXPECT_THAT(svg, HasSubstr("<title>" + each.written + "</title>"));
        EXPECT_THAT(svg, HasSubstr(">" + each.written + "</text>"));
    }
}

} // namespace
