// SPDX-License-Identifier: MIT
// Everything a run needs besides its points: the sensor's figures, the points' CRS, the
// trajectory on the points' datum and its accuracy, and (once matchTimes() has seen the
// points' times) the clock that matches the two. solve() gives one point its figures.
#pragma once

#include "AccuracyTrack.h"
#include "Crs.h"
#include "Interpolation.h"
#include "PointBlock.h"
#include "PointUncertainty.h"
#include "SensorDocument.h"
#include "Summary.h"
#include "SurveyOptions.h"
#include "TimeBase.h"

#include <optional>
#include <string>
#include <vector>

namespace survey {

class SurveyModel {
public:
    // `crs` the points' CRS and `crsFrom` where it came from; `pointsName` names the points in
    // messages. Reads the sensor file, the trajectory and its accuracy file. Throws SurveyError
    // or io::FileError for inputs that cannot be used.
    SurveyModel(const SurveyOptions& options, std::string crs, std::string crsFrom, const std::string& pointsName);
    ~SurveyModel() = default;
    SurveyModel(const SurveyModel&) = delete; // the interpolator refers to the trajectory
    SurveyModel& operator=(const SurveyModel&) = delete;

    const std::string& crs() const { return m_crs; }

    // The points' times [first, last] in `base`, matched to the trajectory's clock.
    void matchTimes(TimeBase base, double first, double last, std::optional<long> week, const std::string& pointsName);

    // One point at its own time, with a thread's own solver: the figures, or why there are none.
    PointStatus solve(const PointSolver& solver, double pointTime, const Vector3& xyz, FigureRow& figures,
                      PointDiagnostics& diagnostics) const;

    // What the summary says of how the inputs were read, and the warnings.
    void describe(Summary& summary) const;

private:
    void readTrajectory(const SurveyOptions& o);
    Observations sigmasAt(double time) const;

    std::string m_crs, m_crsFrom;
    CoordinateTransform m_grid;
    analysis::SensorModel m_sensor;
    Trajectory m_trajectory;
    std::vector<std::string> m_warnings;
    AccuracyTrack m_accuracy;
    TrajectorySummary m_summary;
    TimeBase m_pointBase = TimeBase::WeekSeconds, m_trajectoryBase = TimeBase::WeekSeconds;
    TimeMatch m_match;
    std::optional<TrajectoryInterpolator> m_interpolate;
    Observations m_sigmas{};
};

} // namespace survey
