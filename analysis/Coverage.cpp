// SPDX-License-Identifier: MIT
#include "Coverage.h"

#include <cmath>
#include <numbers>

namespace analysis {

Coverage coverageAt(const CoverageSettings& s, double height, double halfField) {
    const double half = halfField * std::numbers::pi / 180;
    Coverage c;
    c.height = height;
    c.swathWidth = 2 * height * std::tan(half);
    c.lineSpacing = c.swathWidth * (1 - s.sideOverlap);
    c.alongSpacing = s.groundSpeed / s.scanRate;
    // Pulses evenly in angle: on flat ground each step of angle covers H / cos^2 of ground.
    const double step = 2 * half / (s.pulseRate / s.scanRate);
    c.acrossNadir = height * step;
    c.acrossEdge = height * step / (std::cos(half) * std::cos(half));
    c.densityNadir = 1 / (c.alongSpacing * c.acrossNadir);
    c.densityEdge = 1 / (c.alongSpacing * c.acrossEdge);
    c.aggregateDensity = s.pulseRate / (s.groundSpeed * c.lineSpacing);
    c.nominalSpacing = 1 / std::sqrt(c.aggregateDensity);
    if (s.areaWidth > 0 && s.areaLength > 0) {
        c.lines = s.areaWidth <= c.swathWidth ? 1 : 1 + std::ceil((s.areaWidth - c.swathWidth) / c.lineSpacing);
        c.flightTime = c.lines * s.areaLength / s.groundSpeed;
    }
    return c;
}

double highestForDensity(const CoverageSettings& s, double halfField, double density) {
    // ANPD = pulseRate / (speed * 2 H tan(half) * (1 - overlap)), which falls as 1 / H.
    const double half = halfField * std::numbers::pi / 180;
    return s.pulseRate / (s.groundSpeed * 2 * std::tan(half) * (1 - s.sideOverlap) * density);
}

} // namespace analysis
