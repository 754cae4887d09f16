// SPDX-License-Identifier: MIT
#include "CircularRadius.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace analysis {

namespace {

constexpr std::size_t kTerms = 32;

} // namespace

CircularRadius::CircularRadius(double p) : m_coefficients(kTerms) {
    // Chebyshev coefficients from the exact radius at the Chebyshev nodes of [0, 1].
    std::vector<double> values(kTerms);
    for (std::size_t k = 0; k < kTerms; ++k) {
        const double x = std::cos(std::numbers::pi * (static_cast<double>(k) + 0.5) / kTerms);
        const double q = (x + 1) / 2;
        values[k] = circularErrorRadius({{{1, 0}, {0, q}}}, p);
    }
    for (std::size_t j = 0; j < kTerms; ++j) {
        double sum = 0;
        for (std::size_t k = 0; k < kTerms; ++k)
            sum += values[k] *
                   std::cos(std::numbers::pi * static_cast<double>(j) * (static_cast<double>(k) + 0.5) / kTerms);
        m_coefficients[j] = 2 * sum / kTerms;
    }
    m_coefficients[0] /= 2;
}

double CircularRadius::operator()(const Covariance2& c) const {
    const double a = c[0][0], b = (c[0][1] + c[1][0]) / 2, d = c[1][1];
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(d))
        return std::numeric_limits<double>::quiet_NaN();
    const double half = (a - d) / 2, mean = (a + d) / 2, spread = std::sqrt(half * half + b * b);
    const double major = mean + spread, minor = std::max(mean - spread, 0.0);
    if (!(major > 0))
        return 0;
    const double x = 2 * std::min(minor / major, 1.0) - 1; // Clenshaw's recurrence
    double b1 = 0, b2 = 0;
    for (std::size_t j = kTerms - 1; j > 0; --j) {
        const double t = 2 * x * b1 - b2 + m_coefficients[j];
        b2 = b1;
        b1 = t;
    }
    return std::sqrt(major) * (x * b1 - b2 + m_coefficients[0]);
}

} // namespace analysis
