// SPDX-License-Identifier: MIT
// One observation set as a JSON document, the form quorvel-cli reads and the planner saves:
// {"description": "...", "observations": {"D": {"value": 1000, "sigma": "2 cm"}, ...},
//  "correlations": [{"between": ["Xo", "Yo"], "r": 0.3}, ...], "planner": {...}}.
// The "planner" block holds the flight planner's own settings; the calculation ignores it.
#pragma once

#include "Coverage.h"
#include "Mission.h"

#include "InputModel.h"
#include "ObservationSet.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace analysis {

// A flight plan: the settings of the planner's block.
struct PlannerSettings {
    static constexpr std::size_t kMostHeights = 12;
    static constexpr double kHighestFlight = 20000; // m; also the largest target
    static constexpr double kWidestHalfField = 85;  // deg
    static constexpr unsigned kMostScanAngles = 2001;
    static constexpr double kSteepestSlope = 60;                          // deg, either way
    static constexpr double kLowestGround = -1000, kHighestGround = 9000; // m above the ellipsoid

    std::vector<double> heights{1000};            // flying heights above the ground below the aircraft, m
    double halfFieldOfView = 30;                  // the scan angle A runs from -this to +this, deg
    unsigned scanAngles = 121;                    // points across the swath
    std::optional<double> rmseH, rmseV;           // accuracy targets, m
    std::optional<double> density;                // target aggregate nominal pulse density, pulses per m^2
    std::optional<CoverageSettings> coverage;     // the scanner's rates, the speed, the overlap, the area
    std::optional<double> maxRange, maxIncidence; // the sensor's reach: m, deg from the terrain's normal
    std::optional<double> beamDivergence;         // full angle, mrad: the footprint
    // The terrain: a plane rising `slopeAcross` degrees toward positive scan angles and
    // `slopeAlong` degrees ahead, and its height above the ellipsoid below the aircraft (where
    // given, the flying heights are also shown above the ellipsoid, as the aircraft flies them).
    double slopeAcross = 0, slopeAlong = 0;
    std::optional<double> groundElevation;
    std::optional<MissionSettings> mission; // turns, ferry, cost and the GNSS base station of the flight
    std::string targetPreset;               // the name of the preset the targets came from, if any
    std::string sources;                    // where the profile's figures come from, in words
};

// A planner setting out of its range: where (a path below /planner, such as "/heights/1")
// and what. The one check of the settings, for the document's reader and the planner's
// inputs alike, so that whatever the planner accepts it can save and open again.
struct PlannerSettingsProblem {
    std::string path, what;
};
std::optional<PlannerSettingsProblem> checkPlannerSettings(const PlannerSettings& settings);

struct SetDocument {
    ObservationSet set;
    // Each value and sigma as written ("5 cm", "0.05"); empty where the document has none.
    std::array<std::string, OBSERVATION_COUNT> valueTexts, sigmaTexts;
    std::string description; // empty when the document has none
    std::vector<Correlation> correlations;
    std::optional<PlannerSettings> planner;
};

// A set document with every field, correlation and planner setting is a few kilobytes: this
// bounds what a document read by mistake (a point cloud, /dev/zero) can cost.
inline constexpr std::size_t kLargestSetDocument = 1 << 20;

// `source` names the document in messages ("standard input" or the file's name). Syntax
// errors name line and column; everything else the JSON path of the value. Throws InputError.
SetDocument readSetDocument(const std::string& text, const std::string& source);

// The document as indented JSON. Fields are written from their texts where there are any
// (a plain number as a JSON number, one with a unit as a text), else from the set, so that a
// document read and written again says the same.
std::string writeSetDocument(const SetDocument& document);

} // namespace analysis
