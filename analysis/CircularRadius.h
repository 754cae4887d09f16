// SPDX-License-Identifier: MIT
// The horizontal radius holding a probability p of a bivariate normal error, fast enough for
// every point of a survey: the exact radius (circularErrorRadius) of a unit major axis, as a
// function of the ratio of the two variances, interpolated by a Chebyshev series fitted once to
// exact values. Within 1e-9 of the exact radius, relatively, whatever the ellipse (tested):
// far below the single precision a survey stores it in.
#pragma once

#include "Accuracy.h"

#include <vector>

namespace analysis {

class CircularRadius {
public:
    explicit CircularRadius(double p);
    double operator()(const Covariance2& covariance) const;

private:
    std::vector<double> m_coefficients; // of the radius over q = minor / major variance, on [0, 1]
};

} // namespace analysis
