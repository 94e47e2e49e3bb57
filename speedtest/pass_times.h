#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace speedtest {

// The spread of the passes of a timed loop, in milliseconds.
struct PassSpread {
    double minMs = 0;
    double medianMs = 0; // the mean of the two middle passes for an even count
    double p99Ms = 0;    // nearest rank: the smallest time of at least 99% of the passes
    double maxMs = 0;
};

// The exact spread of one loop's passes (a sorted copy). Needs one pass.
PassSpread ExactSpread(std::span<const double> passMs);

// Pass times pooled in a log-linear histogram whose size does not grow with
// the number of passes: each power of two of milliseconds is cut into 1024
// buckets of equal width, so a value read back (at a rank, a quantile, a
// bucket) lies within 2^-11 (0.049%) of the exact one: 3 significant
// digits. Count, min and max are exact, and so are the lowest and highest
// rank. The range is 2^-20 ms (0.95 ns, under the counter's resolution) to
// 2^32 ms (49 days); a time below it (0 included) is read back as 0, held
// to the min, one above it as the max. A power of two takes its 8 KiB
// when a time first falls into it: 416 KiB at most, a few octaves (tens of
// KiB) in practice.
class PassTimes {
public:
    // One non-empty bucket: the middle of its range (held to [min, max])
    // and how many times fell into it.
    struct Bucket {
        double valueMs = 0;
        std::uint64_t count = 0;
        bool operator==(const Bucket &) const = default;
    };

    static constexpr int kSubBucketBits = 10;
    static constexpr int kLowestExponent = -20;
    static constexpr int kHighestExponent = 32;
    // The largest relative error of a value read back.
    static constexpr double kRelativePrecision = 1.0 / (2 << kSubBucketBits);

    void Add(double ms);
    void Add(std::span<const double> passMs);
    // Adds every time of the other, as if each had been added here.
    void Merge(const PassTimes &other);

    std::uint64_t Count() const { return count_; }
    // These need Count() > 0.
    double Min() const { return min_; }
    double Max() const { return max_; }
    // The time at 1-based position `rank` (1 to Count()) in increasing order.
    double AtRank(std::uint64_t rank) const;
    // The same for ranks in increasing order, in one walk of the buckets.
    std::vector<double> AtRanks(std::span<const std::uint64_t> ranks) const;
    // Nearest rank: the smallest time of at least the fraction q (0 to 1).
    double ValueAtQuantile(double q) const;
    PassSpread Spread() const;

    // The non-empty buckets in increasing order of time.
    std::vector<Bucket> Buckets() const;

private:
    // A bucket: 0 for the times below the range, then 1 + octave * 1024 +
    // the bucket within the octave, then one for the times above it.
    static std::size_t BucketOf(double ms);
    double ValueOf(std::size_t bucket) const;
    std::uint64_t &CountOf(std::size_t bucket);
    // Calls visit(bucket, count) for each non-empty bucket in increasing
    // order until it returns false.
    template <typename Visit> void ForEachBucket(const Visit &visit) const;

    std::uint64_t belowRange_ = 0;
    std::uint64_t aboveRange_ = 0;
    // Per power of two, its 1024 counts; empty until a time falls into it.
    std::vector<std::vector<std::uint64_t>> octaves_;
    std::uint64_t count_ = 0;
    double min_ = 0;
    double max_ = 0;
};

// "per call: min A ms, median B ms, p99 C ms, max D ms", each figure in the
// average's four-digit format with the user's decimal separator.
std::string PerCallLine(const PassSpread &spread);

} // namespace speedtest
