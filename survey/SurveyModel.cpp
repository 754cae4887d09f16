// SPDX-License-Identifier: MIT
#include "SurveyModel.h"

#include "Accuracy.h"
#include "InputFile.h"
#include "SetDocument.h"
#include "SurveyError.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace survey {

namespace {

// Turns a run's input files into one model that gives a point its uncertainty figures. The
// constructor reads the sensor file, the trajectory and, if there is one, the accuracy file, and
// brings a projected trajectory to latitude and longitude in radians. matchTimes() then sets the
// clock shift and builds the interpolator, which solve() dereferences, so it has to be called
// first. solve() changes no member: it looks up the pose and the sigmas at the shifted time and
// leaves the geometry to the caller's solver.
constexpr double kDeg = std::numbers::pi / 180;

// The sensor file's constant figures in the observations' order; the accuracy file replaces
// the trajectory's per epoch.
Observations sigmasOf(const analysis::SensorModel& s) {
    Observations x{};
    x[Obs::North] = x[Obs::East] = s.gnssHorizontal;
    x[Obs::Down] = s.gnssVertical;
    x[Obs::Roll] = s.roll;
    x[Obs::Pitch] = s.pitch;
    x[Obs::Heading] = s.heading;
    x[Obs::ScanAngle] = s.scanAngle;
    x[Obs::AlongTrack] = 0; // a linear scanner: no tilt along track
    x[Obs::Range] = s.range;
    x[Obs::LeverForward] = x[Obs::LeverRight] = x[Obs::LeverDown] = s.leverArm;
    x[Obs::BoresightRoll] = s.boresightRoll;
    x[Obs::BoresightPitch] = s.boresightPitch;
    x[Obs::BoresightYaw] = s.boresightYaw;
    return x;
}

} // namespace

SurveyModel::SurveyModel(const SurveyOptions& o, std::string crs, std::string crsFrom, const std::string& pointsName)
    : m_crs(std::move(crs)), m_crsFrom(std::move(crsFrom)), m_grid(CoordinateTransform::fromGeodeticOf(m_crs)) {
    io::InputFile sensorFile(o.sensor);
    m_sensor = analysis::readSensorDocument(sensorFile.readAll(analysis::kLargestSetDocument), sensorFile.name());
    if (!m_grid.targetIsProjected())
        throw SurveyError(pointsName + ": the CRS '" + m_grid.targetName() +
                          "' is not projected; the points must be east and north in metres");
    readTrajectory(o);
    if (!o.trajectoryAccuracy.empty())
        m_accuracy = AccuracyTrack(readSbetAccuracy(o.trajectoryAccuracy));
    m_summary = summarise(m_trajectory, o.gap);
    m_trajectoryBase = trajectoryTimeBase(m_summary.first, m_summary.last, m_trajectory.name);
    m_sigmas = sigmasOf(m_sensor);
}

// The trajectory, in latitude and longitude on the points' datum.
void SurveyModel::readTrajectory(const SurveyOptions& o) {
    m_trajectory = survey::readTrajectory(o.trajectory, o.angles);
    if (m_trajectory.position == Trajectory::Position::Projected) {
        // Set only when the trajectory has a CRS of its own. Without one, X Y Z are read as being
        // in the points' CRS already and go straight to the inverse projection.
        std::optional<CoordinateTransform> toPoints;
        if (!o.trajectoryCrs.empty())
            toPoints.emplace(o.trajectoryCrs, m_crs);
        for (TrajectoryEpoch& e : m_trajectory.epochs) {
            Vector3 xyz{e.x, e.y, e.z};
            if (toPoints)
                xyz = toPoints->forward(e.x, e.y, e.z);
            const Vector3 g = m_grid.inverse(xyz[0], xyz[1], xyz[2]);
            // The inverse gives degrees while the epochs hold radians; solve() divides by kDeg
            // again for the solver. Both places have to change together.
            e.x = g[0] * kDeg;
            e.y = g[1] * kDeg;
            // The height is the one in the points' CRS, after toPoints where that applies, and not
            // the third value of the inverse.
            e.z = xyz[2];
        }
        m_trajectory.position = Trajectory::Position::Geodetic;
        m_warnings.push_back(
            "the ASCII trajectory's X Y Z are taken in " +
            (o.trajectoryCrs.empty() ? "the points' CRS" : "'" + o.trajectoryCrs + "'") +
            (m_trajectory.format == "ASCII"
                 ? std::string(", its angles in ") + (o.angles == AngleUnit::Degrees ? "degrees" : "radians")
                 : std::string()));
    }
    for (const auto& [has, name] : {std::pair{m_trajectory.hasRoll, "roll"},
                                    {m_trajectory.hasPitch, "pitch"},
                                    {m_trajectory.hasHeading, "heading"}})
        if (!has)
            m_warnings.push_back(std::string("the trajectory has no ") + name + ": taken as 0 for every point");
}

void SurveyModel::matchTimes(TimeBase base, double first, double last, std::optional<long> week,
                             const std::string& pointsName) {
    m_pointBase = base;
    m_match = survey::matchTimes(base, first, last, m_trajectoryBase, m_summary.first, m_summary.last, week, pointsName,
                                 m_trajectory.name);
    // Built here because the gap tolerance comes from the summary and the model is of no use
    // before its clock is known. A second call replaces both the match and the interpolator.
    m_interpolate.emplace(m_trajectory, m_summary.gapTolerance);
}

Observations SurveyModel::sigmasAt(double time) const {
    Observations s = m_sigmas;
    // Takes a time on the trajectory's clock. Where the track has no figures for it, the sensor
    // file's constants stay, so one run can mix both kinds. Scan angle, range, lever arm and
    // boresight keep their constants in either case.
    if (const auto a = m_accuracy.at(time)) {
        s[Obs::North] = a->north;
        s[Obs::East] = a->east;
        s[Obs::Down] = a->down;
        s[Obs::Roll] = a->roll;
        s[Obs::Pitch] = a->pitch;
        s[Obs::Heading] = a->heading;
    }
    return s;
}

PointStatus SurveyModel::solve(const PointSolver& solver, double pointTime, const Vector3& xyz, FigureRow& figures,
                               PointDiagnostics& diagnostics) const {
    // Filled before any return, so a point outside the trajectory, in a gap or with failed
    // geometry leaves a complete row of no-data values and nothing from the row's previous use.
    figures.fill(static_cast<double>(kNoData));
    const double time = pointTime + m_match.shift;
    const Pose pose = m_interpolate->at(time);
    switch (pose.status) {
    case Pose::Status::Before:
        return PointStatus::Before;
    case Pose::Status::After:
        return PointStatus::After;
    case Pose::Status::InGap:
        return PointStatus::InGap;
    case Pose::Status::Inside:
        break;
    }
    // Mixed units on purpose: latitude and longitude go to the solver in degrees, the attitude as
    // the interpolator gives it.
    const SensorPose sensorPose{pose.x / kDeg, pose.y / kDeg, pose.z, pose.roll, pose.pitch, pose.heading};
    const PointSolution p = solver.solve(sensorPose, xyz, m_sensor.lever, m_sensor.boresight, sigmasAt(time));
    if (!p.solved)
        return PointStatus::Failed;
    const auto& c = p.covariance;
    const analysis::Covariance2 horizontal = {{{c[0][0], c[0][1]}, {c[1][0], c[1][1]}}};
    // A variance that should be zero can come out slightly negative through rounding. The clamp
    // makes its sigma 0 where the square root would give NaN.
    const double sz = std::sqrt(std::max(c[2][2], 0.0));
    // The order is that of the Figure enumeration, by which other code picks its values, so an
    // entry moved here has to move there too. The six covariance terms are the upper triangle, row
    // by row.
    figures = {c[0][0],
               c[0][1],
               c[0][2],
               c[1][1],
               c[1][2],
               c[2][2],
               std::sqrt(std::max(c[0][0], 0.0)),
               std::sqrt(std::max(c[1][1], 0.0)),
               sz,
               analysis::circularErrorRadius(horizontal, 0.95),
               analysis::linearErrorRadius(sz, 0.95),
               p.observations[Obs::Range],
               p.observations[Obs::ScanAngle] / kDeg};
    diagnostics.residual = p.residual;
    diagnostics.alongTrack = std::fabs(p.observations[Obs::AlongTrack] / kDeg);
    return PointStatus::Computed;
}

void SurveyModel::describe(Summary& t) const {
    RunStatements& s = t.statements;
    s.pointTime = survey::describe(m_pointBase);
    s.trajectoryTime = survey::describe(m_trajectoryBase);
    s.match = m_match.explanation;
    s.crsDefinition = m_crs;
    s.crsName = m_grid.targetName();
    s.crsFrom = m_crsFrom;
    s.sensorSystem = m_sensor.system;
    s.sensorForm = m_sensor.form;
    s.figuresPerEpoch = m_accuracy.empty() ? "none: constant figures of the sensor file"
                                           : "position and attitude from the accuracy file";
    t.gapTolerance = m_summary.gapTolerance;
    t.warnings = m_warnings;
}

} // namespace survey
