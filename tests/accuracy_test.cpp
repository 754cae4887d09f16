// SPDX-License-Identifier: MIT
// Accuracy measures against closed forms and against an independent reference: the
// distribution function conditioned on the major axis (the library conditions on the minor
// one or integrates over angles), by adaptive Gauss-Legendre quadrature in long double.
#include "Accuracy.h"
#include "CircularRadius.h"
#include "RadialDistribution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using analysis::Covariance2;
using analysis::Covariance3;

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

struct GaussNode {
    long double x, w;
};
constexpr GaussNode kLegendre10[] = {
    {0.148874338981631210884826L, 0.295524224714752870173893L},
    {0.433395394129247190799266L, 0.269266719309996355091227L},
    {0.679409568299024406234327L, 0.219086362515982043995535L},
    {0.865063366688984510732097L, 0.149451349150580593145776L},
    {0.973906528517171720077964L, 0.0666713443086881375935688L},
};

long double gauss(const std::function<long double(long double)>& f, long double a, long double b) {
    const long double mid = (a + b) / 2, half = (b - a) / 2;
    long double sum = 0;
    for (const GaussNode& n : kLegendre10)
        sum += n.w * (f(mid - half * n.x) + f(mid + half * n.x));
    return sum * half;
}

long double adaptive(const std::function<long double(long double)>& f, long double a, long double b, long double whole,
                     long double tolerance, int depth) {
    const long double mid = (a + b) / 2;
    const long double left = gauss(f, a, mid), right = gauss(f, mid, b);
    if (depth >= 30 || std::fabs(left + right - whole) <= tolerance)
        return left + right;
    // Halved per level, but never below what long double can tell apart.
    const long double next = std::max(tolerance / 2, 1e-21L);
    return adaptive(f, a, mid, left, next, depth + 1) + adaptive(f, mid, b, right, next, depth + 1);
}

long double integrate(const std::function<long double(long double)>& f, long double a, long double b) {
    return adaptive(f, a, b, gauss(f, a, b), 1e-19L, 0);
}

long double normalDensity(long double x) { return std::exp(-x * x / 2) / std::sqrt(2 * kPiL); }

// The integral of f over [0, π/2] in pieces split where its features lie, so that no
// panel's nodes can step over one.
long double integrateQuarter(const std::function<long double(long double)>& f, std::vector<long double> cuts) {
    cuts.push_back(0);
    cuts.push_back(kPiL / 2);
    std::sort(cuts.begin(), cuts.end());
    long double sum = 0;
    for (std::size_t i = 1; i < cuts.size(); ++i)
        sum += integrate(f, cuts[i - 1], cuts[i]);
    return sum;
}

// P(l1 u^2 + l2 v^2 <= r^2) given u on the major axis: |v| <= sqrt(r^2 - l1 u^2) / sqrt(l2).
// With u = uc sin t the square root becomes r cos t. The density is a bump at t = 0 about
// 1/uc wide when uc is large; the erf climbs from 0 to 1 near t = π/2 within about sqrt(l2)/r.
long double referencePlanar(long double l1, long double l2, long double r) {
    if (r <= 0)
        return 0;
    if (l2 == 0)
        return std::erf(r / std::sqrt(2 * l1));
    const long double uc = r / std::sqrt(l1);
    const auto f = [&](long double t) {
        return normalDensity(uc * std::sin(t)) * std::erf(r * std::cos(t) / std::sqrt(2 * l2)) * uc * std::cos(t);
    };
    return 2 * integrateQuarter(
                   f, {std::asin(std::min(1.0L, 12 / uc)), std::acos(std::min(1.0L, 8 * std::sqrt(2 * l2) / r))});
}

// Conditioned on the major axis again, with the remaining pair done by referencePlanar.
long double referenceSpatial(long double l1, long double l2, long double l3, long double r) {
    if (l3 == 0)
        return referencePlanar(l1, l2, r);
    const long double uc = r / std::sqrt(l1);
    const auto f = [&](long double t) {
        return normalDensity(uc * std::sin(t)) * referencePlanar(l2, l3, r * std::cos(t)) * uc * std::cos(t);
    };
    return 2 * integrateQuarter(
                   f, {std::asin(std::min(1.0L, 12 / uc)), std::acos(std::min(1.0L, 8 * std::sqrt(2 * l2) / r))});
}

// The exact quantile near r, by one secant step on the reference: good to far below 1e-12
// when r is already that close.
template <typename Cdf> double referenceQuantile(Cdf cdf, double r, double p) {
    const long double r1 = r, r2 = r * (1 + 1e-7L);
    const long double p1 = cdf(r1), p2 = cdf(r2);
    return static_cast<double>(r1 + (p - p1) * (r2 - r1) / (p2 - p1));
}

Covariance2 diagonal2(double s1, double s2) { return {{{s1 * s1, 0}, {0, s2 * s2}}}; }
Covariance3 diagonal3(double s1, double s2, double s3) { return {{{s1 * s1, 0, 0}, {0, s2 * s2, 0}, {0, 0, s3 * s3}}}; }

constexpr double kTolerance = 1e-12;
constexpr double kLevels[] = {0.5, 0.9, 0.95};

struct PlanarShape {
    const char* name;
    double minor; // over the major axis of 1
};

class CircularError : public testing::TestWithParam<PlanarShape> {};

TEST_P(CircularError, MatchesTheReference) {
    const double b = GetParam().minor;
    for (double p : kLevels) {
        const double r = analysis::circularErrorRadius(diagonal2(1, b), p);
        const double exact = referenceQuantile([&](long double x) { return referencePlanar(1, b * b, x); }, r, p);
        EXPECT_NEAR(r, exact, kTolerance * exact) << "p = " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CircularError,
                         testing::Values(PlanarShape{"circle", 1}, PlanarShape{"ratio_0_9", 0.9},
                                         PlanarShape{"ratio_0_5", 0.5}, PlanarShape{"ratio_0_3", 0.3},
                                         PlanarShape{"ratio_0_2", 0.2}, PlanarShape{"ratio_0_16", 0.16},
                                         PlanarShape{"ratio_0_15", 0.15}, PlanarShape{"ratio_0_1", 0.1},
                                         PlanarShape{"ratio_0_03", 0.03}, PlanarShape{"ratio_1e_2", 1e-2},
                                         PlanarShape{"ratio_1e_3", 1e-3}, PlanarShape{"ratio_1e_6", 1e-6}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SpatialShape {
    const char* name;
    double s2, s3; // over the major axis of 1
};

class SphericalError : public testing::TestWithParam<SpatialShape> {};

TEST_P(SphericalError, MatchesTheReference) {
    const double b = GetParam().s2, c = GetParam().s3;
    for (double p : kLevels) {
        const double r = analysis::sphericalErrorRadius(diagonal3(1, b, c), p);
        const double exact =
            referenceQuantile([&](long double x) { return referenceSpatial(1, b * b, c * c, x); }, r, p);
        EXPECT_NEAR(r, exact, kTolerance * exact) << "p = " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SphericalError,
                         testing::Values(SpatialShape{"sphere", 1, 1}, SpatialShape{"typical_survey", 0.94, 0.77},
                                         SpatialShape{"graded", 0.5, 0.25}, SpatialShape{"flat_disc", 1, 0.01},
                                         SpatialShape{"cigar", 0.1, 0.1}, SpatialShape{"elongated_pair", 0.2, 0.05},
                                         SpatialShape{"needle", 1e-3, 1e-3}, SpatialShape{"thin_plate", 0.5, 1e-6},
                                         SpatialShape{"graded_far", 0.1, 1e-3}, SpatialShape{"prolate_wide", 0.3, 0.25},
                                         SpatialShape{"minor_pair_just_rounder", 0.5, 0.26}),
                         [](const auto& info) { return std::string(info.param.name); });

// Closed forms: the normal (1-D), Rayleigh (circle) and Maxwell (sphere) distributions, and
// the exact lower-dimensional limits of degenerate covariances.
TEST(AccuracyClosedForms, NormalRayleighMaxwellAndDegenerateLimits) {
    const double s = 0.3;
    for (double p : {0.5, 0.6826894921370859, 0.9, 0.95, 0.999}) {
        const double z = analysis::twoSidedNormalQuantile(p);
        EXPECT_NEAR(std::erf(z / std::sqrt(2.0)), p, 1e-16) << p;
        EXPECT_NEAR(analysis::circularErrorRadius(diagonal2(s, s), p), s * std::sqrt(-2 * std::log1p(-p)),
                    kTolerance * s)
            << p;
        // Maxwell: P(k) = erf(k / sqrt 2) - sqrt(2 / pi) k exp(-k^2 / 2) = p.
        const double k = analysis::sphericalErrorRadius(diagonal3(1, 1, 1), p);
        EXPECT_NEAR(std::erf(k / std::sqrt(2.0)) - std::sqrt(2 / 3.141592653589793) * k * std::exp(-k * k / 2), p,
                    1e-15)
            << p;
        // One zero axis: the plane is a line, the space a plane; two zero axes: a line.
        EXPECT_EQ(analysis::circularErrorRadius(diagonal2(s, 0), p), analysis::linearErrorRadius(s, p)) << p;
        EXPECT_EQ(analysis::sphericalErrorRadius(diagonal3(s, 0.2, 0), p),
                  analysis::circularErrorRadius(diagonal2(s, 0.2), p))
            << p;
        EXPECT_EQ(analysis::sphericalErrorRadius(diagonal3(0, s, 0), p), analysis::linearErrorRadius(s, p)) << p;
        EXPECT_EQ(analysis::sphericalErrorRadius(diagonal3(0, 0, 0), p), 0.0) << p;
    }
    EXPECT_DOUBLE_EQ(analysis::linearErrorRadius(s, 0.6826894921370859), s);
    EXPECT_NEAR(analysis::linearErrorRadius(1, 0.95), 1.959963984540054, 1e-15);
}

// The probability is the inverse of the radius, continuous across the methods' borders, and
// the radius depends only on the principal axes, not on their direction.
TEST(AccuracyProperties, ProbabilityInvertsRadiusAndRotationChangesNothing) {
    for (double b : {1.0, 0.6, 0.45, 0.2, 0.04, 1e-4}) {
        const Covariance2 c = diagonal2(2, 2 * b);
        for (double p : {0.01, 0.5, 0.95, 0.9999}) {
            const double r = analysis::circularErrorRadius(c, p);
            EXPECT_NEAR(analysis::circularProbability(c, r), p, 1e-14) << b << " " << p;
            const double t = 0.7;
            const double ct = std::cos(t), st = std::sin(t), a2 = 4, b2 = 4 * b * b;
            const Covariance2 rotated = {{{a2 * ct * ct + b2 * st * st, (a2 - b2) * ct * st},
                                          {(a2 - b2) * ct * st, a2 * st * st + b2 * ct * ct}}};
            EXPECT_NEAR(analysis::circularErrorRadius(rotated, p), r, kTolerance * r) << b << " " << p;
        }
        const double s3 = analysis::sphericalErrorRadius(diagonal3(1, b, b / 2), 0.9);
        EXPECT_NEAR(analysis::sphericalProbability(diagonal3(1, b, b / 2), s3), 0.9, 1e-14) << b;
    }
}

TEST(AccuracyMeasures, OfARotatedCovariance) {
    // Axes of 0.2 m and 0.1 m, the major one at 30 degrees from X towards Y; 0.25 m vertical.
    const double a = 0.2, b = 0.1, t = 30 * 3.141592653589793 / 180;
    const double ct = std::cos(t), st = std::sin(t);
    const Covariance3 c = {{{a * a * ct * ct + b * b * st * st, (a * a - b * b) * st * ct, 0},
                            {(a * a - b * b) * st * ct, a * a * st * st + b * b * ct * ct, 0},
                            {0, 0, 0.0625}}};
    const analysis::AccuracyMeasures m = analysis::accuracyMeasures(c);
    EXPECT_NEAR(m.ellipse.semiMajor, a, 1e-15);
    EXPECT_NEAR(m.ellipse.semiMinor, b, 1e-15);
    EXPECT_NEAR(m.ellipse.azimuthDeg, 30, 1e-12);
    EXPECT_DOUBLE_EQ(m.le68, 0.25);
    EXPECT_DOUBLE_EQ(m.le95, analysis::linearErrorRadius(0.25, 0.95));
    EXPECT_DOUBLE_EQ(m.rmseH, std::sqrt(a * a + b * b));
    EXPECT_NEAR(m.ce50, analysis::circularErrorRadius(diagonal2(a, b), 0.5), 1e-15);
    EXPECT_NEAR(m.ce95, analysis::circularErrorRadius(diagonal2(a, b), 0.95), 1e-15);
    EXPECT_NEAR(m.se90, analysis::sphericalErrorRadius(diagonal3(0.25, a, b), 0.9), 1e-15);
    EXPECT_LT(m.ce50, m.ce90);
    EXPECT_LT(m.ce90, m.ce95);
}

// R D R^T for a generic rotation R (angles about X, Y and Z), formed in double.
Covariance3 turned(double l1, double l2, double l3) {
    const double a = 0.3, b = -0.7, c = 1.1;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    const double r[3][3] = {{cb * cc, -cb * sc, sb},
                            {ca * sc + sa * sb * cc, ca * cc - sa * sb * sc, -sa * cb},
                            {sa * sc - ca * sb * cc, sa * cc + ca * sb * sc, ca * cb}};
    const double l[3] = {l1, l2, l3};
    Covariance3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += r[i][k] * l[k] * r[j][k];
    return m;
}

// Shapes the fast closed forms get wrong: needles and plates turned off the axes, thin
// ellipses, and covariances near the ends of the double range.
TEST(AccuracyExactness, TurnedNeedlesThinEllipsesAndExtremeScales) {
    const struct {
        const char* name;
        double l2, l3; // variances over the largest, 1
    } spatial[] = {{"needle_1e-9", 1e-9, 1e-9}, {"needle_1e-12", 1e-12, 1e-12}, {"needle_split", 2e-10, 1e-10},
                   {"plate_1e-10", 1, 1e-10},   {"one_zero_axis", 0.3, 0},      {"two_zero_axes", 0, 0},
                   {"graded_1e-8", 1e-4, 1e-8}};
    for (const auto& shape : spatial) {
        const Covariance3 c = turned(1, shape.l2, shape.l3);
        for (double p : kLevels) {
            const double r = analysis::sphericalErrorRadius(c, p);
            const double exact =
                referenceQuantile([&](long double x) { return referenceSpatial(1, shape.l2, shape.l3, x); }, r, p);
            EXPECT_NEAR(r, exact, kTolerance * exact) << shape.name << " p = " << p;
        }
    }
    // The ellipse's minor axis against the determinant of the very matrix, in binary128,
    // where every product of two doubles is exact.
    for (double ratio : {1e3, 1e6, 1e8}) {
        const double t = 0.4, ct = std::cos(t), st = std::sin(t), b2 = 1 / (ratio * ratio);
        const Covariance2 c = {
            {{ct * ct + b2 * st * st, (1 - b2) * ct * st}, {(1 - b2) * ct * st, st * st + b2 * ct * ct}}};
        const __float128 det = static_cast<__float128>(c[0][0]) * c[1][1] - static_cast<__float128>(c[0][1]) * c[0][1];
        const long double mean = (static_cast<long double>(c[0][0]) + c[1][1]) / 2,
                          half = (static_cast<long double>(c[0][0]) - c[1][1]) / 2;
        const long double large = mean + std::hypot(half, static_cast<long double>(c[0][1]));
        const double minor = std::sqrt(static_cast<double>(static_cast<long double>(det) / large));
        const analysis::ErrorEllipse e = analysis::errorEllipse(c);
        EXPECT_NEAR(e.semiMinor, minor, kTolerance * minor) << "ratio " << ratio;
        EXPECT_NEAR(e.semiMajor, std::sqrt(static_cast<double>(large)), 1e-15) << "ratio " << ratio;
    }
    // 2^-500 and 2^500 times a graded shape (about 1e-150 and 1e150): the radii scale by
    // exactly 2^-250 and 2^250.
    const Covariance3 base = turned(1, 0.25, 0.0625);
    const analysis::AccuracyMeasures m = analysis::accuracyMeasures(base);
    for (int e : {-500, 500, -1000, 1000}) {
        Covariance3 c = base;
        for (auto& row : c)
            for (double& x : row)
                x = std::ldexp(x, e);
        const analysis::AccuracyMeasures s = analysis::accuracyMeasures(c);
        for (auto [scaledValue, value] : {std::pair{s.se95, m.se95},
                                          {s.se50, m.se50},
                                          {s.ce95, m.ce95},
                                          {s.ellipse.semiMinor, m.ellipse.semiMinor},
                                          {s.rmseH, m.rmseH}}) {
            const double expected = std::ldexp(value, e / 2);
            EXPECT_NEAR(scaledValue, expected, kTolerance * expected) << "2^" << e;
        }
    }
}

TEST(AccuracyDomain, BadArgumentsAreRefusedAndOverflowGivesNotANumber) {
    EXPECT_THROW(analysis::circularErrorRadius(diagonal2(1, 1), 0), std::domain_error);
    EXPECT_THROW(analysis::circularErrorRadius(diagonal2(1, 1), 1), std::domain_error);
    EXPECT_THROW(analysis::linearErrorRadius(1, std::nan("")), std::domain_error);
    const Covariance2 indefinite = {{{1, 2}, {2, 1}}};
    EXPECT_THROW(analysis::circularErrorRadius(indefinite, 0.5), std::domain_error);
    // A rounding-size negative eigenvalue, as a single-precision covariance can have, is zero.
    const Covariance2 rounding = {{{1, 1}, {1, 1 - 1e-9}}};
    EXPECT_NEAR(analysis::circularErrorRadius(rounding, 0.95), analysis::linearErrorRadius(std::sqrt(2.0), 0.95), 1e-8);
    Covariance3 overflow = diagonal3(1, 1, 1);
    overflow[0][0] = INFINITY;
    const analysis::AccuracyMeasures m = analysis::accuracyMeasures(overflow);
    EXPECT_TRUE(std::isnan(m.ce90) && std::isnan(m.se95) && std::isnan(m.ellipse.semiMajor));
}

} // namespace

namespace {

// The survey's fast 95 % radius against the exact one, over ellipses of every shape, size and
// orientation: within 1e-9, relatively.
TEST(CircularRadius, EqualsTheExactRadius) {
    const analysis::CircularRadius fast(0.95);
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> unit(0, 1);
    double worst = 0;
    for (int i = 0; i < 20000; ++i) {
        const double q = i < 200 ? i / 199.0 : std::pow(unit(random), 1 + 4 * unit(random));
        const double turn = 3.14159 * unit(random), major = std::exp(20 * unit(random) - 10);
        const double c = std::cos(turn), s = std::sin(turn);
        const analysis::Covariance2 m = {{{major * (c * c + q * s * s), major * (1 - q) * c * s},
                                          {major * (1 - q) * c * s, major * (s * s + q * c * c)}}};
        const double exact = analysis::circularErrorRadius(m, 0.95);
        worst = std::max(worst, std::fabs(fast(m) - exact) / exact);
    }
    EXPECT_LT(worst, 1e-9);
    EXPECT_EQ(fast({{{0, 0}, {0, 0}}}), 0);
    EXPECT_TRUE(std::isnan(fast({{{std::nan(""), 0}, {0, 1}}})));
}

} // namespace
