// SPDX-License-Identifier: MIT
#include "SymmetricEigen.h"

#include "ObservationSet.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace analysis {

namespace {

// a b - c d with one rounding's worth of error (Kahan): the small eigenvalue of a thin ellipse
// is the tiny difference of two nearly equal products.
double productDifference(double a, double b, double c, double d) {
    const double cd = c * d;
    return std::fma(a, b, -cd) + std::fma(-c, d, cd);
}

} // namespace

std::array<double, 2> symmetricEigenvalues(const std::array<std::array<double, 2>, 2>& a) {
    const double mean = (a[0][0] + a[1][1]) / 2, half = (a[0][0] - a[1][1]) / 2;
    const double off = (a[0][1] + a[1][0]) / 2;
    const double radius = std::hypot(half, off);
    const double large = mean + radius;
    // mean - radius would cancel for a thin ellipse: the product of the two is the determinant.
    const double small = large > 0 ? productDifference(a[0][0], a[1][1], off, off) / large : mean - radius;
    return {large, small};
}

// The trigonometric solution of the characteristic cubic (Smith, CACM 4, 1961). Close
// eigenvalues come out less precisely than separate ones, but a radial distribution depends
// on them symmetrically, so its quantiles feel that only to second order.
std::array<double, 3> symmetricEigenvalues(const std::array<std::array<double, 3>, 3>& source) {
    std::array<std::array<double, 3>, 3> a{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i][j] = (source[i][j] + source[j][i]) / 2;
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    std::array<double, 3> values{};
    if (off == 0) {
        values = {a[0][0], a[1][1], a[2][2]};
    } else {
        const double q = (a[0][0] + a[1][1] + a[2][2]) / 3;
        const double d0 = a[0][0] - q, d1 = a[1][1] - q, d2 = a[2][2] - q;
        const double p = std::sqrt((d0 * d0 + d1 * d1 + d2 * d2 + 2 * off) / 6);
        // det((A - qI) / p) / 2, which lies in [-1, 1] up to rounding.
        const double det = d0 * (d1 * d2 - a[1][2] * a[1][2]) - a[0][1] * (a[0][1] * d2 - a[1][2] * a[0][2]) +
                           a[0][2] * (a[0][1] * a[1][2] - d1 * a[0][2]);
        const double half = std::clamp(det / (2 * p * p * p), -1.0, 1.0);
        const double angle = std::acos(half) / 3;
        values[0] = q + 2 * p * std::cos(angle);
        values[2] = q + 2 * p * std::cos(angle + 2 * kPi / 3);
        values[1] = 3 * q - values[0] - values[2];
    }
    std::sort(values.begin(), values.end(), std::greater<>());
    // Near a double root, and for eigenvalues far below the largest, the cubic's solution is
    // good only to about the square root of the rounding relative to the largest (a needle's
    // two small axes came out as 4.2e-9 and -4.0e-9): Jacobi rotations keep them to rounding.
    const double largest = std::max(std::fabs(values[0]), std::fabs(values[2]));
    const double gap = std::min(values[0] - values[1], values[1] - values[2]);
    if (off != 0 && (std::fabs(values[2]) < 1e-4 * largest || gap < 1e-4 * largest))
        return symmetricEigenSystem<3>(a).values;
    return values;
}

} // namespace analysis
