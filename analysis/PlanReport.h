// SPDX-License-Identifier: MIT
// Everything the flight planner shows, from one profile: the swath at each flying height,
// accuracy against height, the error budget at a chosen point, verdicts against the targets
// and the reverse design. One call per change of any input.
#pragma once

#include "FlightPlan.h"
#include "SetDocument.h"

#include <optional>
#include <string_view>
#include <vector>

namespace analysis {

struct PlanRequest {
    ObservationSet sensors; // standard deviations and fixed values; A and D come from the plan
    std::vector<Correlation> correlations;
    PlannerSettings settings;
    double focusHeight = 1000; // the budget's point, and the height for the widest field
    double focusAngle = 0;
    std::size_t designObservation = OBS_D; // the observation whose largest sigma is asked for
};

// Accuracy against flying height at nadir and at the swath edge (the worse of the two edges).
struct HeightPoint {
    double height;
    PointAccuracy nadir, edge;
};

// The sensor group that contributes most, in words, with its share of the variance.
struct LeadingContributor {
    std::string_view sensor;
    double share = 0; // percent
};

struct PlanReport {
    Targets targets;
    std::vector<double> angles;
    std::vector<SwathAccuracy> swaths; // one per height, in the order given
    std::vector<SwathVerdict> verdicts;
    std::vector<HeightPoint> heightCurve;
    ErrorBudget budget; // at the focus point
    double focusHeight = 0;
    PointAccuracy focus; // the focus point's own accuracy
    LeadingContributor leadingHorizontal, leadingVertical;
    std::optional<double> highestHeight;   // m, for the half field of view
    std::optional<double> widestHalfField; // deg, at the focus height
    std::optional<double> largestSigma;    // of the design observation at the focus height, typed unit
    double ceiling = 0;                    // the highest height searched: the highest the planner plans
    // With the scanner's rates and the speed: the coverage at each height (in the order given),
    // whether each meets the density target, and the highest height meeting it; the highest
    // height above is then the lower of that and the accuracy's (highestForAccuracy).
    std::vector<Coverage> coverage;
    std::vector<bool> densityMeets;
    std::optional<double> density; // the target, pulses per m^2
    std::optional<double> highestForDensity, highestForAccuracy;
};

// Throws CorrelationError for impossible correlations.
PlanReport evaluatePlan(const PlanRequest& request);

// The flight a profile plans: its sensors with the settings' reach and terrain. Throws
// CorrelationError for impossible correlations.
FlightModel plannedFlight(const ObservationSet& sensors, std::vector<Correlation> correlations,
                          const PlannerSettings& settings);

} // namespace analysis
