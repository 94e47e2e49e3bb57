/*
 * Summarises pass times in milliseconds, either exactly from a sorted copy or from a histogram
 * that keeps a count and a sum per bucket instead of the single times. Each power of two is an
 * octave split into equal buckets, so the resolution stays relative to the value. Adding and
 * merging update the tallies, and rank queries walk the non-empty buckets upwards, adding up
 * counts until the rank is reached. The smallest and largest times are kept separately, so both
 * ends stay exact while ranks between them give a bucket's mean.
 */
#include "speedtest/pass_times.h"

#include "speedtest/average.h"
#include "speedtest/ranks.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace speedtest {

namespace {

constexpr std::size_t kSubBuckets = std::size_t{1} << PassTimes::kSubBucketBits;
constexpr std::size_t kOctaves = PassTimes::kHighestExponent - PassTimes::kLowestExponent;
// Bucket 0 holds the times below the range, then come the octaves' buckets,
// then the one of the times above the range.
constexpr std::size_t kAboveRange = 1 + kOctaves * kSubBuckets;

// Nearest rank of p99: ceil(0.99 * count), in integers.
std::uint64_t P99Rank(std::uint64_t count) {
    // 100 passes give 9999 / 100 = 99, 101 give 10098 / 100 = 100, and a single pass gives rank 1.
    return (99 * count + 99) / 100;
}

} // namespace

PassSpread ExactSpread(std::span<const double> passMs) {
    assert(!passMs.empty());
    std::vector<double> sorted(passMs.begin(), passMs.end());
    std::sort(sorted.begin(), sorted.end());
    // Ranks come from the count of the passes held here, so they fit in
    // the vector's size type.
    const auto at = [&](std::uint64_t rank) { return sorted[static_cast<std::size_t>(rank - 1)]; };
    return {.minMs = sorted.front(),
            .medianMs = MedianByRank(sorted.size(), at),
            .p99Ms = at(P99Rank(sorted.size())),
            .maxMs = sorted.back()};
}

std::size_t PassTimes::BucketOf(double ms) {
    // The negated comparison also sends NaN to bucket 0, so it never reaches the exponent
    // arithmetic below.
    if (!(ms >= std::ldexp(1.0, kLowestExponent))) {
        return 0;
    }
    if (ms >= std::ldexp(1.0, kHighestExponent)) {
        return kAboveRange;
    }
    // ms = fraction * 2^exponent with fraction in [0.5, 1): the octave from
    // the exponent, the bucket in it from the fraction's next 10 bits.
    int exponent = 0;
    const double fraction = std::frexp(ms, &exponent);
    const auto octave = static_cast<std::size_t>(exponent - 1 - kLowestExponent);
    // The scaled fraction lies in [kSubBuckets, 2 * kSubBuckets), hence the subtraction. With 10
    // bits, 1.5 is 0.75 * 2^1, and 0.75 * 2048 - 1024 gives 512, the middle of its octave.
    const auto sub =
        static_cast<std::size_t>(std::ldexp(fraction, kSubBucketBits + 1)) - kSubBuckets;
    return 1 + octave * kSubBuckets + sub;
}

double PassTimes::ValueOf(const Tally &tally) const {
    // Rounding in the sum can push the mean slightly past the recorded extremes, so it is clamped.
    // The tally must not be empty.
    return std::clamp(tally.sumMs / static_cast<double>(tally.count), min_, max_);
}

PassTimes::Tally &PassTimes::TallyOf(std::size_t bucket) {
    if (bucket == 0) {
        return belowRange_;
    }
    if (bucket == kAboveRange) {
        return aboveRange_;
    }
    // Storage appears on first use, one octave at a time; later calls resize to the same size and
    // leave the tallies alone.
    octaves_.resize(kOctaves);
    std::vector<Tally> &octave = octaves_[(bucket - 1) / kSubBuckets];
    octave.resize(kSubBuckets);
    return octave[(bucket - 1) % kSubBuckets];
}

// Goes in ascending order of time, which the rank walk relies on, and stops once visit returns
// false. Unused octaves are empty vectors and cost one step.
template <typename Visit> void PassTimes::ForEachBucket(const Visit &visit) const {
    if (belowRange_.count > 0 && !visit(std::size_t{0}, belowRange_)) {
        return;
    }
    for (std::size_t octave = 0; octave < octaves_.size(); ++octave) {
        const std::vector<Tally> &tallies = octaves_[octave];
        for (std::size_t sub = 0; sub < tallies.size(); ++sub) {
            if (tallies[sub].count > 0 && !visit(1 + octave * kSubBuckets + sub, tallies[sub])) {
                return;
            }
        }
    }
    if (aboveRange_.count > 0) {
        visit(kAboveRange, aboveRange_);
    }
}

void PassTimes::Add(double ms) {
    Tally &tally = TallyOf(BucketOf(ms));
    ++tally.count;
    tally.sumMs += ms;
    // While count_ is 0 the extremes hold no time yet, so count_ must go up only after both are
    // set.
    min_ = count_ == 0 ? ms : std::min(min_, ms);
    max_ = count_ == 0 ? ms : std::max(max_, ms);
    ++count_;
}

void PassTimes::Add(std::span<const double> passMs) {
    for (const double ms : passMs) {
        Add(ms);
    }
}

void PassTimes::Merge(const PassTimes &other) {
    if (other.count_ == 0) {
        return;
    }
    other.ForEachBucket([this](std::size_t bucket, const Tally &theirs) {
        Tally &mine = TallyOf(bucket);
        mine.count += theirs.count;
        mine.sumMs += theirs.sumMs;
        return true;
    });
    min_ = count_ == 0 ? other.min_ : std::min(min_, other.min_);
    max_ = count_ == 0 ? other.max_ : std::max(max_, other.max_);
    count_ += other.count_;
}

// Ranks count from 1 and must ascend, as one walk serves them all. With buckets of 3 and 2 times,
// ranks 1, 3, 4, 5 give the min, the first mean, the second mean and the max.
std::vector<double> PassTimes::AtRanks(std::span<const std::uint64_t> ranks) const {
    assert(std::is_sorted(ranks.begin(), ranks.end()));
    std::vector<double> values;
    values.reserve(ranks.size());
    auto next = ranks.begin();
    // The first rank is the exact min, the last the exact max.
    for (; next != ranks.end() && *next <= 1; ++next) {
        values.push_back(min_);
    }
    std::uint64_t upTo = 0;
    ForEachBucket([&](std::size_t /*bucket*/, const Tally &tally) {
        upTo += tally.count;
        for (; next != ranks.end() && *next <= upTo && *next < count_; ++next) {
            values.push_back(ValueOf(tally));
        }
        return next != ranks.end() && *next < count_;
    });
    for (; next != ranks.end(); ++next) {
        values.push_back(max_);
    }
    return values;
}

double PassTimes::AtRank(std::uint64_t rank) const {
    return AtRanks(std::span(&rank, 1)).front();
}

double PassTimes::ValueAtQuantile(double q) const {
    return AtRank(NearestRank(q, count_));
}

PassSpread PassTimes::Spread() const {
    assert(count_ > 0);
    const auto at = [this](std::uint64_t rank) { return AtRank(rank); };
    return {.minMs = min_,
            .medianMs = MedianByRank(count_, at),
            .p99Ms = at(P99Rank(count_)),
            .maxMs = max_};
}

std::vector<PassTimes::Bucket> PassTimes::Buckets() const {
    std::vector<Bucket> buckets;
    ForEachBucket([&](std::size_t /*bucket*/, const Tally &tally) {
        buckets.push_back({ValueOf(tally), tally.count});
        return true;
    });
    return buckets;
}

std::string PerCallLine(const PassSpread &spread) {
    std::string line = "per call:";
    for (const PerCallFigure &figure : kPerCallFigures) {
        // The line ends in a colon only before the first figure, so the later ones get a comma.
        line += (line.back() == ':' ? " " : ", ") + std::string(figure.name) + " " +
                FormatAverage(spread.*figure.ms) + " ms";
    }
    return line;
}

} // namespace speedtest
