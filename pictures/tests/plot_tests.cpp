/*
 * Checks the plot of test times from the figures to the finished pictures. The fixtures build runs
 * and a context by hand, test_support::ResultsOf turns the runs into what PlotDataOf takes, and
 * the rows that come back are checked directly or drawn as SVG or PNG. The drawn pictures are read
 * back with Qt's SVG, XML and image readers, so the tests look at content and size instead of
 * comparing stored bytes.
 */
#include "pictures/plot.h"
#include "pictures/png_module.h"
#include "test_support/results_of.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using speedtest::TSpeedTestId;
using testing::ElementsAre;
using testing::HasSubstr;

// Two tests in one run: 1000 calls of 0.125 ms, and 999 of 1 ms with one
// of 3 ms.
std::vector<speedtest::RunResult> OneRun() {
    // The second average follows from the calls described: (999 * 1 + 3) / 1000 = 1.002 ms. No
    // single call times are filled in, which leaves PlotDataOf only the averages.
    return {{speedtest::RunEnd::completed,
             {{TSpeedTestId::cbDACDirect1, 1000, 0.125L, 0, {}, {}, 0.1},
              {TSpeedTestId::cbGetScanV, 1000, 1.002L, 0, {}, {}, 0.1}}}};
}

speedtest::PassTimes Times(std::vector<double> passMs) {
    speedtest::PassTimes times;
    times.Add(passMs);
    return times;
}

std::vector<double> Repeated(double value, std::size_t count) {
    return std::vector<double>(count, value);
}

// The same with each call timed.
std::vector<speedtest::RunResult> OneRunPerCall() {
    std::vector<speedtest::RunResult> runs = OneRun();
    // The indexes follow the order of the tests in OneRun, and each list holds as many times as
    // the 1000 calls stated there.
    runs[0].tests[0].passMs = Repeated(0.125, 1000);
    runs[0].tests[1].passMs = Repeated(1.0, 999);
    runs[0].tests[1].passMs.push_back(3.0);
    return runs;
}

exports::RunContext Context() {
    exports::RunContext context;
    // The loop count, the library's file name without its directory, and the simulator's settings
    // all come back in the subtitle that PlotDataTest checks.
    context.settings.LoopCount = 1000;
    context.deviceLibrary = "/opt/lib/libkorvan.so.1";
    context.simulatorSettings = {{{"KORVAN_SIM_LATENCY", "usb-full-speed"}}};
    context.hostName = "lab-7";
    context.date = "2026-12-15T10:04:05+01:00";
    return context;
}

TEST(PlotFormatTest, FollowsTheExtension) {
    EXPECT_EQ(pictures::PlotFormatOf("a/b.svg"), pictures::PlotFormat::svg);
    EXPECT_EQ(pictures::PlotFormatOf("B.PNG"), pictures::PlotFormat::png);
    EXPECT_EQ(pictures::PlotFormatOf("plot.pdf"), std::nullopt);
    // Without a dot, "svg" is a bare file name and has no extension to go by.
    EXPECT_EQ(pictures::PlotFormatOf("svg"), std::nullopt);
}

TEST(PlotRowTest, SumsUpTheTimesByRank) {
    // Sorted, these are 1 1 2 2 2 2 2 4 9 9. The quartiles are values at a rank rounded up: 10 / 4
    // = 2.5 gives rank 3, and 7.5 gives rank 8.
    const pictures::PlotRow row = pictures::PlotRowOf("t", Times({9, 2, 1, 2, 2, 4, 2, 9, 1, 2}));
    EXPECT_EQ(row.count, 10u);
    EXPECT_EQ(row.minMs, 1.0);
    EXPECT_EQ(row.lowerQuartileMs, 2.0); // rank 3
    EXPECT_EQ(row.medianMs, 2.0);        // ranks 5 and 6
    EXPECT_EQ(row.upperQuartileMs, 4.0); // rank 8
    EXPECT_EQ(row.maxMs, 9.0);
    // Ten times fit into the sample whole, so it is the sorted list with its duplicates kept.
    EXPECT_THAT(row.sampleMs, ElementsAre(1, 1, 2, 2, 2, 2, 2, 4, 9, 9));

    // With an even count the median is the mean of the two middle values, here (1 + 3) / 2, a time
    // that no call took.
    const pictures::PlotRow even = pictures::PlotRowOf("t", Times({1, 3}));
    EXPECT_EQ(even.medianMs, 2.0);

    // One slow call among 100001 is easily lost when the times are thinned to kPlotSampleSize, so
    // both ends of the sorted list must survive the thinning.
    std::vector<double> manyTimes = Repeated(1.0, 100000);
    manyTimes.push_back(5.0);
    const pictures::PlotRow many = pictures::PlotRowOf("t", Times(manyTimes));
    EXPECT_EQ(many.sampleMs.size(), pictures::kPlotSampleSize);
    EXPECT_EQ(many.sampleMs.front(), 1.0);
    EXPECT_EQ(many.sampleMs.back(), 5.0) << "the slowest value is in the sample";
}

TEST(PlotDataTest, TakesPooledPerCallTimesOrElseEachRunsAverage) {
    auto runs = OneRun();
    runs.push_back(runs.front());
    // The passes of the first run alone, pooled.
    auto timedRuns = OneRunPerCall();
    // The second run has averages only. Its average must not be mixed in with the call times of
    // the first.
    timedRuns.push_back(OneRun().front());
    const pictures::PlotData perCall =
        pictures::PlotDataOf(Context(), test_support::ResultsOf(timedRuns));
    ASSERT_EQ(perCall.rows.size(), 2u);
    EXPECT_EQ(perCall.rows[0].name, "cbDACDirect1");
    // 1000 and not 1001: only the run with call times counts here, while the title still gives
    // both runs.
    EXPECT_EQ(perCall.rows[1].count, 1000u);
    EXPECT_EQ(perCall.rows[1].maxMs, 3.0);
    EXPECT_EQ(perCall.title, "Time per call (2 runs)");
    EXPECT_THAT(perCall.subtitle, HasSubstr("1000 loops, libkorvan.so.1 (simulator, "
                                            "KORVAN_SIM_LATENCY=usb-full-speed)"));

    const pictures::PlotData averages =
        pictures::PlotDataOf(Context(), test_support::ResultsOf(runs));
    EXPECT_EQ(averages.rows[1].count, 2u);
    // The average is a long double and the row holds doubles, so the expected value is rounded the
    // same way. Both runs have the same average, so their median is exactly that value.
    EXPECT_EQ(averages.rows[1].medianMs, static_cast<double>(1.002L));
    EXPECT_EQ(averages.title, "Average time per call, per run (2 runs)");
}

TEST(PlotTest, DrawsAWellFormedSvgWithEveryTestNamed) {
    const std::string svg = pictures::RenderPlot(
        pictures::PlotDataOf(Context(), test_support::ResultsOf(OneRunPerCall())),
        pictures::PlotFormat::svg);
    QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    EXPECT_TRUE(renderer.isValid());
    // The height is 84 + 80 + 84 = 248 units, 40 of them for each of the two tests.
    EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 1000, 84 + 2 * 40 + 84));
    EXPECT_THAT(svg, HasSubstr("<title>Time per call (1 run)</title>"));
    // The end of the opening tag and the closing tag are part of the search, so the name must be
    // the element's whole text, not shortened or joined to something else.
    EXPECT_THAT(svg, HasSubstr(">cbDACDirect1</text>"));
    EXPECT_THAT(svg, HasSubstr(">cbGetScanV</text>"));
    EXPECT_THAT(svg, HasSubstr(">milliseconds (logarithmic)</text>"))
        << "3 ms against 0.125 ms: a logarithmic axis";
}

// The simulator's settings, the host name and the device library's file
// name come from the environment and go into the SVG's description and
// its subtitle: XML's own characters, and controls that XML cannot hold
// even escaped, must leave a document that parses and says what they were.
TEST(PlotTest, WritesAParsableSvgWhateverTheSettingsHold) {
    exports::RunContext context = Context();
    context.simulatorSettings = {{{"KORVAN_SIM_LATENCY", "a&b<c>\"d'"},
                                  {"KORVAN_SIM_TRACE", std::string("x\x01y\x1bz\x7f")}}};
    // "]]>" may not stand unescaped in XML text, and "&amp;" must come back as these five
    // characters, which shows that text already looking escaped is escaped again.
    context.hostName = "lab]]>&amp;\xEF\xBF\xBF"; // U+FFFF
    const std::string svg =
        pictures::RenderPlot(pictures::PlotDataOf(context, test_support::ResultsOf(OneRun())),
                             pictures::PlotFormat::svg);

    QXmlStreamReader reader(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    QString description;
    QStringList texts;
    // atEnd() also turns true after a parse error, so the loop ends on a broken document, and
    // hasError() has to be asked before the texts are compared.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            if (reader.name() == QStringLiteral("desc")) {
                description = reader.readElementText();
            } else if (reader.name() == QStringLiteral("text")) {
                // By default readElementText reports an error at a child element; here the text of
                // any children is joined in.
                texts.append(reader.readElementText(QXmlStreamReader::IncludeChildElements));
            }
        }
    }
    ASSERT_FALSE(reader.hasError())
        << reader.errorString().toStdString() << " at line " << reader.lineNumber() << "\n"
        << svg;
    // The reader has undone XML's escaping, so the first setting must match character for
    // character, while each control character must have become visible text such as \x01, four
    // characters long.
    EXPECT_THAT(description.toStdString(),
                HasSubstr("KORVAN_SIM_LATENCY=a&b<c>\"d', KORVAN_SIM_TRACE=x\\x01y\\x1bz\\x7f"));
    EXPECT_THAT(description.toStdString(), HasSubstr("lab]]>&amp;"));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString &text) {
        return text.contains(QStringLiteral("KORVAN_SIM_LATENCY=a&b<c>"));
    })) << "the subtitle drawn with the same text";
    EXPECT_TRUE(QSvgRenderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size()))).isValid());
}

TEST(PlotTest, DrawsAPngWithMoreThanABackground) {
    // Calls Qt's painter directly instead of going through RenderPlot.
    const std::string png = pictures::QtPngOf(pictures::PlotPictureOf(
        pictures::PlotDataOf(Context(), test_support::ResultsOf(OneRunPerCall()))));
    QImage image;
    ASSERT_TRUE(
        image.loadFromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG"));
    // Two pixels a unit: 1000 by 248 units become 2000 by 496 pixels.
    EXPECT_EQ(image.size(), QSize(2000, 2 * (84 + 2 * 40 + 84)));
    std::set<QRgb> colours;
    // Every third pixel each way, a ninth of the image, is enough to tell a drawing from a blank
    // image, which would give one colour.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 10u);
}

// OneRun gives one average per test, so each row's smallest, median and largest value are the
// same. The two averages are about 8 times apart (1.002 / 0.125), which stays linear, where the
// call times above, 24 times apart, do not.
TEST(PlotTest, DrawsTestsWithASingleValueEachOnALinearAxis) {
    const std::string svg =
        pictures::RenderPlot(pictures::PlotDataOf(Context(), test_support::ResultsOf(OneRun())),
                             pictures::PlotFormat::svg);
    EXPECT_TRUE(QSvgRenderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size()))).isValid());
    EXPECT_THAT(svg, HasSubstr(">milliseconds</text>"));
}

} // namespace
