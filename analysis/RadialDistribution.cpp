// SPDX-License-Identifier: MIT
#include "RadialDistribution.h"

#include "ObservationSet.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

// Three exact one-dimensional forms of P(|x| <= r), each used where it converges fastest
// (radii here are in units of the largest standard deviation, whose variance is 1):
//
// - Whitened polar form: with x = (u, sqrt(l2) v) and (u, v) = rho (cos phi, sin phi), rho^2
//   is chi-square with two degrees of freedom, so P = 1 - mean over phi of exp(-r^2 / 2A(phi)),
//   A = cos^2 phi + l2 sin^2 phi. In three dimensions the smallest axis l3 joins as a pole in
//   closed form, leaving one erf per angle. Both integrands are periodic in 2 phi, analytic
//   and bounded by 1 in the strip |Im 2 phi| < acosh((1 + l2) / (1 - l2)), where Re A > 0;
//   so the trapezoid rule with n intervals on [0, π/2] errs by at most 2 / (e^{2 n tau} - 1)
//   (Trefethen and Weideman, SIAM Review 56, 2014, theorem 3.2). n follows from that bound.
//   Where the minor pair (l2, l3) is rounder than (1, l2), as for a cigar, the rule runs over
//   that pair with the largest axis as the pole: its share is then Dawson's function of
//   r √((1 - A)/(2A)), analytic wherever A is not 0, so the same strip, now of the ratio
//   l3 / l2, bounds the rule; a pair with l2 = l3 needs one node.
// - Conditional form: given the minor coordinate v, the major one needs |u| <= sqrt(r^2 -
//   l2 v^2), an erf. With v = (r / sqrt l2) sin t the integrand is entire and periodic in t,
//   and the trapezoid rule converges faster than geometrically; used for elongated shapes
//   of moderate size, refined until two levels agree.
// - Very elongated shapes (r / sqrt(l2) >= 12): the same conditional form is smooth over the
//   whole normal weight of the minor coordinates, and ten-point Gauss-Hermite (five nodes by
//   symmetry) is exact to rounding.
//
// Quantiles: a moment-matched chi-square guess, then Halley steps on P(r) = p inside a
// bracket, with P' and P'' from the same sums.

namespace analysis {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kTwoOverSqrtPi = 1.1283791670955126;

// Variances this far below the largest change no radius in double precision.
constexpr double kNegligible = 1e-30;
// Beyond this many minor standard deviations the conditional form needs no angle rule.
constexpr double kHermiteReach = 12;
// e^{-2 n tau} below these, by the bound above: to rounding, and for a first look.
constexpr double kPreciseExponent = 20, kRoughExponent = 7.3;
// Planar shapes this round take the polar form, whose nodes cost one exp each (about 10/√l2
// of them); thinner ones the conditional form, which converges in fewer nodes of three
// functions each.
constexpr double kPolarPlanar = 0.025;

// Probabilists' Gauss-Hermite, ten points folded onto the five positive nodes (weights sum to 1).
struct HermiteNode {
    double v, w;
};
constexpr HermiteNode kHermite[] = {
    {0.48493570751549765305, 0.68928466986403808575},  {1.4659890943911581833, 0.27096740596053547113},
    {2.4843258416389545809, 0.038223161001540571209},  {3.5818234835519269228, 0.0015161418686244353401},
    {4.8594628283323121502, 8.6213052614365734644e-6},
};

// cos^2 of jπ/(2N) on [0, π/2] for the conditional form's refinement; sin^2 is entry N - j.
constexpr int kFinest = 1024;
struct FineTable {
    std::array<double, kFinest + 1> cos2{};
    FineTable() {
        for (int j = 0; j <= kFinest; ++j) {
            const double c = std::cos(j * (kPi / 2) / kFinest);
            cos2[j] = c * c;
        }
        cos2[kFinest] = 0;
    }
};
const FineTable& fineTable() {
    static const FineTable table;
    return table;
}

// Sums of an integrand and of the integrands of P' and P''.
struct Sums {
    double f0 = 0, f1 = 0, f2 = 0;
    void add(const Sums& s, double w) {
        f0 += w * s.f0;
        f1 += w * s.f1;
        f2 += w * s.f2;
    }
    Sums over(double n) const { return {f0 / n, f1 / n, f2 / n}; }
};

// The mean over [0, π/2] of an integrand that is even about both ends (so periodic), by the
// trapezoid rule on the fine table; with `refine`, doubling the intervals until two levels
// agree to 3e-8: convergence is faster than geometric, so the finer level is then right to
// rounding.
template <typename Node> Sums refinedMean(Node node, int intervals, bool refine) {
    int stride = kFinest / intervals;
    Sums sum;
    sum.add(node(0), 0.5);
    sum.add(node(kFinest), 0.5);
    for (int j = stride; j < kFinest; j += stride)
        sum.add(node(j), 1.0);
    double previous = sum.f0 / intervals;
    while (refine && stride > 1) {
        const int half = stride / 2;
        for (int j = half; j < kFinest; j += stride)
            sum.add(node(j), 1.0);
        stride = half;
        intervals *= 2;
        if (std::fabs(sum.f0 / intervals - previous) <= 3e-8)
            break;
        previous = sum.f0 / intervals;
    }
    return sum.over(intervals);
}

// Abramowitz and Stegun 26.2.23: the standard normal x with P(z > x) = q <= 1/2, to 4.5e-4.
double roughNormalQuantile(double q) {
    const double t = std::sqrt(-2 * std::log(q));
    return t -
           (2.515517 + 0.802853 * t + 0.010328 * t * t) / (1 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t * t * t);
}

// Dawson's function F(x) = exp(-x^2) ∫_0^x exp(t^2) dt, by Rybicki's sum (Numerical Recipes,
// 2nd ed., 6.10) with h = 1/4, whose error exp(-(π/2h)^2) is far below rounding; within 1e-15
// relative for every x (checked against 40-digit values), a Taylor series near 0.
double dawson(double x) {
    constexpr double h = 0.25;
    constexpr int kTerms = 16; // exp(-((2 kTerms - 1) h)^2) and the growth of e1: below 1e-18
    static const auto weights = [] {
        std::array<double, kTerms> c{};
        for (int i = 0; i < kTerms; ++i)
            c[i] = std::exp(-((2 * i + 1) * h) * ((2 * i + 1) * h));
        return c;
    }();
    const double ax = std::fabs(x);
    if (ax < 0.2) { // sum of (-1)^n (2x^2)^n x / (2n + 1)!!
        const double x2 = x * x;
        double term = x, sum = x;
        for (int n = 1; n < 12; ++n) {
            term *= -2 * x2 / (2 * n + 1);
            sum += term;
        }
        return sum;
    }
    const double n0 = 2 * std::nearbyint(0.5 * ax / h);
    const double xp = ax - n0 * h;
    double e1 = std::exp(2 * xp * h);
    const double e2 = e1 * e1;
    double d1 = n0 + 1, d2 = d1 - 2, sum = 0;
    for (double c : weights) {
        sum += c * (e1 / d1 + 1 / (d2 * e1));
        d1 += 2;
        d2 -= 2;
        e1 *= e2;
    }
    return std::copysign(0.5641895835477562869 * std::exp(-xp * xp) * sum, x); // 1/√π
}

// erf(x) / x, also for x near 0.
double erfOverX(double x) {
    if (x < 0.05) {
        const double x2 = x * x;
        return kTwoOverSqrtPi * (1 - x2 / 3 + x2 * x2 / 10 - x2 * x2 * x2 / 42 + x2 * x2 * x2 * x2 / 216);
    }
    return std::erf(x) / x;
}

// One Gauss-Hermite node of the conditional form: erf(q) with q^2 = half the room left on the
// major axis, and the first two derivatives of erf(q) with respect to r.
// With `upper`, the complement erfc(q) is summed instead (each stands for 1 minus the other).
RadialDistributionValue hermiteTerm(RadialDistributionValue sum, double w, double r, double q2, bool upper) {
    const double q = std::sqrt(q2);
    const double e = kTwoOverSqrtPi / 2 * std::exp(-q2) / q;
    (upper ? sum.q : sum.p) += w * (upper ? std::erfc(q) : std::erf(q));
    return {sum.p, sum.q, sum.d1 + w * e * r, sum.d2 + w * e * (1 - r * r - r * r / (2 * q2))};
}

RadialDistributionValue completed(RadialDistributionValue v, bool upper) {
    (upper ? v.p : v.q) = 1 - (upper ? v.q : v.p);
    return v;
}

} // namespace

namespace {

// cos^2 of jπ/(2n), j = 0..n, for every rule of up to kCachedIntervals intervals; built once.
constexpr int kCachedIntervals = 128;
double quarterTurnCos2(int j, int n) {
    if (2 * j == n)
        return 0.5;
    if (j == n)
        return 0;
    const double c = std::cos(j * (kPi / 2) / n);
    return c * c;
}
const std::array<double, kCachedIntervals + 1>& cachedCos2(int n) {
    static const auto tables = [] {
        std::array<std::array<double, kCachedIntervals + 1>, kCachedIntervals + 1> t{};
        for (int m = 1; m <= kCachedIntervals; ++m)
            for (int j = 0; j <= m; ++j)
                t[m][j] = quarterTurnCos2(j, m);
        return t;
    }();
    return tables[n];
}

} // namespace

RadialDistribution::PolarRule::PolarRule(double l2, double l3, double exponent, bool poleLargest)
    : m_l2(l2), m_l3(l3), m_poleLargest(poleLargest) {
    // tau = acosh((1 + ratio) / (1 - ratio)) of the pair's ratio; a round pair has a constant integrand.
    const double ratio = poleLargest ? l3 / l2 : l2;
    const double tau = ratio >= 1 ? std::numeric_limits<double>::infinity() : std::acosh((1 + ratio) / (1 - ratio));
    const double n = std::ceil(exponent / tau);
    m_intervals = n < 1 ? 1 : n > 1e6 ? 1000000 : static_cast<int>(n);
    if (m_intervals <= kCached) {
        const auto& cos2 = cachedCos2(m_intervals);
        for (int j = 0; j <= m_intervals; ++j)
            m_nodes[j] = node(cos2[j]);
    }
}

// 1/A, and for a pole l3 > 0 the factor sqrt((A - l3) / (2 A l3)) of r in its erf; with the
// largest axis as the pole, A = l3 + (l2 - l3) cos^2, the factor sqrt((1 - A) / 2A) of r in
// Dawson's function and its weight (2/√π) sqrt(A / (1 - A)).
RadialDistribution::PolarRule::Node RadialDistribution::PolarRule::node(double cos2) const {
    if (m_poleLargest) {
        const double a = m_l3 + (m_l2 - m_l3) * cos2;
        const double rest = (1 - m_l2) + (m_l2 - m_l3) * (1 - cos2); // 1 - A, without cancellation
        return {1 / a, std::sqrt(rest / (2 * a)), kTwoOverSqrtPi * std::sqrt(a / rest)};
    }
    const double excess = (m_l2 - m_l3) + (1 - m_l2) * cos2; // A - l3, without cancellation
    const double inverse = 1 / (m_l3 + excess);
    return {inverse, m_l3 > 0 ? std::sqrt(excess * inverse / (2 * m_l3)) : 0, 1};
}

template <typename Integrand>
RadialDistribution::PolarRule::Mean RadialDistribution::PolarRule::mean(Integrand integrand) const {
    const bool cached = m_intervals <= kCached;
    const auto at = [&](int j) { return cached ? m_nodes[j] : node(quarterTurnCos2(j, m_intervals)); };
    Sums sum;
    sum.add(integrand(at(0)), 0.5);
    sum.add(integrand(at(m_intervals)), 0.5);
    for (int j = 1; j < m_intervals; ++j)
        sum.add(integrand(at(j)), 1.0);
    const Sums m = sum.over(m_intervals);
    return {m.f0, m.f1, m.f2};
}

RadialDistribution::RadialDistribution(std::array<double, 3> variances) {
    std::sort(variances.begin(), variances.end(), std::greater<>());
    for (double v : variances)
        if (!(v >= 0) || !std::isfinite(v))
            throw std::domain_error("variances must be finite and not negative");
    if (variances[0] == 0)
        return;
    m_scale = std::sqrt(variances[0]);
    m_l2 = variances[1] / variances[0];
    m_l3 = variances[2] / variances[0];
    if (m_l2 < kNegligible)
        m_l2 = 0;
    if (m_l3 < kNegligible)
        m_l3 = 0;
    m_dimensions = m_l2 == 0 ? 1 : m_l3 == 0 ? 2 : 3;
    m_poleLargest = m_dimensions == 3 && m_l3 / m_l2 > m_l2;
    if (m_dimensions == 3 || (m_dimensions == 2 && m_l2 >= kPolarPlanar)) {
        m_rough = PolarRule(m_l2, m_l3, kRoughExponent, m_poleLargest);
        m_precise = PolarRule(m_l2, m_l3, kPreciseExponent, m_poleLargest);
    }
}

double RadialDistribution::cdf(double r) const {
    if (std::isnan(r))
        return r;
    if (r <= 0)
        return 0;
    if (m_dimensions == 0 || std::isinf(r))
        return 1;
    return std::clamp(evaluate(r / m_scale, true, false).p, 0.0, 1.0);
}

RadialDistribution::Value RadialDistribution::evaluate(double r, bool precise, bool upper) const {
    switch (m_dimensions) {
    case 1: {
        const double density = kTwoOverSqrtPi / kSqrt2 * std::exp(-r * r / 2);
        const double side = upper ? std::erfc(r / kSqrt2) : std::erf(r / kSqrt2);
        return completed({side, side, density, -r * density}, upper);
    }
    case 2:
        return planar(r, precise, upper);
    default:
        return spatial(r, precise, upper);
    }
}

RadialDistribution::Value RadialDistribution::planar(double r, bool precise, bool upper) const {
    const double l2 = m_l2, r2 = r * r;
    if (l2 >= kPolarPlanar) { // whitened polar form
        const auto m = (precise ? m_precise : m_rough).mean([&](PolarRule::Node node) {
            const double e = std::exp(-r2 / 2 * node.inverse);
            return Sums{e, r * node.inverse * e, (1 - r2 * node.inverse) * node.inverse * e};
        });
        return {1 - m.f0, m.f0, m.f1, m.f2};
    }
    if (r / std::sqrt(l2) >= kHermiteReach) { // Gauss-Hermite over the minor coordinate
        Value value{0, 0, 0, 0};
        for (const HermiteNode& n : kHermite)
            value = hermiteTerm(value, n.w, r, (r2 - l2 * n.v * n.v) / 2, upper);
        return completed(value, upper);
    }
    // Conditional form in the angle t: P = (2/π)∫ exp(-r² sin²t / 2l2) erf(r cos t/√2) (r/√l2) cos t dt,
    // P' = (2r/π√l2) ∫ exp(-r² w) dt and P'' = (2/π√l2) ∫ (1 - 2r² w) exp(-r² w) dt,
    // w = sin²t / 2l2 + cos²t / 2, all over [0, π/2].
    const auto& cos2 = fineTable().cos2;
    const auto node = [&](int j) {
        const double c2 = cos2[j], s2 = cos2[kFinest - j];
        const double minor = std::exp(-r2 * s2 / (2 * l2));
        const double both = minor * std::exp(-r2 * c2 / 2);
        const double w = s2 / (2 * l2) + c2 / 2;
        const double c = std::sqrt(c2);
        return Sums{minor * std::erf(r * c / kSqrt2) * c, both, (1 - 2 * r2 * w) * both};
    };
    const Sums s = refinedMean(node, 8, precise);
    const double k = 1 / std::sqrt(l2); // the mean over [0, π/2] is the integral times 2/π
    const double inside = std::sqrt(kPi / 2) * r * k * s.f0;
    return {inside, 1 - inside, r * k * s.f1, k * s.f2};
}

RadialDistribution::Value RadialDistribution::spatial(double r, bool precise, bool upper) const {
    const double l2 = m_l2, l3 = m_l3, r2 = r * r;
    // Gauss-Hermite over both minor coordinates takes 25 nodes: a polar rule over a rounder
    // minor pair takes fewer.
    const bool fewNodes = m_poleLargest && m_precise.intervals() < 16;
    if (r / std::sqrt(l2) >= kHermiteReach && !fewNodes) {
        Value value{0, 0, 0, 0};
        for (const HermiteNode& a : kHermite)
            for (const HermiteNode& b : kHermite)
                value = hermiteTerm(value, a.w * b.w, r, (r2 - l2 * a.v * a.v - l3 * b.v * b.v) / 2, upper);
        return completed(value, upper);
    }
    if (m_poleLargest) {
        // Polar form over the pair (l2, l3), the largest axis the pole: P = erf(r/√2) - g M0
        // with g = exp(-r²/2) and M0 the mean of w F(y), y = r √((1 - A)/(2A)); its derivatives
        // from d/dr [g F(y)] = g (q - r F / A) and F'(y) = 1 - 2 y F.
        const double g = std::exp(-r2 / 2);
        const auto m = (precise ? m_precise : m_rough).mean([&](PolarRule::Node node) {
            const double y = r * node.poleFactor, f = dawson(y);
            const double h = node.poleFactor - r * f * node.inverse;
            return Sums{node.weight * f, node.weight * h,
                        node.weight * (-r * h - (f + y * (1 - 2 * y * f)) * node.inverse)};
        });
        const double density = std::sqrt(2 / kPi) * g;
        return {std::erf(r / kSqrt2) - g * m.f0, std::erfc(r / kSqrt2) + g * m.f0, density - g * m.f1,
                -r * density - g * m.f2};
    }
    // Whitened polar form over the pair (1, l2); the smallest axis l3 is the pole, and for an
    // equatorial variance A >= l3 the pole's share is erf(r √((A - l3)/(2 A l3))) / √(1 - l3/A).
    const double pole = std::erf(r / std::sqrt(2 * l3));
    const double poleDensity = std::sqrt(2 / (kPi * l3)) * std::exp(-r2 / (2 * l3));
    const double rOverPole = r / std::sqrt(2 * l3);
    const auto m = (precise ? m_precise : m_rough).mean([&](PolarRule::Node node) {
        const double term = std::exp(-r2 / 2 * node.inverse) * erfOverX(r * node.poleFactor) * rOverPole;
        const double d1 = r * node.inverse;
        return Sums{term, d1 * term, (1 - r2 * node.inverse) * node.inverse * term + d1 * poleDensity};
    });
    return {pole - m.f0, std::erfc(r / std::sqrt(2 * l3)) + m.f0, m.f1, m.f2};
}

// Patnaik's two-moment chi-square match with the Wilson-Hilferty cube: within a few percent.
double RadialDistribution::initialGuess(double p) const {
    const double sum = 1 + m_l2 + m_l3, sumSquares = 1 + m_l2 * m_l2 + m_l3 * m_l3;
    const double scale = sumSquares / sum, dof = sum * sum / sumSquares;
    const double z = p >= 0.5 ? roughNormalQuantile(1 - p) : -roughNormalQuantile(p);
    const double h = 2 / (9 * dof);
    const double cube = std::max(1 - h + z * std::sqrt(h), 0.05);
    return std::sqrt(scale * dof * cube * cube * cube);
}

// Halley's method converges cubically: once a step taken from a precise value is below
// 2e-5 of the radius, what is left is far below 1e-13. The first value is only a first look.
double RadialDistribution::quantile(double p) const {
    if (!(p > 0 && p < 1))
        throw std::domain_error("a probability must lie strictly between 0 and 1");
    if (m_dimensions == 0)
        return 0;
    if (m_dimensions == 1)
        return m_scale * twoSidedNormalQuantile(p);
    double r = initialGuess(p), lo = 0, hi = std::numeric_limits<double>::infinity();
    for (int iteration = 0; iteration < 100; ++iteration) {
        const bool precise = iteration > 0;
        const Value v = evaluate(r, precise, p > 0.5);
        // Above the median the complement is the better-conditioned side.
        const double f = p > 0.5 ? (1 - p) - v.q : v.p - p;
        if (precise) { // a first look may lie on the wrong side of p: it moves no bound
            if (f == 0)
                break;
            (f < 0 ? lo : hi) = r;
        }
        double step = -f / v.d1;
        const double halley = 1 - f * v.d2 / (2 * v.d1 * v.d1);
        if (halley > 0.5 && std::isfinite(halley))
            step /= halley;
        double next = r + step;
        if (!(next > lo && next < hi)) // outside the bracket: halve it, or widen it
            next = std::isinf(hi) ? 2 * r : (lo + hi) / 2;
        const bool converged = precise && std::fabs(next - r) <= 2e-5 * r;
        r = next;
        if (converged || hi - lo <= 4 * std::numeric_limits<double>::epsilon() * r)
            break;
    }
    return m_scale * r;
}

namespace {

// A rough start, then Halley steps on erf or erfc, whichever keeps the difference from p exact.
double solveTwoSidedNormalQuantile(double p) {
    const double tail = 1 - p; // P(|z| > x)
    double x = roughNormalQuantile(tail / 2);
    for (int i = 0; i < 6; ++i) {
        const double g = p < 0.5 ? std::erf(x / kSqrt2) - p : tail - std::erfc(x / kSqrt2);
        const double d = kTwoOverSqrtPi / kSqrt2 * std::exp(-x * x / 2); // g'; g'' = -x g'
        const double step = -g / d / (1 + x * g / (2 * d));
        x += step;
        if (std::fabs(step) <= 1e-15 * x)
            break;
    }
    return x;
}

} // namespace

double twoSidedNormalQuantile(double p) {
    if (!(p > 0 && p < 1))
        throw std::domain_error("a probability must lie strictly between 0 and 1");
    // The levels every report states are solved once.
    static const double z50 = solveTwoSidedNormalQuantile(0.5), z90 = solveTwoSidedNormalQuantile(0.9),
                        z95 = solveTwoSidedNormalQuantile(0.95);
    return p == 0.5 ? z50 : p == 0.9 ? z90 : p == 0.95 ? z95 : solveTwoSidedNormalQuantile(p);
}

} // namespace analysis
