// SPDX-License-Identifier: MIT
// How densely a flight samples the ground: a linear scanner over terrain that is flat or
// evenly sloped across the track (along the track a slope changes no horizontal spacing), its pulses
// spread evenly in angle across each scan line, the lines evenly along the track, neighbouring
// flight lines overlapping by a fraction of the swath. The figures a lidar contract states:
// swath width, point spacing and density at nadir and at the swath's edge, the aggregate
// nominal pulse density (ANPD, all swaths together) and its spacing (ANPS), and the flight lines
// and time an area takes.
#pragma once

#include <optional>

namespace analysis {

struct CoverageSettings {
    static constexpr double kMostPulseRate = 1e8; // pulses per second
    static constexpr double kMostScanRate = 1e4;  // lines per second
    static constexpr double kMostSpeed = 1000;    // m/s
    static constexpr double kMostArea = 1e7;      // m, either side

    double pulseRate = 0;                 // pulses per second
    double scanRate = 0;                  // scan lines per second
    double groundSpeed = 0;               // m/s
    double sideOverlap = 0;               // fraction of the swath shared with the next line, 0 <= overlap < 1
    double areaWidth = 0, areaLength = 0; // m, across and along the flight lines; 0: no area
};

struct Coverage {
    double height = 0;
    double swathWidth = 0, lineSpacing = 0;                   // m
    double alongSpacing = 0, acrossNadir = 0, acrossEdge = 0; // m between points
    double densityNadir = 0, densityEdge = 0;                 // points per m^2, one swath
    double aggregateDensity = 0;                              // ANPD, pulses per m^2, all swaths together
    // The density as the USGS assesses the ANPD: one swath's pulses (first returns) within its
    // geometrically usable centre, kUsableCentre of its width, per m^2 of that centre.
    double assessedDensity = 0;
    double nominalSpacing = 0; // ANPS = 1 / sqrt(ANPD), m
    double lines = 0;          // a whole number; 0 without an area
    double flightTime = 0;     // s along the lines, turns not counted
};

// At `height` above the terrain with the scan angle from -halfField to +halfField degrees, over
// ground rising `slopeAcross` degrees toward positive scan angles, the whole fan of beams turned
// by `tilt` degrees toward positive angles (the sensor's mounting: its nadir beam's angle across
// the track, acrossTilt()). Spacings and densities are horizontal, as a contract states them;
// the edge is the sparser one. NaN figures where an edge runs parallel to the slope or beyond it.
Coverage coverageAt(const CoverageSettings& settings, double height, double halfField, double slopeAcross = 0,
                    double tilt = 0);

// The usable centre of a swath, as a share of its width: the USGS assesses the ANPD within the
// "geometrically usable center portion (typically ~90%)" of each swath.
inline constexpr double kUsableCentre = 0.9;

// The highest flying height whose assessed density (one swath's usable centre) is at least
// `density` pulses per m^2.
double highestForDensity(const CoverageSettings& settings, double halfField, double density, double slopeAcross = 0,
                         double tilt = 0);

} // namespace analysis
