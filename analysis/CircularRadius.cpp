// SPDX-License-Identifier: MIT
#include "CircularRadius.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace analysis {

CircularRadius::CircularRadius(double p) : m_coefficients(kPieces * kTerms) {
    // Each piece's Chebyshev coefficients from the exact radius at its Chebyshev nodes.
    std::vector<double> values(kTerms);
    for (std::size_t piece = 0; piece < kPieces; ++piece) {
        for (std::size_t k = 0; k < kTerms; ++k) {
            const double x = std::cos(std::numbers::pi * (static_cast<double>(k) + 0.5) / kTerms);
            const double q = (static_cast<double>(piece) + (x + 1) / 2) / kPieces;
            values[k] = circularErrorRadius({{{1, 0}, {0, q}}}, p);
        }
        double* c = &m_coefficients[piece * kTerms];
        for (std::size_t j = 0; j < kTerms; ++j) {
            double sum = 0;
            for (std::size_t k = 0; k < kTerms; ++k)
                sum += values[k] *
                       std::cos(std::numbers::pi * static_cast<double>(j) * (static_cast<double>(k) + 0.5) / kTerms);
            c[j] = 2 * sum / kTerms;
        }
        c[0] /= 2;
        // As powers of x, for Estrin's scheme: its products in parallel, not in a chain of ten.
        std::vector<double> power(kTerms), previous(kTerms), current(kTerms), next(kTerms);
        previous[0] = 1; // T0
        current[1] = 1;  // T1
        power[0] = c[0];
        for (std::size_t j = 1; j < kTerms; ++j) {
            for (std::size_t i = 0; i < kTerms; ++i)
                power[i] += c[j] * current[i];
            for (std::size_t i = 0; i < kTerms; ++i) // T(j+1) = 2 x T(j) - T(j-1)
                next[i] = (i > 0 ? 2 * current[i - 1] : 0) - previous[i];
            previous.swap(current);
            current.swap(next);
        }
        std::copy(power.begin(), power.end(), c);
    }
}

double CircularRadius::operator()(const Covariance2& c) const {
    const double a = c[0][0], b = (c[0][1] + c[1][0]) / 2, d = c[1][1];
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(d))
        return std::numeric_limits<double>::quiet_NaN();
    const double half = (a - d) / 2, mean = (a + d) / 2, spread = std::sqrt(half * half + b * b);
    const double major = mean + spread, minor = std::max(mean - spread, 0.0);
    if (!(major > 0))
        return 0;
    const double q = std::min(minor / major, 1.0) * kPieces;
    const double piece = std::min(std::floor(q), kPieces - 1.0);
    const double x = 2 * (q - piece) - 1;
    const double* k = &m_coefficients[static_cast<std::size_t>(piece) * kTerms];
    const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    const double low = (k[0] + k[1] * x) + x2 * (k[2] + k[3] * x);
    const double high = (k[4] + k[5] * x) + x2 * (k[6] + k[7] * x);
    return std::sqrt(major) * (low + x4 * high + x8 * (k[8] + k[9] * x));
}

} // namespace analysis
