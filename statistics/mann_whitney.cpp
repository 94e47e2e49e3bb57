#include "statistics/mann_whitney.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <stdexcept>

namespace statistics {

namespace {

// Ranks of all values of both samples together, 1 up, ties sharing the
// mean of their ranks; and the tie term, the sum of t^3 - t over groups of
// t equal values.
struct Ranking {
    std::vector<double> ranks;
    double tieTerm = 0;
};

Ranking Rank(const std::vector<double> &values) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    Ranking ranking{std::vector<double>(values.size()), 0.0};
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        while (end < order.size() && values[order[end]] == values[order[start]]) {
            ++end;
        }
        const double sharedRank = static_cast<double>(start + 1 + end) / 2.0;
        for (std::size_t i = start; i < end; ++i) {
            ranking.ranks[order[i]] = sharedRank;
        }
        const auto tied = static_cast<double>(end - start);
        ranking.tieTerm += tied * tied * tied - tied;
        start = end;
    }
    return ranking;
}

// The exact distribution takes m * n steps and memory; past this, which
// the runner's own exports (at most 10,000 runs a side) never reach, the
// normal approximation stands in, by then within a hair of it.
constexpr std::size_t kMaxExactCells = 1'000'000;

// P(U <= k) under the null hypothesis for samples of m and n values. The
// number of arrangements with U = j is the coefficient of q^j in the
// Gaussian binomial [m+n choose m]_q, built up one factor
// (1 - q^(n+i)) / (1 - q^i) at a time; each step's result has whole,
// non-negative coefficients. Each step reads only lower coefficients, so
// those up to k are all that are kept.
double ExactCdf(std::size_t m, std::size_t n, std::size_t k) {
    if (m > n) {
        std::swap(m, n);
    }
    k = std::min(k, m * n);
    std::vector<long double> counts(k + 1, 0.0L);
    counts[0] = 1.0L;
    long double total = 1.0L;
    for (std::size_t i = 1; i <= m; ++i) {
        const std::size_t degree = std::min(i * n, k);
        for (std::size_t j = degree; j >= n + i; --j) {
            counts[j] -= counts[j - (n + i)];
        }
        for (std::size_t j = i; j <= degree; ++j) {
            counts[j] += counts[j - i];
        }
        total = total * static_cast<long double>(n + i) / static_cast<long double>(i);
    }
    long double below = 0.0L;
    for (const long double count : counts) {
        below += count;
    }
    return static_cast<double>(below / total);
}

} // namespace

double MannWhitneyPValue(const std::vector<double> &first, const std::vector<double> &second) {
    if (first.empty() || second.empty()) {
        throw std::invalid_argument("Mann-Whitney U test of an empty sample");
    }
    std::vector<double> both = first;
    both.insert(both.end(), second.begin(), second.end());
    const Ranking ranking = Rank(both);

    const auto m = static_cast<double>(first.size());
    const auto n = static_cast<double>(second.size());
    const double firstRankSum =
        std::accumulate(ranking.ranks.begin(),
                        ranking.ranks.begin() + static_cast<std::ptrdiff_t>(first.size()), 0.0);
    const double u1 = firstRankSum - m * (m + 1) / 2;
    const double u = std::max(u1, m * n - u1);

    double p = 0;
    const bool small =
        (first.size() <= 8 || second.size() <= 8) && first.size() * second.size() <= kMaxExactCells;
    if (small && ranking.tieTerm == 0) {
        // P(U >= u) = P(U <= mn - u), the distribution being symmetric.
        const auto k = static_cast<std::size_t>(m * n - u);
        p = 2 * ExactCdf(first.size(), second.size(), k);
    } else {
        const double count = m + n;
        const double spread =
            std::sqrt(m * n / 12 * ((count + 1) - ranking.tieTerm / (count * (count - 1))));
        const double z = (u - m * n / 2 - 0.5) / spread; // -inf when every value is equal
        p = 2 * (0.5 * std::erfc(z / std::sqrt(2.0)));
    }
    return std::clamp(p, 0.0, 1.0);
}

} // namespace statistics
