#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace speedtest {

// The spread of the passes of a timed loop, in milliseconds.
struct PassSpread {
    double minMs = 0;
    double medianMs = 0; // the mean of the two middle passes for an even count
    double p99Ms = 0;    // nearest rank: the smallest time of at least 99% of the passes
    double maxMs = 0;
};

// The per-call figures, in the order every output gives them: each with
// the name the exports give it and where it is in a PassSpread.
struct PerCallFigure {
    std::string_view name; // "min"
    double PassSpread::*ms;
};
inline constexpr PerCallFigure kPerCallFigures[] = {
    {"min", &PassSpread::minMs},
    {"median", &PassSpread::medianMs},
    {"p99", &PassSpread::p99Ms},
    {"max", &PassSpread::maxMs},
};

// The exact spread of one loop's passes (a sorted copy). Needs one pass.
PassSpread ExactSpread(std::span<const double> passMs);

// Pass times pooled in a log-linear histogram whose size does not grow with
// the number of passes: each power of two of milliseconds is cut into 1024
// buckets of equal width, each keeping its count and the sum of its times.
// A value read back (at a rank, a quantile, a bucket) is the mean of its
// bucket's times: exact where the bucket holds one distinct time (every
// bucket under 1 us on a 1 ns counter), else within 2^-10 (0.098%) of the
// exact one, 3 significant digits. Count, min and max are exact, and so
// are the lowest and highest rank. The buckets span 2^-20 ms (0.95 ns,
// under the counter's resolution) to 2^32 ms (49 days), with one bucket
// below (0 included) and one above. A power of two takes its 16 KiB when
// a time first falls into it: 832 KiB at most, tens of KiB in practice.
class PassTimes {
public:
    // One non-empty bucket: the mean of its times and how many there are.
    struct Bucket {
        double valueMs = 0;
        std::uint64_t count = 0;
        bool operator==(const Bucket &) const = default;
    };

    static constexpr int kSubBucketBits = 10;
    static constexpr int kLowestExponent = -20;
    static constexpr int kHighestExponent = 32;
    // The largest relative error of a value read back.
    static constexpr double kRelativePrecision = 1.0 / (1 << kSubBucketBits);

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
    struct Tally {
        std::uint64_t count = 0;
        double sumMs = 0;
    };

    // A bucket: 0 for the times below the range, then 1 + octave * 1024 +
    // the bucket within the octave, then one for the times above it.
    static std::size_t BucketOf(double ms);
    double ValueOf(const Tally &tally) const;
    Tally &TallyOf(std::size_t bucket);
    // Calls visit(bucket, tally) for each non-empty bucket in increasing
    // order until it returns false.
    template <typename Visit> void ForEachBucket(const Visit &visit) const;

    Tally belowRange_;
    Tally aboveRange_;
    // Per power of two, its 1024 tallies; empty until a time falls into it.
    std::vector<std::vector<Tally>> octaves_;
    std::uint64_t count_ = 0;
    double min_ = 0;
    double max_ = 0;
};

// "per call: min A ms, median B ms, p99 C ms, max D ms", each figure in the
// average's four-digit format with the user's decimal separator.
std::string PerCallLine(const PassSpread &spread);

} // namespace speedtest
