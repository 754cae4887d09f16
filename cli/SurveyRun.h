// SPDX-License-Identifier: MIT
// quorvel-cli survey: the covariance of every point of a LAS file from its trajectory and the
// sensors' standard deviations, written as a LAS 1.4 with added dimensions (or CSV), with a
// summary of what was and was not computed.
#pragma once

#include "Trajectory.h"

#include <optional>
#include <string>

struct SurveyOptions {
    std::string points, trajectory, trajectoryAccuracy, sensor, output, crs, trajectoryCrs, summary;
    bool csv = false;
    std::optional<long> gpsWeek;
    survey::AngleUnit angles = survey::AngleUnit::Degrees;
    double gap = 0; // seconds; 0: ten median intervals
    unsigned jobs = 1;
    std::string software;
    bool progress = false;
};

// Returns 0 when every point was computed, 3 when some could not be (the summary says which);
// throws InputError or SurveyError for input that cannot be used.
int RunSurvey(const SurveyOptions& options);
