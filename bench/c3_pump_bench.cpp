// What the window's event pump adds to each pass of the C3 test, against a
// bare call of the toolkit's operation that handles pending events. All
// three measurements run in one process, with the window shown on the
// offscreen platform and no events pending, on the simulated device with no
// added time:
//   - the C3 figure of a run started from the window (its pump inside),
//   - the C3 figure of the same run with a pump that does nothing,
//   - QCoreApplication::processEvents() called in a bare loop.
// The first less the second is the pump's cost per pass.
#include "bench/bench_support.h"
#include "platform/counter.h"
#include "speedtest/run.h"
#include "ui/MainUnit.h"

#include <QApplication>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace {

// Long runs, so that the one-off work of a click (the button repainting
// itself on the first pass) spreads over many passes.
constexpr std::uint16_t kLoops = 50000;
constexpr int kRunsPerRepetition = 5;
constexpr int kRepetitions = 9;

TForm1 *Form = nullptr;

// Handles what showing the window or clearing its results box left
// pending, so that every measurement starts with nothing queued.
void Settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Runs the action from the application's event loop, as a button's click
// handler runs, so that events are pumped from inside a handler in the
// benchmark as in the window.
void FromEventLoop(const std::function<void()> &action) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        action();
        loop.quit();
    });
    loop.exec();
}

std::vector<std::string> ResultLines() {
    std::vector<std::string> lines;
    for (const QString &line : Form->Memo1Lines.Lines()) {
        lines.push_back(line.toStdString());
    }
    return lines;
}

// A click on "Speed Test USB" with only the C3 test ticked, as the window
// starts.
void BM_C3WindowPump(benchmark::State &state) {
    Form->LoopCountEdit->setText(QString::number(kLoops));
    for (auto _ : state) {
        Form->Memo1Lines.ClearLines();
        Settle();
        try {
            FromEventLoop([] { Form->Button1->click(); });
            state.SetIterationTime(bench::ReportedMsPerCall(ResultLines()) / 1e3);
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            break;
        }
    }
}
BENCHMARK(BM_C3WindowPump)
    ->UseManualTime()
    ->Iterations(kRunsPerRepetition)
    ->Repetitions(kRepetitions);

// The same run with a pump that lets nothing through.
void BM_C3EmptyPump(benchmark::State &state) {
    const speedtest::TRunSettings settings =
        bench::OnlyTest(speedtest::TSpeedTestId::cbC3Scan, kLoops);
    bench::TCapturedLines lines;
    for (auto _ : state) {
        lines.ClearLines();
        Settle();
        try {
            speedtest::RunSpeedTest(settings, lines, [] {});
            state.SetIterationTime(bench::ReportedMsPerCall(lines.Lines()) / 1e3);
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            break;
        }
    }
}
BENCHMARK(BM_C3EmptyPump)
    ->UseManualTime()
    ->Iterations(kRunsPerRepetition)
    ->Repetitions(kRepetitions);

// The toolkit's operation on its own, called from an event handler as the
// window's pump is, timed as the run times its passes.
void BM_ProcessEventsBare(benchmark::State &state) {
    const double secondsPerTick = 1.0 / static_cast<double>(platform::CounterFrequency());
    for (auto _ : state) {
        Settle();
        std::int64_t ticks = 0;
        FromEventLoop([&ticks] {
            const std::int64_t start = platform::CounterReading();
            for (std::uint16_t pass = 0; pass < kLoops; ++pass) {
                QCoreApplication::processEvents();
            }
            ticks = platform::CounterReading() - start;
        });
        state.SetIterationTime(static_cast<double>(ticks) * secondsPerTick / kLoops);
    }
}
BENCHMARK(BM_ProcessEventsBare)
    ->UseManualTime()
    ->Iterations(kRunsPerRepetition)
    ->Repetitions(kRepetitions);

} // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    bench::UseSimulatorLatency("none");

    int applicationArgc = 1;
    char *applicationArgv[] = {argv[0], nullptr};
    QApplication application(applicationArgc, applicationArgv);
    TForm1 form;
    form.show();
    Settle();
    Form = &form;

    bench::TRecordingReporter reporter;
    if (!bench::RunInterleaved(argc, argv, reporter)) {
        return 1;
    }
    const auto &window = reporter.Times("BM_C3WindowPump");
    const auto &empty = reporter.Times("BM_C3EmptyPump");
    const auto &bare = reporter.Times("BM_ProcessEventsBare");
    if (window.empty() || empty.empty() || bare.empty()) {
        return 0;
    }
    std::vector<double> pumpCost;
    for (std::size_t i = 0; i < std::min(window.size(), empty.size()); ++i) {
        pumpCost.push_back(window[i] - empty[i]);
    }
    bench::TComparison row = bench::Compare(
        "3. C3 pump: cost per pass that the window's pump adds to the C3 test, against a bare "
        "QCoreApplication::processEvents() (offscreen, no events pending)",
        "ns", pumpCost, bare);
    row.Goal = "<= 1.1x";
    row.Met = row.Ratio.Median <= 1.1;
    const bench::TSpread withPump = bench::SpreadOf(window);
    const bench::TSpread withoutPump = bench::SpreadOf(empty);
    char note[200];
    std::snprintf(note, sizeof note,
                  "C3 figure with the window's pump %.5g ns [%.5g, %.5g], with an empty pump "
                  "%.5g ns [%.5g, %.5g]",
                  withPump.Median, withPump.Min, withPump.Max, withoutPump.Median, withoutPump.Min,
                  withoutPump.Max);
    row.Note = note;
    bench::PrintRow(row);
    return 0;
}
