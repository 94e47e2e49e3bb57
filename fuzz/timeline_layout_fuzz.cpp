// The picture of every call against time (--plot-timeline). Whatever the
// calls (any count of runs and tests, equal times, the smallest and the
// largest a double holds, starts anywhere), the picture has a bounded
// number of shapes, each inside it: per lane at most two calls per unit
// of the picture's width and the slowest calls kept.
//
// Input: the subtitle (a length byte and its bytes), then to the end one
// test of one run after another: its run (a byte), its test (a byte),
// the start of its loop (eight bytes, see InputReader::Time), a count of
// values and per value eight bytes and a byte of how many times more it
// comes.
#include "fuzz/fuzz_input.h"
#include "fuzz/picture_checks.h"
#include "pictures/timeline_plot.h"

#include <cstdio>

namespace {

constexpr std::size_t kMostRecords = 64;
constexpr std::size_t kMostRuns = 16;
constexpr std::size_t kMostPasses = 100000; // over all records

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::InputReader input(data, size);
    const std::string subtitle = input.Text();
    timeline::TimelineRecorder recorder;
    std::size_t added = 0;
    std::string detail;
    for (std::size_t record = 0; !input.Empty() && record < kMostRecords; ++record) {
        const unsigned run = 1 + input.Byte() % kMostRuns;
        const auto id =
            static_cast<speedtest::TSpeedTestId>(input.Byte() % speedtest::kSpeedTestCount);
        const double loopStartMs = input.Time();
        std::vector<double> passMs;
        const std::size_t values = 1 + input.Byte() % 64U;
        for (std::size_t i = 0; i < values; ++i) {
            const double ms = input.Time();
            const std::size_t copies = 1 + input.Byte();
            for (std::size_t copy = 0; copy < copies && added < kMostPasses; ++copy, ++added) {
                passMs.push_back(ms);
            }
        }
        if (passMs.empty()) {
            passMs.push_back(0);
        }
        const speedtest::PassSpread spread = speedtest::ExactSpread(passMs);
        char line[200];
        std::snprintf(line, sizeof line,
                      "run %u, test %zu, start %.17g ms, %zu calls, min %.17g, max %.17g\n", run,
                      speedtest::IndexOf(id), loopStartMs, passMs.size(), spread.minMs,
                      spread.maxMs);
        detail += line;
        recorder.Add({.run = run,
                      .id = id,
                      .loopStartMs = loopStartMs,
                      .medianMs = spread.medianMs,
                      .p99Ms = spread.p99Ms,
                      .passMs = passMs});
    }

    const pictures::Picture picture = pictures::TimelinePictureOf(recorder, subtitle);
    // Two calls per unit of width, in a lane and for the runs' lines and
    // their numbers.
    const auto perWidth = static_cast<std::size_t>(2 * picture.width) + 2;
    const std::size_t perLane =
        2 * fuzz::kMostTicks + 5 + perWidth + timeline::TimelineLane::kMostSlowCalls;
    fuzz::RequireDrawable(
        picture, 6 + 3 * fuzz::kMostTicks + 1 + perWidth + recorder.Lanes().size() * perLane,
        detail);
    fuzz::Require(recorder.Lanes().size() <= speedtest::kSpeedTestCount, "a lane per test", detail);
    return 0;
}
