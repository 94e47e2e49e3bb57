#include "speedtest/pass_times.h"

#include "speedtest/average.h"

#include <cassert>

namespace speedtest {

void PassTimes::Add(double passMs, std::uint64_t count) {
    counts_[passMs] += count;
    count_ += count;
}

void PassTimes::Add(std::span<const double> passMs) {
    for (const double pass : passMs) {
        Add(pass);
    }
}

void PassTimes::Add(const PassTimes &other) {
    for (const auto &[pass, count] : other.counts_) {
        Add(pass, count);
    }
}

double PassTimes::AtRank(std::uint64_t rank) const {
    std::uint64_t passesUpTo = 0;
    for (const auto &[pass, count] : counts_) {
        passesUpTo += count;
        if (passesUpTo >= rank) {
            return pass;
        }
    }
    return counts_.rbegin()->first;
}

PassSpread PassTimes::Spread() const {
    assert(count_ > 0);
    const std::uint64_t middle = (count_ + 1) / 2;
    const double median =
        count_ % 2 == 1 ? AtRank(middle) : (AtRank(middle) + AtRank(middle + 1)) / 2;
    // Nearest rank: ceil(0.99 * count), in integers.
    const std::uint64_t p99Rank = (99 * count_ + 99) / 100;
    return {counts_.begin()->first, median, AtRank(p99Rank), counts_.rbegin()->first};
}

std::string PerCallLine(const PassSpread &spread) {
    return "per call: min " + FormatAverage(spread.minMs) + " ms, median " +
           FormatAverage(spread.medianMs) + " ms, p99 " + FormatAverage(spread.p99Ms) +
           " ms, max " + FormatAverage(spread.maxMs) + " ms";
}

} // namespace speedtest
