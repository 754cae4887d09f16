// SPDX-License-Identifier: MIT
#include "Coverage.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace analysis {

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// The horizontal swath over ground z = -H + t y: a beam at angle A lands at
// y = H tan A / (1 + t tan A), so the two edges together span 2 H tan h / (1 - (t tan h)^2).
// This is that width over H; NaN where an edge never lands.
double widthPerHeight(double halfField, double slopeAcross) {
    const double th = std::tan(halfField * kDegree), t = std::tan(std::fabs(slopeAcross) * kDegree);
    const double shrink = 1 - (t * th) * (t * th);
    return shrink > 0 && t * th < 1 ? 2 * th / shrink : std::numeric_limits<double>::quiet_NaN();
}

// The share of a swath's pulses (evenly in angle) that land within its central kUsableCentre of
// width, over ground z = -H + t y: a point at y lies at angle atan(y / (H - t y)).
double centreShare(double halfField, double slopeAcross) {
    const double h = halfField * kDegree, t = std::tan(std::fabs(slopeAcross) * kDegree);
    const auto landing = [&](double a) { return std::tan(a) / (1 + t * std::tan(a)); }; // over H
    const auto angleAt = [&](double y) { return std::atan(y / (1 - t * y)); };
    const double left = landing(-h), right = landing(h), middle = (left + right) / 2;
    const double half = kUsableCentre * (right - left) / 2;
    return (angleAt(middle + half) - angleAt(middle - half)) / (2 * h);
}

} // namespace

Coverage coverageAt(const CoverageSettings& s, double height, double halfField, double slopeAcross) {
    const double half = halfField * kDegree;
    const double t = std::tan(std::fabs(slopeAcross) * kDegree);
    Coverage c;
    c.height = height;
    c.swathWidth = height * widthPerHeight(halfField, slopeAcross);
    c.lineSpacing = c.swathWidth * (1 - s.sideOverlap);
    c.alongSpacing = s.groundSpeed / s.scanRate;
    // Pulses evenly in angle: each step of angle covers dy/dA = H / (cos A + t sin A)^2 of
    // ground, H at nadir and most at the downhill edge.
    const double step = 2 * half / (s.pulseRate / s.scanRate);
    const double downhill = std::cos(half) - t * std::sin(half);
    c.acrossNadir = height * step;
    c.acrossEdge = downhill > 0 ? height * step / (downhill * downhill) : std::numeric_limits<double>::quiet_NaN();
    c.densityNadir = 1 / (c.alongSpacing * c.acrossNadir);
    c.densityEdge = 1 / (c.alongSpacing * c.acrossEdge);
    c.aggregateDensity = s.pulseRate / (s.groundSpeed * c.lineSpacing);
    c.nominalSpacing = 1 / std::sqrt(c.aggregateDensity);
    c.assessedDensity =
        s.pulseRate * centreShare(halfField, slopeAcross) / (s.groundSpeed * kUsableCentre * c.swathWidth);
    if (s.areaWidth > 0 && s.areaLength > 0 && std::isfinite(c.swathWidth)) {
        c.lines = s.areaWidth <= c.swathWidth ? 1 : 1 + std::ceil((s.areaWidth - c.swathWidth) / c.lineSpacing);
        c.flightTime = c.lines * s.areaLength / s.groundSpeed;
    }
    return c;
}

double highestForDensity(const CoverageSettings& s, double halfField, double density, double slopeAcross) {
    // pulseRate * share / (speed * centre * swath), and the swath grows as H; the share does not.
    return s.pulseRate * centreShare(halfField, slopeAcross) /
           (s.groundSpeed * kUsableCentre * widthPerHeight(halfField, slopeAcross) * density);
}

} // namespace analysis
