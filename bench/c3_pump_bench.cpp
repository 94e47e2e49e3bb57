// What the window's event pump adds to each pass of the C3 test, against a
// bare call of the toolkit's operation that handles pending events. All of
// it runs in one process, with the window shown on the offscreen platform
// and no events pending, on the simulated device with no added time. Each
// sample is three measurements back to back, in rotating order, since the
// machine's speed drifts and a sample should see one machine:
//   - the C3 figure of a run started by a click on the window's button
//     (the window's pump inside),
//   - the C3 figure of the same run with a pump that does nothing,
//   - QCoreApplication::processEvents() called in a bare loop from an event
//     handler, as the pump is.
// The first less the second is the pump's cost per pass.
#include "bench/bench_support.h"
#include "platform/counter.h"
#include "speedtest/run.h"
#include "ui/MainUnit.h"
#include "ui/qt/QtForm.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Long runs, so that the one-off work of a click (the button repainting
// itself on the first pass) spreads over many passes.
constexpr std::uint16_t kLoops = 20000;
constexpr int kSamplesPerRepetition = 5;
constexpr int kRepetitions = 9;

TForm1 *shownForm = nullptr;

// Nanoseconds per pass of every sample, in the order measured.
std::vector<double> windowPumpNs;
std::vector<double> emptyPumpNs;
std::vector<double> bareNs;
// Which measurement of a sample goes first; it rotates.
std::size_t firstMeasurement = 0;

// Handles what showing the window or clearing its results box left
// pending, so that every measurement starts with nothing queued.
void Settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Runs the action from the application's event loop, as a button's click
// handler runs.
void FromEventLoop(const std::function<void()> &action) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        action();
        loop.quit();
    });
    loop.exec();
}

// A click on "Speed Test USB" with only the C3 test ticked, as the window
// starts.
double WindowPumpNsPerPass() {
    shownForm->Memo1->ClearLines();
    Settle();
    FromEventLoop(
        [] { static_cast<QPushButton &>(ui::qt::WidgetOf(*shownForm->Button1)).click(); });
    return bench::ReportedMsPerCall(shownForm->Memo1->Lines()) * 1e6;
}

// The same run with a pump that lets nothing through.
double EmptyPumpNsPerPass(const speedtest::TRunSettings &settings, bench::CapturedLines &lines) {
    lines.ClearLines();
    Settle();
    speedtest::RunSpeedTest(settings, lines, [] {});
    return bench::ReportedMsPerCall(lines.Lines()) * 1e6;
}

// The toolkit's operation on its own, timed as the run times its passes.
double BareNsPerCall() {
    Settle();
    std::int64_t ticks = 0;
    FromEventLoop([&ticks] {
        const std::int64_t start = platform::CounterReading();
        for (std::uint16_t pass = 0; pass < kLoops; ++pass) {
            QCoreApplication::processEvents();
        }
        ticks = platform::CounterReading() - start;
    });
    return bench::NsPerPass(ticks, kLoops);
}

// Manual time: the C3 figure with the window's pump. Counters: the C3
// figure with an empty pump, and the bare call.
void BM_C3Pump(benchmark::State &state) {
    shownForm->LoopCountEdit->SetText(std::to_string(kLoops));
    const speedtest::TRunSettings settings =
        bench::OnlyTest(speedtest::TSpeedTestId::cbC3Scan, kLoops);
    bench::CapturedLines lines;
    double emptyTotal = 0;
    double bareTotal = 0;
    for (auto _ : state) {
        std::array<double, 3> sample{};
        const bool measured = bench::Measured(state, [&] {
            for (std::size_t k = 0; k < sample.size(); ++k) {
                const std::size_t measurement = (firstMeasurement + k) % sample.size();
                switch (measurement) {
                case 0:
                    sample[0] = WindowPumpNsPerPass();
                    break;
                case 1:
                    sample[1] = EmptyPumpNsPerPass(settings, lines);
                    break;
                default:
                    sample[2] = BareNsPerCall();
                    break;
                }
            }
        });
        if (!measured) {
            break;
        }
        firstMeasurement = (firstMeasurement + 1) % sample.size();
        windowPumpNs.push_back(sample[0]);
        emptyPumpNs.push_back(sample[1]);
        bareNs.push_back(sample[2]);
        emptyTotal += sample[1];
        bareTotal += sample[2];
        state.SetIterationTime(sample[0] * 1e-9);
    }
    state.counters["empty_pump_ns"] =
        benchmark::Counter(emptyTotal, benchmark::Counter::kAvgIterations);
    state.counters["bare_ns"] = benchmark::Counter(bareTotal, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_C3Pump)->UseManualTime()->Iterations(kSamplesPerRepetition)->Repetitions(kRepetitions);

void Summarise(const bench::RecordingReporter & /*reporter*/) {
    if (windowPumpNs.empty()) {
        return; // filtered out
    }
    std::vector<double> pumpCost;
    for (std::size_t i = 0; i < windowPumpNs.size(); ++i) {
        pumpCost.push_back(windowPumpNs[i] - emptyPumpNs[i]);
    }
    bench::Comparison row = bench::Compare(
        "3. C3 pump: cost per pass that the window's pump adds to the C3 test, against a bare "
        "QCoreApplication::processEvents() (offscreen, no events pending)",
        "ns", pumpCost, bareNs);
    row.goal = "<= 1.1x";
    row.met = row.ratio.median <= 1.1;
    const bench::Spread withPump = bench::SpreadOf(windowPumpNs);
    const bench::Spread withoutPump = bench::SpreadOf(emptyPumpNs);
    char note[240];
    std::snprintf(note, sizeof note,
                  "%zu samples; C3 figure with the window's pump %.5g ns [%.5g, %.5g], with an "
                  "empty pump %.5g ns [%.5g, %.5g]",
                  windowPumpNs.size(), withPump.median, withPump.min, withPump.max,
                  withoutPump.median, withoutPump.min, withoutPump.max);
    row.note = note;
    bench::PrintRow(row);
}

} // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!bench::LoadSimulatedDevice("none")) {
        return 1;
    }

    int applicationArgc = 1;
    char *applicationArgv[] = {argv[0], nullptr};
    QApplication application(applicationArgc, applicationArgv);
    TForm1 form;
    form.Show();
    Settle();
    shownForm = &form;

    return bench::RunAndSummarise(argc, argv, Summarise);
}
