#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace speedtest {

// The spread of the passes of a timed loop, in milliseconds.
struct PassSpread {
    double minMs = 0;
    double medianMs = 0; // the mean of the two middle passes for an even count
    double p99Ms = 0;    // nearest rank: the smallest time of at least 99% of the passes
    double maxMs = 0;
};

// The times of passes, as a count per distinct time, so the passes of any
// number of runs can be pooled in the memory of the distinct times.
class PassTimes {
public:
    using TimeCount = std::pair<double, std::uint64_t>;

    void Add(std::span<const double> passMs);
    void Add(const PassTimes &other);

    std::uint64_t Count() const { return count_; }
    // Each distinct time with its number of passes, in increasing order.
    const std::vector<TimeCount> &Counts() const { return counts_; }

    // Needs at least one pass.
    PassSpread Spread() const;

private:
    // The time of the pass at 1-based position `rank` in increasing order.
    double AtRank(std::uint64_t rank) const;
    // Merges counts in increasing order of time into counts_.
    void Merge(const std::vector<TimeCount> &counts);

    std::vector<TimeCount> counts_;
    std::uint64_t count_ = 0;
};

// "per call: min A ms, median B ms, p99 C ms, max D ms", each figure in the
// average's four-digit format with the user's decimal separator.
std::string PerCallLine(const PassSpread &spread);

} // namespace speedtest
