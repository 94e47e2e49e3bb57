#include "speedtest/pass_times.h"

#include "speedtest/average.h"

#include <algorithm>
#include <cassert>

namespace speedtest {

void PassTimes::Add(std::span<const double> passMs) {
    std::vector<double> sorted(passMs.begin(), passMs.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<TimeCount> counts;
    for (const double pass : sorted) {
        if (counts.empty() || counts.back().first != pass) {
            counts.emplace_back(pass, 0);
        }
        ++counts.back().second;
    }
    Merge(counts);
}

void PassTimes::Add(const PassTimes &other) {
    Merge(other.counts_);
}

void PassTimes::Merge(const std::vector<TimeCount> &counts) {
    std::vector<TimeCount> merged;
    merged.reserve(counts_.size() + counts.size());
    auto mine = counts_.begin();
    auto theirs = counts.begin();
    while (mine != counts_.end() || theirs != counts.end()) {
        const bool takeMine =
            theirs == counts.end() || (mine != counts_.end() && mine->first <= theirs->first);
        const TimeCount next = takeMine ? *mine++ : *theirs++;
        if (!merged.empty() && merged.back().first == next.first) {
            merged.back().second += next.second;
        } else {
            merged.push_back(next);
        }
        count_ += takeMine ? 0 : next.second;
    }
    counts_ = std::move(merged);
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
