// The picture of each test's times (--plot). Whatever the times (any
// count, equal ones, the smallest and the largest a double holds), the
// picture has a bounded number of shapes, each inside it.
//
// Input: the title, the subtitle and the value's label (each a length
// byte and its bytes), then rows to the end: a name, a count of values,
// and per value eight bytes (see InputReader::Time) and a byte of how many
// times more it comes.
#include "fuzz/fuzz_input.h"
#include "fuzz/picture_checks.h"
#include "pictures/plot.h"

namespace {

constexpr std::size_t kMostRows = 20;
// Values added over all rows, at most: an input runs in milliseconds.
constexpr std::size_t kMostValues = 100000;

std::string TimesText(const pictures::PlotRow &row) {
    char text[160];
    std::snprintf(text, sizeof text, "%llu values, min %.17g, median %.17g, max %.17g",
                  static_cast<unsigned long long>(row.count), row.minMs, row.medianMs, row.maxMs);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::InputReader input(data, size);
    pictures::PlotData plot;
    plot.title = input.Text();
    plot.subtitle = input.Text();
    plot.valueLabel = input.Text();
    std::size_t added = 0;
    std::string detail;
    while (!input.Empty() && plot.rows.size() < kMostRows) {
        std::string name = input.Text();
        speedtest::PassTimes times;
        const std::size_t values = 1 + input.Byte() % 64U;
        for (std::size_t i = 0; i < values; ++i) {
            const double ms = input.Time();
            const std::size_t copies = 1 + input.Byte();
            for (std::size_t copy = 0; copy < copies && added < kMostValues; ++copy, ++added) {
                times.Add(ms);
            }
            if (times.Count() == 0) {
                times.Add(ms); // a row has a value
            }
        }
        plot.rows.push_back(pictures::PlotRowOf(std::move(name), times));
        detail +=
            "row " + std::to_string(plot.rows.size()) + ": " + TimesText(plot.rows.back()) + "\n";
    }

    const pictures::Picture picture = pictures::PlotPictureOf(plot);
    // The heading, the axis and its ticks, the notes under it; per row
    // its name, whiskers, box, median and the dots of its sample.
    const std::size_t perRow = 7 + pictures::kPlotSampleSize;
    fuzz::RequireDrawable(picture, 4 + 3 * fuzz::kMostTicks + 1 + plot.rows.size() * perRow,
                          detail);
    return 0;
}
