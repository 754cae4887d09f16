// SPDX-License-Identifier: MIT
// Order statistics by buckets against a full sort, for the stores that could trip the buckets:
// normal samples, heavy ties, a far outlier that puts nearly everything in one bucket, all
// values alike, and ranks close together and far apart.
#include "OrderStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using analysis::valuesAtRanks;

TEST(OrderStatistics, EqualAFullSortForEveryKindOfStore) {
    std::mt19937_64 random(5);
    std::normal_distribution<double> normal;
    const auto make = [&](int kind, std::size_t m) {
        std::vector<double> v(m);
        for (double& x : v)
            x = normal(random);
        if (kind == 1) // ties: a handful of distinct values
            for (double& x : v)
                x = std::round(x * 2);
        if (kind == 2) // one far outlier: the rest share the lowest bucket
            v[m / 2] = 1e300;
        if (kind == 3)
            std::fill(v.begin(), v.end(), 0.25);
        if (kind == 4) // radii: a skewed distribution from 0
            for (double& x : v)
                x = std::fabs(x) * std::fabs(normal(random));
        return v;
    };
    for (int kind = 0; kind < 5; ++kind)
        for (std::size_t m : {1u, 2u, 17u, 1000u, 200001u}) {
            std::vector<double> v = make(kind, m);
            std::vector<double> sorted = v;
            std::sort(sorted.begin(), sorted.end());
            std::vector<std::uint64_t> ranks = {1, m};
            for (double p : {0.025, 0.5, 0.95, 0.975}) {
                const auto k = static_cast<std::uint64_t>(std::ceil(p * static_cast<double>(m)));
                for (std::uint64_t near : {k - std::min<std::uint64_t>(k - 1, 3), k, std::min(k + 3, m)})
                    ranks.push_back(std::max<std::uint64_t>(near, 1));
            }
            std::sort(ranks.begin(), ranks.end());
            ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
            const std::vector<double> found = valuesAtRanks(v, ranks);
            ASSERT_EQ(found.size(), ranks.size());
            for (std::size_t i = 0; i < ranks.size(); ++i)
                EXPECT_EQ(found[i], sorted[ranks[i] - 1]) << "kind " << kind << ", m " << m << ", rank " << ranks[i];
        }
}

} // namespace
