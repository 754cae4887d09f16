// SPDX-License-Identifier: MIT
// The distance from the origin of a zero-mean normal vector in up to three dimensions,
// given the variances along its principal axes: its distribution function and quantiles.
#pragma once

#include <array>

namespace analysis {

// The distribution function, its complement (each without cancellation where the form
// allows) and its first two derivatives, at one radius.
struct RadialDistributionValue {
    double p, q, d1, d2;
};

class RadialDistribution {
public:
    // Variances in any order, each >= 0 and finite.
    explicit RadialDistribution(std::array<double, 3> variances);

    double cdf(double r) const;      // P(|x| <= r)
    double quantile(double p) const; // the r with cdf(r) = p, 0 < p < 1

private:
    using Value = RadialDistributionValue;

    // The trapezoid rule of the polar forms: n intervals on [0, π/2], n chosen for an error
    // below 2 exp(-2 exponent). Over the pair (1, l2) with pole l3, or, with `poleLargest`,
    // over the pair (l2, l3) with pole 1, whichever pair is rounder. Its nodes' data depend on
    // the shape alone, so small rules keep them.
    class PolarRule {
    public:
        // 1/A of the pair's variance A at the node, the factor of r in the pole's function,
        // and (pole largest) that function's weight.
        struct Node {
            double inverse, poleFactor, weight;
        };
        struct Mean {
            double f0, f1, f2;
        };
        PolarRule() = default;
        PolarRule(double l2, double l3, double exponent, bool poleLargest = false);
        int intervals() const { return m_intervals; }
        // The mean of integrand(node), which returns the sums' three integrands.
        template <typename Integrand> Mean mean(Integrand integrand) const;

    private:
        static constexpr int kCached = 128;
        Node node(double cos2) const;
        double m_l2 = 1, m_l3 = 0;
        bool m_poleLargest = false;
        int m_intervals = 1;
        std::array<Node, kCached + 1> m_nodes; // the first m_intervals + 1 are set
    };

    // r in units of the largest standard deviation; `precise` to rounding, else a first look;
    // `upper` where the complement is wanted exactly rather than the function.
    Value evaluate(double r, bool precise, bool upper) const;
    Value planar(double r, bool precise, bool upper) const;
    Value spatial(double r, bool precise, bool upper) const;
    double initialGuess(double p) const;

    double m_scale = 0;         // the largest standard deviation
    double m_l2 = 0, m_l3 = 0;  // the other variances over the largest, descending
    int m_dimensions = 0;       // axes with a variance that counts
    bool m_poleLargest = false; // three axes: the polar rule runs over (l2, l3), the rounder pair
    PolarRule m_rough, m_precise;
};

// The two-sided standard normal quantile: P(|z| <= x) = p.
double twoSidedNormalQuantile(double p);

} // namespace analysis
