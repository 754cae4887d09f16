// What the dialog does not show: which sensor limits the point, and standard accuracy measures.
#pragma once

#include "Matrix.h"
#include "Propagation.h"

#include <array>
#include <string_view>
#include <vector>

enum Component { COMP_X, COMP_Y, COMP_Z, COMP_HORIZONTAL, COMP_COUNT }; // vertical is Z

// One observation's share: J(r,k)^2 * sigma_k^2 for X, Y, Z, and X + Y for horizontal.
struct BudgetTerm {
    std::size_t observation;
    std::array<double, COMP_COUNT> variance;
};

struct BudgetGroup {
    std::string_view sensor; // "GNSS position", "INS attitude", ...
    std::array<double, COMP_COUNT> variance; // the sum of its terms
    std::vector<BudgetTerm> terms;           // largest first
};

struct ErrorBudget {
    std::array<double, COMP_COUNT> total; // sum over all terms
    std::vector<BudgetGroup> groups;      // largest first, by X + Y + Z
};

ErrorBudget ComputeBudget(const Linearization& model);

struct EllipseAxes {
    double major, minor; // 1-sigma semi-axes, m
    double azimuthDeg;   // direction of the major axis, degrees from +X towards +Y, in (-90, 90]
};

struct AccuracyMeasures {
    double le1Sigma, le90, le95; // vertical: |Z| lies within at 68.3 %, 90 %, 95 %
    double ce90, ce95;       // horizontal circular error for the actual 2 x 2 covariance
    EllipseAxes ellipse;
    double se90, se95;       // 3-D spherical error for the full covariance
};

AccuracyMeasures ComputeAccuracy(const Matrix& covariance);

// The radius within which a zero-mean normal vector with these standard deviations along
// independent axes falls with probability p (1, 2 or 3 axes).
double RadialQuantile(const std::vector<double>& sigmas, double p);
