// SPDX-License-Identifier: MIT
// The plan's answers in words: targets, pass or fail per flying height, the reverse design
// and the leading contributors, as HTML for the window and the PDF report.
#pragma once

#include "PlanReport.h"

#include <QString>

#include <optional>

struct VerdictContext {
    QString preset;                        // the target preset's name, if any
    QString designObservation;             // the observation of the largest-sigma question, in words
    QString designUnit;                    // its unit ("cm", "deg", ...)
    double designFactor = 1;               // metres or degrees to that unit
    double beamDivergence = 0;             // full angle, radians; 0: no footprint
    std::optional<double> groundElevation; // m above the ellipsoid, where the profile gives it
};

// The terrain in words: "flat", or its slopes across and along the track.
QString terrainWords(const analysis::PlannerSettings& settings);

QString verdictHtml(const analysis::PlanReport& report, const std::vector<double>& heights,
                    const VerdictContext& context);
