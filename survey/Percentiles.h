// SPDX-License-Identifier: MIT
// Percentiles of a stream of positive figures in fixed memory: counts in bins 1/200 of a
// decade wide (each bin spans 1.16 %) from 1e-6 to 1e6, so a percentile is known to within
// 0.6 % of its value whatever the number of points. The largest value is kept exactly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace survey {

class Percentiles {
public:
    static constexpr int kPerDecade = 200, kLowestDecade = -6, kDecades = 12;

    void add(double x) {
        if (!(x >= 0) || !std::isfinite(x))
            return;
        if (m_bins.empty())
            m_bins.assign(kPerDecade * kDecades + 2, 0);
        ++m_count;
        m_largest = std::max(m_largest, x);
        const double position = (std::log10(std::max(x, 1e-300)) - kLowestDecade) * kPerDecade;
        const auto bin = static_cast<long>(std::clamp(std::floor(position) + 1, 0.0, kPerDecade * kDecades + 1.0));
        ++m_bins[static_cast<std::size_t>(bin)];
    }
    void merge(const Percentiles& other) {
        if (other.m_count == 0)
            return;
        if (m_bins.empty())
            m_bins.assign(other.m_bins.size(), 0);
        for (std::size_t b = 0; b < m_bins.size(); ++b)
            m_bins[b] += other.m_bins[b];
        m_count += other.m_count;
        m_largest = std::max(m_largest, other.m_largest);
    }
    std::uint64_t count() const { return m_count; }
    double largest() const { return m_largest; }
    // The counts per bin (empty before the first figure), to carry the percentiles elsewhere
    // and back with restore(); false for bins that no Percentiles could have.
    const std::vector<std::uint64_t>& bins() const { return m_bins; }
    bool restore(std::vector<std::uint64_t> bins, double largest) {
        if (!bins.empty() && bins.size() != kPerDecade * kDecades + 2)
            return false;
        std::uint64_t count = 0;
        for (std::uint64_t b : bins) {
            if (b > UINT64_MAX - count)
                return false;
            count += b;
        }
        if (!(largest >= 0) || (count == 0) != bins.empty())
            return false;
        m_bins = std::move(bins);
        m_count = count;
        m_largest = largest;
        return true;
    }
    // The value below which a fraction p of the figures lie (the bin's geometric centre).
    double at(double p) const {
        if (m_count == 0)
            return std::nan("");
        const auto wanted = static_cast<std::uint64_t>(std::ceil(p * static_cast<double>(m_count)));
        std::uint64_t seen = 0;
        for (std::size_t b = 0; b < m_bins.size(); ++b) {
            seen += m_bins[b];
            if (seen >= std::max<std::uint64_t>(wanted, 1)) {
                if (b == 0)
                    return 0;
                const double centre = std::pow(10.0, kLowestDecade + (static_cast<double>(b) - 0.5) / kPerDecade);
                return std::min(centre, m_largest);
            }
        }
        return m_largest;
    }

private:
    std::vector<std::uint64_t> m_bins;
    std::uint64_t m_count = 0;
    double m_largest = 0;
};

} // namespace survey
