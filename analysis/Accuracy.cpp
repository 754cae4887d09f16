// SPDX-License-Identifier: MIT
#include "Accuracy.h"

#include "RadialDistribution.h"
#include "SymmetricEigen.h"

#include "ObservationSet.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace analysis {

namespace {

template <std::size_t N> bool allFinite(const std::array<std::array<double, N>, N>& c) {
    for (const auto& row : c)
        for (double x : row)
            if (!std::isfinite(x))
                return false;
    return true;
}

// Eigenvalues as variances: a covariance formed in single precision may show a negative
// eigenvalue of rounding size, which counts as zero; anything beyond that is not a covariance.
template <std::size_t N> std::array<double, 3> variancesOf(const std::array<std::array<double, N>, N>& c) {
    const auto eigen = symmetricEigenvalues(c);
    const double tolerance =
        64 * std::numeric_limits<float>::epsilon() * std::max(std::fabs(eigen.front()), std::fabs(eigen.back()));
    std::array<double, 3> variances{};
    for (std::size_t i = 0; i < N; ++i) {
        if (eigen[i] < -tolerance)
            throw std::domain_error("the covariance is not positive semi-definite");
        variances[i] = std::max(eigen[i], 0.0);
    }
    return variances;
}

// A covariance scaled by 4^-k into the middle of the double range, and k: its eigenvalues and
// radial integrals then neither overflow nor underflow (they did beyond about 1e103 and below
// 1e-103), and radii come back exactly, times 2^k.
template <std::size_t N> struct Scaled {
    std::array<std::array<double, N>, N> c;
    int k;
};

template <std::size_t N> Scaled<N> scaled(const std::array<std::array<double, N>, N>& c) {
    double largest = 0;
    for (const auto& row : c)
        for (double x : row)
            largest = std::max(largest, std::fabs(x));
    if (largest == 0 || !std::isfinite(largest))
        return {c, 0};
    const int k = std::ilogb(largest) / 2;
    Scaled<N> s{c, k};
    for (auto& row : s.c)
        for (double& x : row)
            x = std::ldexp(x, -2 * k);
    return s;
}

Covariance2 horizontalOf(const Covariance3& c) { return {{{c[0][0], c[0][1]}, {c[1][0], c[1][1]}}}; }

void checkProbability(double p) {
    if (!(p > 0 && p < 1))
        throw std::domain_error("a probability must lie strictly between 0 and 1");
}

} // namespace

double linearErrorRadius(double sigma, double p) {
    checkProbability(p);
    if (std::isnan(sigma))
        return sigma;
    return std::fabs(sigma) * twoSidedNormalQuantile(p);
}

double circularErrorRadius(const Covariance2& covariance, double p) {
    checkProbability(p);
    if (!allFinite(covariance))
        return std::numeric_limits<double>::quiet_NaN();
    const auto s = scaled(covariance);
    return std::ldexp(RadialDistribution(variancesOf(s.c)).quantile(p), s.k);
}

double sphericalErrorRadius(const Covariance3& covariance, double p) {
    checkProbability(p);
    if (!allFinite(covariance))
        return std::numeric_limits<double>::quiet_NaN();
    const auto s = scaled(covariance);
    return std::ldexp(RadialDistribution(variancesOf(s.c)).quantile(p), s.k);
}

double circularProbability(const Covariance2& covariance, double r) {
    if (!allFinite(covariance))
        return std::numeric_limits<double>::quiet_NaN();
    const auto s = scaled(covariance);
    return RadialDistribution(variancesOf(s.c)).cdf(std::ldexp(r, -s.k));
}

double sphericalProbability(const Covariance3& covariance, double r) {
    if (!allFinite(covariance))
        return std::numeric_limits<double>::quiet_NaN();
    const auto s = scaled(covariance);
    return RadialDistribution(variancesOf(s.c)).cdf(std::ldexp(r, -s.k));
}

ErrorEllipse errorEllipse(const Covariance2& covariance) {
    if (!allFinite(covariance)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan};
    }
    const auto s = scaled(covariance);
    const auto variances = variancesOf(s.c);
    const double xy = (s.c[0][1] + s.c[1][0]) / 2;
    double azimuth = 0.5 * std::atan2(2 * xy, s.c[0][0] - s.c[1][1]) / kRadiansPerDegree;
    if (azimuth <= -90)
        azimuth += 180;
    return {std::ldexp(std::sqrt(variances[0]), s.k), std::ldexp(std::sqrt(variances[1]), s.k), azimuth};
}

AccuracyMeasures accuracyMeasures(const Covariance3& covariance) {
    if (!allFinite(covariance)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, {nan, nan, nan}};
    }
    const Covariance2 horizontal = horizontalOf(covariance);
    // Each scaled on its own: the vertical may dwarf the horizontal by any factor.
    const auto h = scaled(horizontal);
    const auto c = scaled(covariance);
    const RadialDistribution plane(variancesOf(h.c)), space(variancesOf(c.c));
    const double sz = std::sqrt(std::max(covariance[2][2], 0.0));
    AccuracyMeasures m{};
    m.le68 = sz;
    m.le90 = linearErrorRadius(sz, 0.90);
    m.le95 = linearErrorRadius(sz, 0.95);
    m.ce50 = std::ldexp(plane.quantile(0.50), h.k);
    m.ce90 = std::ldexp(plane.quantile(0.90), h.k);
    m.ce95 = std::ldexp(plane.quantile(0.95), h.k);
    m.se50 = std::ldexp(space.quantile(0.50), c.k);
    m.se90 = std::ldexp(space.quantile(0.90), c.k);
    m.se95 = std::ldexp(space.quantile(0.95), c.k);
    m.rmseH = std::ldexp(std::sqrt(std::max(h.c[0][0] + h.c[1][1], 0.0)), h.k);
    m.ellipse = errorEllipse(horizontal);
    return m;
}

} // namespace analysis
