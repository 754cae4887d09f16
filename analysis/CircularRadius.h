// SPDX-License-Identifier: MIT
// The horizontal radius holding a probability p of a bivariate normal error, fast enough for
// every point of a survey: the exact radius (circularErrorRadius) of a unit major axis, as a
// function of the ratio of the two variances, interpolated by a polynomial of degree nine on
// each eighth of the ratio's range, fitted once to exact values at its Chebyshev nodes and
// evaluated by Estrin's scheme (a few products deep, not a chain of ten). Within 1e-9 of the
// exact radius, relatively, whatever the ellipse (tested; 1e-11 seen): far below the single
// precision a survey stores it in.
#pragma once

#include "Accuracy.h"

#include <vector>

namespace analysis {

class CircularRadius {
public:
    explicit CircularRadius(double p);
    double operator()(const Covariance2& covariance) const;

private:
    // Of the radius over q = minor / major variance: kTerms for each of kPieces equal pieces of
    // [0, 1], as the powers of x in [-1, 1] across the piece (the evaluation is written for ten).
    static constexpr std::size_t kPieces = 8, kTerms = 10;
    std::vector<double> m_coefficients;
};

} // namespace analysis
