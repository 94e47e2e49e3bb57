#pragma once

#include "speedtest/pass_times.h"
#include "speedtest/types.h"
#include "timeline/pass_timeline.h"

#include <cstddef>
#include <vector>

// Calls as the tests of the timeline and of its picture feed them.
namespace timeline_tests {

// Times as a device's calls are, the same on every run: most near
// `typicalMs`, spread a little, and every `spikeEvery`-th call `spikeMs`.
inline std::vector<double> CallTimes(std::size_t count, double typicalMs, std::size_t spikeEvery,
                                     double spikeMs) {
    std::vector<double> times;
    for (std::size_t i = 0; i < count; ++i) {
        const double spread = static_cast<double>((i * 7919) % 1000) / 1000.0; // 0 to 1
        times.push_back(i % spikeEvery == spikeEvery - 1 ? spikeMs + spread
                                                         : typicalMs * (0.9 + 0.2 * spread));
    }
    return times;
}

inline timeline::PlacedPasses Placed(unsigned run, speedtest::TSpeedTestId id, double loopStartMs,
                                     const std::vector<double> &passMs) {
    const speedtest::PassSpread spread = speedtest::ExactSpread(passMs);
    return {.run = run,
            .id = id,
            .loopStartMs = loopStartMs,
            .medianMs = spread.medianMs,
            .p99Ms = spread.p99Ms,
            .passMs = passMs};
}

} // namespace timeline_tests
