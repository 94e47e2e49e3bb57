// How late a sleep ends on this machine, the measurement behind the
// simulator's kSpinBeforeDeadline: many short sleeps until a deadline on
// std::chrono::steady_clock, each one's lateness, and for comparison the
// lateness of a wait that spins to the same deadline (the baseline: what the
// machine does to any waiting thread). Then the simulator's own wait on long
// deadlines: how late it ends, and how much processor time it takes.
//
// Usage: bench-sim-sleep-overshoot [SAMPLES]   (per length, default 2000)
#include "device/sim/clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using Micros = duration<double, std::micro>;

void PrintLateness(const char *what, microseconds length, std::vector<double> late) {
    std::sort(late.begin(), late.end());
    const auto at = [&late](double share) {
        return late[std::min(late.size() - 1,
                             static_cast<std::size_t>(share * static_cast<double>(late.size())))];
    };
    const auto over = [&late](double limit) {
        return std::count_if(late.begin(), late.end(), [limit](double v) { return v > limit; });
    };
    std::printf("%-6s %6lld us x %5zu: late by median %7.1f us, 99%% %7.1f, 99.9%% %7.1f, "
                "max %7.1f; over 1 ms: %ld, over 2 ms: %ld\n",
                what, static_cast<long long>(length.count()), late.size(), at(0.5), at(0.99),
                at(0.999), late.back(), static_cast<long>(over(1000)),
                static_cast<long>(over(2000)));
}

template <class Wait> std::vector<double> Lateness(microseconds length, int samples, Wait wait) {
    std::vector<double> late;
    late.reserve(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const Clock::time_point deadline = Clock::now() + length;
        wait(deadline);
        late.push_back(Micros(Clock::now() - deadline).count());
    }
    return late;
}

double ProcessorSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

int main(int argc, char **argv) {
    const int samples = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (samples <= 0) {
        std::fprintf(stderr, "usage: %s [SAMPLES]\n", argv[0]);
        return 2;
    }
    std::printf("How late a wait ends, %d waits of each length:\n", samples);
    for (const microseconds length : {microseconds(200), microseconds(1000), microseconds(5000)}) {
        const int count = length > milliseconds(1) ? std::max(1, samples / 5) : samples;
        PrintLateness("sleep", length, Lateness(length, count, [](Clock::time_point deadline) {
                          std::this_thread::sleep_until(deadline);
                      }));
        PrintLateness("spin", length, Lateness(length, count, [](Clock::time_point deadline) {
                          while (Clock::now() < deadline) {
                          }
                      }));
    }

    korvan_sim::SteadyClock clock;
    std::printf(
        "\nThe simulator's wait (sleeps until %lld us before the deadline, then spins):\n",
        static_cast<long long>(
            std::chrono::duration_cast<microseconds>(korvan_sim::kSpinBeforeDeadline).count()));
    for (const microseconds length : {microseconds(100), microseconds(20'000)}) {
        const int count = length > milliseconds(1) ? std::max(1, samples / 20) : samples;
        const double processorBefore = ProcessorSeconds();
        const Clock::time_point start = Clock::now();
        const std::vector<double> late =
            Lateness(length, count, [&clock](Clock::time_point deadline) {
                clock.WaitUntil(deadline.time_since_epoch());
            });
        const double wall = duration<double>(Clock::now() - start).count();
        PrintLateness("wait", length, late);
        std::printf("%28s processor time %.1f%% of the time waited\n", "",
                    (ProcessorSeconds() - processorBefore) / wall * 100.0);
    }
    return 0;
}
