// SPDX-License-Identifier: MIT
// quorvel-cli info FILE: what a surveyor checks first of a point cloud or a trajectory.
#pragma once

#include "Trajectory.h"

#include <string>

// The text for a LAS file or a trajectory (SBET or ASCII, by content). Throws
// survey::SurveyError for a file that cannot be read.
std::string surveyInfo(const std::string& path, survey::AngleUnit asciiAngles, double gapTolerance);
