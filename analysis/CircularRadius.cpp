// SPDX-License-Identifier: MIT
#include "CircularRadius.h"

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
    const double x = 2 * (q - piece) - 1; // Clenshaw's recurrence on the piece
    const double* k = &m_coefficients[static_cast<std::size_t>(piece) * kTerms];
    double b1 = 0, b2 = 0;
    for (std::size_t j = kTerms - 1; j > 0; --j) {
        const double t = 2 * x * b1 - b2 + k[j];
        b2 = b1;
        b1 = t;
    }
    return std::sqrt(major) * (x * b1 - b2 + k[0]);
}

} // namespace analysis
