// SPDX-License-Identifier: MIT
#include "Coverage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace analysis {

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A swath's beams from tilt - halfField to tilt + halfField over ground z = -H + t y (t > 0:
// rising toward positive angles). A beam at angle a lands at y = H tan a / (1 + t tan a), where
// cos a + t sin a > 0; a point at y lies at angle atan(y / (H - t y)). Lengths over H.
struct Fan {
    double from, to, t; // radians, and the slope's tangent

    Fan(double halfField, double slopeAcross, double tilt)
        : from((tilt - halfField) * kDegree), to((tilt + halfField) * kDegree), t(std::tan(slopeAcross * kDegree)) {}
    bool lands(double a) const { return std::cos(a) + t * std::sin(a) > 0 && std::fabs(a) < std::numbers::pi / 2; }
    double landing(double a) const { return std::tan(a) / (1 + t * std::tan(a)); }
    double angleAt(double y) const { return std::atan(y / (1 - t * y)); }
    double width() const { return lands(from) && lands(to) ? landing(to) - landing(from) : kNaN; }
    // Ground per radian of beam at angle a: 1 / (cos a + t sin a)^2.
    double stretch(double a) const { return 1 / ((std::cos(a) + t * std::sin(a)) * (std::cos(a) + t * std::sin(a))); }

    // The share of the pulses (evenly in angle) that land within the central kUsableCentre of
    // the swath's width.
    double centreShare() const {
        const double middle = (landing(from) + landing(to)) / 2, half = kUsableCentre * width() / 2;
        return (angleAt(middle + half) - angleAt(middle - half)) / (to - from);
    }
};

} // namespace

Coverage coverageAt(const CoverageSettings& s, double height, double halfField, double slopeAcross, double tilt) {
    const Fan fan(halfField, slopeAcross, tilt);
    Coverage c;
    c.height = height;
    c.swathWidth = height * fan.width();
    c.lineSpacing = c.swathWidth * (1 - s.sideOverlap);
    c.alongSpacing = s.groundSpeed / s.scanRate;
    // Pulses evenly in angle: each step of angle covers H / (cos A + t sin A)^2 of ground, H at
    // nadir, most at the sparser edge.
    const double step = 2 * halfField * kDegree / (s.pulseRate / s.scanRate);
    const bool lands = std::isfinite(c.swathWidth);
    c.acrossNadir = height * step * (fan.lands(0) ? fan.stretch(0) : kNaN);
    c.acrossEdge = lands ? height * step * std::max(fan.stretch(fan.from), fan.stretch(fan.to)) : kNaN;
    c.densityNadir = 1 / (c.alongSpacing * c.acrossNadir);
    c.densityEdge = 1 / (c.alongSpacing * c.acrossEdge);
    c.aggregateDensity = s.pulseRate / (s.groundSpeed * c.lineSpacing);
    c.nominalSpacing = 1 / std::sqrt(c.aggregateDensity);
    c.assessedDensity = lands ? s.pulseRate * fan.centreShare() / (s.groundSpeed * kUsableCentre * c.swathWidth) : kNaN;
    if (s.areaWidth > 0 && s.areaLength > 0 && lands) {
        c.lines = s.areaWidth <= c.swathWidth ? 1 : 1 + std::ceil((s.areaWidth - c.swathWidth) / c.lineSpacing);
        c.flightTime = c.lines * s.areaLength / s.groundSpeed;
    }
    return c;
}

double highestForDensity(const CoverageSettings& s, double halfField, double density, double slopeAcross, double tilt) {
    // pulseRate * share / (speed * centre * swath), and the swath grows as H; the share does not.
    const Fan fan(halfField, slopeAcross, tilt);
    return s.pulseRate * fan.centreShare() / (s.groundSpeed * kUsableCentre * fan.width() * density);
}

} // namespace analysis
