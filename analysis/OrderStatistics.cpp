// SPDX-License-Identifier: MIT
#include "OrderStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace analysis {

// One pass counts the values into buckets of equal width between the least and the largest;
// the bucket of a value never falls as the value grows, so every value of a lower bucket lies
// below every value of a higher one, and only the buckets that hold the ranks are searched.
// A selection over the whole store would move every value, several times over.
std::vector<double> valuesAtRanks(std::span<double> values, std::span<const std::uint64_t> ranks) {
    std::vector<double> found;
    double least = std::numeric_limits<double>::infinity(), most = -least;
    bool unordered = false;
    for (double v : values) {
        least = std::min(least, v);
        most = std::max(most, v);
        unordered |= std::isnan(v);
    }
    // Few enough for the counts to stay in the first-level cache; a rank's bucket then holds a
    // few hundred of a million normal samples.
    constexpr std::size_t kBuckets = 4096;
    const double scale = static_cast<double>(kBuckets) / (most - least);
    if (unordered || !(std::isfinite(scale) && scale > 0) || !std::isfinite(least) || !std::isfinite(most) ||
        ranks.empty() || values.size() > std::numeric_limits<std::uint32_t>::max()) {
        // All alike, or beyond what buckets can split: select over the whole store.
        auto from = values.begin();
        for (std::uint64_t k : ranks) {
            const auto nth = values.begin() + static_cast<std::ptrdiff_t>(k - 1);
            std::nth_element(from, nth, values.end());
            from = nth + 1;
            found.push_back(*nth);
        }
        return found;
    }
    const auto bucket = [least, scale](double v) {
        return std::min(static_cast<std::size_t>((v - least) * scale), kBuckets - 1);
    };
    std::vector<std::uint32_t> counts(kBuckets, 0);
    for (double v : values)
        ++counts[bucket(v)];
    // Ranks close together (an interval's end and its spread) share one search; the two ends
    // of an interval, far apart, each have their own.
    std::size_t bucketAt = 0;
    std::uint64_t below = 0; // values in the buckets before bucketAt
    std::vector<double> candidates;
    for (std::size_t i = 0; i < ranks.size();) {
        std::size_t j = i + 1;
        while (j < ranks.size() && ranks[j] - ranks[j - 1] <= values.size() / 64)
            ++j;
        while (below + counts[bucketAt] < ranks[i])
            below += counts[bucketAt++];
        std::size_t last = bucketAt;
        std::uint64_t inside = counts[bucketAt];
        while (below + inside < ranks[j - 1])
            inside += counts[++last];
        candidates.clear();
        candidates.reserve(inside);
        for (double v : values)
            if (const std::size_t b = bucket(v); b >= bucketAt && b <= last)
                candidates.push_back(v);
        auto from = candidates.begin();
        for (; i < j; ++i) {
            const auto nth = candidates.begin() + static_cast<std::ptrdiff_t>(ranks[i] - 1 - below);
            std::nth_element(from, nth, candidates.end());
            from = nth + 1;
            found.push_back(*nth);
        }
    }
    return found;
}

} // namespace analysis
