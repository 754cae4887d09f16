// SPDX-License-Identifier: MIT
#include "SurveyRun.h"

#include "Accuracy.h"
#include "Fields.h"
#include "InputFile.h"
#include "Interpolation.h"
#include "Las.h"
#include "LasWriter.h"
#include "Output.h"
#include "Percentiles.h"
#include "PointUncertainty.h"
#include "SensorDocument.h"
#include "SetDocument.h"
#include "SurveyError.h"
#include "Text.h"
#include "TimeBase.h"
#include "WorkerThreads.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <numbers>

using analysis::InputError;

namespace {

// Computes the uncertainty of each point of a LAS file, or of points in memory, and writes it as
// added LAS dimensions or as CSV. One SurveySetup holds the inputs and is shared by the threads,
// while each SurveyWorker has its own solver and tallies; blocks are split among the workers and
// written back in point order. A run can cover just a part of a file, and AssembleSurvey() then
// joins the parts' outputs under one header. Totals can be saved as a JSON state, read back,
// merged and rendered as a summary.
constexpr double kDeg = std::numbers::pi / 180;
// A float, so that the value stored in a 32-bit dimension and the one that solve() widens to
// double are the same number. The CSV code relies on that when it tests for no-data with an exact
// comparison.
constexpr float kNoData = kSurveyNoData;
constexpr std::size_t kBlock = 65536;

const auto& kDimensions = kSurveyFigures;
// Runs parallel to kSurveyFigures, and the positions are used as bare numbers further down: 8, 9
// and 10 go to the percentiles, 11 is stored as a 64-bit value and 12 is compared with the file's
// scan angle. A figure that is inserted or moved changes all of these.
const char* const kDescriptions[] = {"covariance xx (m^2)",
                                     "covariance xy (m^2)",
                                     "covariance xz (m^2)",
                                     "covariance yy (m^2)",
                                     "covariance yz (m^2)",
                                     "covariance zz (m^2)",
                                     "sigma x (m)",
                                     "sigma y (m)",
                                     "sigma z (m)",
                                     "horizontal 95% radius (m)",
                                     "vertical 95% (m)",
                                     "recovered range (m)",
                                     "recovered scan angle (deg)"};
constexpr std::size_t kFigures = kSurveyFigures.size();

const char* const kConvention =
    "attitude roll, pitch, heading in NED, R = Rz(heading) Ry(pitch) Rx(roll), heading from true north; body "
    "forward-right-down; lever arm and boresight in the body frame, boresight R_b = Rz(yaw) Ry(pitch) Rx(roll); "
    "linear scanner, scan angle about the forward axis, positive to starboard; geometry solved in the local level "
    "frame at the sensor on the points' CRS ellipsoid; covariance given in the points' CRS axes (east, north, up)";

// Compares device and inode and not the paths, so a link or another spelling of the input is
// recognised too. If either file cannot be examined, such as an output that does not exist yet,
// the answer is false.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The digits are significant digits, not decimals: 12.34567 with 3 digits gives 12.3, and 1234567
// gives 1.23e+06.
std::string number(double x, int digits = 6) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, x);
    return text;
}

// Linear interpolation of the accuracy file's figures at a time; nullopt outside it.
std::optional<survey::AccuracyEpoch> accuracyAt(const std::vector<survey::AccuracyEpoch>& a, double t) {
    // Does not extrapolate: a time before the first or after the last epoch has no figures, and
    // solve() then keeps the sensor file's constants. Both end times themselves are inside.
    if (a.empty() || t < a.front().time || t > a.back().time)
        return std::nullopt;
    // Needs the epochs in ascending time. It finds the first epoch later than t: with epochs at
    // 10, 11 and 12, t = 10.25 gives j = 1, i = 0 and f = 0.25. At t = 12 no epoch is later, so j
    // falls back to the last one and f becomes 1.
    const auto upper =
        std::upper_bound(a.begin(), a.end(), t, [](double x, const survey::AccuracyEpoch& e) { return x < e.time; });
    const std::size_t j = upper == a.end() ? a.size() - 1 : static_cast<std::size_t>(upper - a.begin());
    const std::size_t i = j == 0 ? 0 : j - 1;
    // The test keeps the division from being by zero when there is a single epoch (i and j are
    // both 0) or when the last two epochs have the same time.
    const double f = a[j].time > a[i].time ? (t - a[i].time) / (a[j].time - a[i].time) : 0.0;
    // Plain mixing is enough for heading as well, since these are its sigmas and not angles that
    // wrap at a full turn.
    const auto mix = [f](double x, double y) { return x + f * (y - x); };
    return survey::AccuracyEpoch{t,
                                 mix(a[i].north, a[j].north),
                                 mix(a[i].east, a[j].east),
                                 mix(a[i].down, a[j].down),
                                 mix(a[i].roll, a[j].roll),
                                 mix(a[i].pitch, a[j].pitch),
                                 mix(a[i].heading, a[j].heading)};
}

nlohmann::ordered_json percentilesJson(const survey::Percentiles& p) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // With no points counted the values are JSON nulls, so a reader can tell "no data" from a
    // percentile of 0. The keys are there in both cases.
    for (const auto& [name, level] : {std::pair{"p50", 0.5}, {"p90", 0.9}, {"p95", 0.95}, {"p99", 0.99}})
        j[name] = p.count() ? nlohmann::ordered_json(p.at(level)) : nlohmann::ordered_json();
    j["max"] = p.count() ? nlohmann::ordered_json(p.largest()) : nlohmann::ordered_json();
    return j;
}

std::string percentilesText(const survey::Percentiles& p) {
    // Five values in the order that the heading in SurveySummaryText() announces: 50, 90, 95, 99
    // and the largest.
    if (!p.count())
        return "none";
    return number(p.at(0.5), 4) + " / " + number(p.at(0.9), 4) + " / " + number(p.at(0.95), 4) + " / " +
           number(p.at(0.99), 4) + " / " + number(p.largest(), 4);
}

std::vector<survey::NewDimension> addedDimensions() {
    std::vector<survey::NewDimension> dims;
    // The recovered range, at 11, is kept as a 64-bit value and the other twelve as 32-bit ones,
    // so the figures take 8 + 12 * 4 = 56 bytes a point. RunSurvey() copies 8 or 4 bytes by the
    // same test; the two must agree or a copy runs into the next dimension.
    for (std::size_t f = 0; f < kFigures; ++f)
        dims.push_back({kDimensions[f], kDescriptions[f], f == 11 ? survey::ExtraType::F64 : survey::ExtraType::F32,
                        kNoData, 1, 0});
    return dims;
}

std::string csvHead() {
    // The column order is repeated by hand where RunSurvey() builds its rows. A part run leaves
    // this line out, and AssembleSurvey() writes it once for the whole.
    std::string head = "x,y,z,gps_time,point_source_id,status";
    for (const char* d : kDimensions)
        head += std::string(",") + d;
    return head + "\n";
}

SurveyTimeSpan timeSpan(survey::LasReader& las, const survey::PointLayout& layout, std::string& block) {
    // Starts from reversed infinities so that the first time read replaces both ends. A file
    // without points would return them unchanged, which is why RunSurvey() refuses such a file
    // first. A NaN time alters neither end, as its comparisons are false.
    SurveyTimeSpan span{las.header().pointCount, std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
    // Leaves the reader at the end of the points, so a caller that goes on to read them has to
    // seek again, as RunSurvey() does.
    las.rewind();
    while (const std::size_t n = las.readPoints(block, kBlock))
        for (std::size_t i = 0; i < n; ++i) {
            const double t = layout.gpsTime(block.data() + i * las.header().recordLength);
            span.first = std::min(span.first, t);
            span.last = std::max(span.last, t);
        }
    return span;
}

} // namespace

// Gives the span of the whole file, which is what a part run expects in its options: it then skips
// its own pass over the times, and parts that are given the same span match their clocks alike.
SurveyTimeSpan ReadSurveyTimeSpan(const std::string& points) {
    survey::LasReader las(points);
    const survey::PointLayout layout = las.layout();
    if (!layout.hasGpsTime())
        throw survey::SurveyError(las.name() + ", header: point format " + std::to_string(las.header().format) +
                                  " has no GPS time, so no point can be matched to the trajectory");
    std::string block;
    return timeSpan(las, layout, block);
}

// Joins the outputs of part runs behind one header. The parts are copied in the order given, so
// they have to be listed in point order, and the csv option has to be the one they were made with.
// The original points file is opened for its header and point count.
void AssembleSurvey(const SurveyOptions& o, const std::vector<std::string>& parts) {
    const Output::Signals signals = o.cleanUpOnSignals ? Output::Signals::RemoveTemporary : Output::Signals::LeaveAlone;
    survey::LasReader las(o.points);
    Output out(o.output, signals);
    std::optional<survey::LasWriter> writer;
    if (!o.csv)
        writer.emplace(
            las, addedDimensions(), [&out](std::string_view bytes) { out.write(bytes); }, o.software);
    else
        out.write(csvHead());
    // The size of one finished record, the input's own bytes plus the added figures. With 34 and
    // 56 bytes that is 90, and the buffer holds 4096 * 90 = 368640 bytes. For CSV the length only
    // sets the buffer's size, since rows may be split between two writes.
    const std::size_t length = las.header().recordLength + (writer ? writer->addedSize() : 0);
    std::string buffer((kBlock / 16) * length, '\0'); // whole records, whatever the read size
    std::uint64_t rows = 0;
    const auto pass = [&](std::string_view bytes, const std::string& from) {
        if (writer) {
            writer->writeMadeRecords(bytes, from);
        } else {
            // A CSV row ends with one newline and holds no other, so the newlines are the rows,
            // even when a row is cut between two buffers.
            rows += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
            out.write(bytes);
        }
    };
    for (const std::string& part : parts) {
        InputFile in(part);
        std::size_t held = 0;
        // A read may return less than was asked for, so the buffer is filled up before it is
        // passed on; otherwise a LAS record could be split. It is emptied as soon as it is full,
        // which also means that a read is not asked for zero bytes and its 0 taken for the end of
        // the part.
        while (const std::size_t n = in.read(buffer.data() + held, buffer.size() - held)) {
            held += n;
            if (held < buffer.size())
                continue;
            pass(std::string_view(buffer.data(), held), in.name());
            held = 0;
        }
        // What is left of the part, less than a full buffer and possibly nothing. It is flushed
        // per part, so the next one starts at the front of the buffer and its bytes are reported
        // under its own name.
        pass(std::string_view(buffer.data(), held), in.name());
    }
    if (writer)
        writer->finish();
    else if (rows != las.header().pointCount)
        throw survey::SurveyError(las.name() + ": the parts hold " + std::to_string(rows) + " rows for its " +
                                  std::to_string(las.header().pointCount) + " points");
    // Comes after the row count check and the writer's finish, so parts that do not add up throw
    // before the output is committed.
    out.commit();
}

namespace {

// The numeric values matter: they index kStatusWords for the CSV and are stored as bytes in the
// caller's status array by RunSurveyOnPoints(). A new state has to be added to the words at the
// same position.
enum class PointStatus : std::uint8_t { Computed, Before, After, InGap, Failed };
const auto& kStatusWords = kSurveyPointStatus;

// Everything a run needs besides its points: the sensor's figures, the points' CRS, and the
// trajectory on the points' datum and, once matchTimes() has seen the points' times, clock.
class SurveySetup {
public:
    SurveySetup(const SurveyOptions& o, std::string crs, std::string crsFrom, const std::string& pointsName)
        : m_crs(std::move(crs)), m_crsFrom(std::move(crsFrom)),
          m_grid(survey::CoordinateTransform::fromGeodeticOf(m_crs)) {
        InputFile sensorFile(o.sensor);
        m_sensor = analysis::ReadSensorDocument(sensorFile.readAll(analysis::kLargestSetDocument), sensorFile.name());
        if (!m_grid.targetIsProjected())
            throw survey::SurveyError(pointsName + ": the CRS '" + m_grid.targetName() +
                                      "' is not projected; the points must be east and north in metres");

        // The trajectory, in latitude and longitude on the points' datum.
        m_trajectory = survey::readTrajectory(o.trajectory, o.angles);
        // Only projected positions are converted. Those that are already geodetic are used as
        // read, and the trajectory CRS option is not looked at for them.
        if (m_trajectory.position == survey::Trajectory::Position::Projected) {
            std::optional<survey::CoordinateTransform> toPoints;
            if (!o.trajectoryCrs.empty())
                toPoints.emplace(o.trajectoryCrs, m_crs);
            for (survey::TrajectoryEpoch& e : m_trajectory.epochs) {
                survey::Vector3 xyz{e.x, e.y, e.z};
                if (toPoints)
                    xyz = toPoints->forward(e.x, e.y, e.z);
                // Two steps: forward from the trajectory's CRS to the points' CRS where they
                // differ, then back from the points' grid to longitude and latitude. The second
                // step puts the path on the datum that the solver works on.
                const survey::Vector3 g = m_grid.inverse(xyz[0], xyz[1], xyz[2]);
                e.x = g[0] * kDeg;
                e.y = g[1] * kDeg;
                e.z = xyz[2];
            }
            m_trajectory.position = survey::Trajectory::Position::Geodetic;
            m_warnings.push_back("the ASCII trajectory's X Y Z are taken in " +
                                 (o.trajectoryCrs.empty() ? "the points' CRS" : "'" + o.trajectoryCrs + "'") +
                                 (m_trajectory.format == "ASCII"
                                      ? std::string(", its angles in ") +
                                            (o.angles == survey::AngleUnit::Degrees ? "degrees" : "radians")
                                      : std::string()));
        }
        for (const auto& [has, name] : {std::pair{m_trajectory.hasRoll, "roll"},
                                        {m_trajectory.hasPitch, "pitch"},
                                        {m_trajectory.hasHeading, "heading"}})
            if (!has)
                m_warnings.push_back(std::string("the trajectory has no ") + name + ": taken as 0 for every point");
        if (!o.trajectoryAccuracy.empty())
            m_accuracy = survey::readSbetAccuracy(o.trajectoryAccuracy);
        m_summary = survey::summarise(m_trajectory, o.gap);
        m_trajectoryBase = survey::trajectoryTimeBase(m_summary.first, m_summary.last, m_trajectory.name);

        // The constant figures; the accuracy file replaces the trajectory's per epoch.
        m_sigmas[OBS_Xo] = m_sigmas[OBS_Yo] = m_sensor.gnssHorizontal;
        m_sigmas[OBS_Zo] = m_sensor.gnssVertical;
        m_sigmas[OBS_Oo] = m_sensor.roll;
        m_sigmas[OBS_Po] = m_sensor.pitch;
        m_sigmas[OBS_Ko] = m_sensor.heading;
        m_sigmas[OBS_A] = m_sensor.scanAngle;
        m_sigmas[OBS_B] = 0; // a linear scanner: no tilt along track
        m_sigmas[OBS_D] = m_sensor.range;
        m_sigmas[OBS_OX] = m_sigmas[OBS_OY] = m_sigmas[OBS_OZ] = m_sensor.leverArm;
        m_sigmas[OBS_OO] = m_sensor.boresightRoll;
        m_sigmas[OBS_OP] = m_sensor.boresightPitch;
        m_sigmas[OBS_OK] = m_sensor.boresightYaw;
    }
    SurveySetup(const SurveySetup&) = delete; // the interpolator refers to the trajectory
    SurveySetup& operator=(const SurveySetup&) = delete;

    const std::string& crs() const { return m_crs; }

    // The points' times [first, last] in `base`, matched to the trajectory's clock.
    void matchTimes(survey::TimeBase base, double first, double last, std::optional<long> week,
                    const std::string& pointsName) {
        // Has to run before solve() and describe(): until then there is no interpolator, and the
        // shift and the explanation are still those of an empty match.
        m_pointBase = base;
        m_match = survey::matchTimes(base, first, last, m_trajectoryBase, m_summary.first, m_summary.last, week,
                                     pointsName, m_trajectory.name);
        m_interpolate.emplace(m_trajectory, m_summary.gapTolerance);
    }

    // One point at its own time, with a thread's own solver: the figures, or why there are none.
    PointStatus solve(const survey::PointSolver& solver, double pointTime, const survey::Vector3& xyz,
                      std::array<double, kFigures>& figures, double& residual, double& tilt) const {
        std::fill(figures.begin(), figures.end(), static_cast<double>(kNoData));
        // From here on the time is on the trajectory's clock, which the accuracy epochs are looked
        // up by as well. With a shift of 2, a point at 100.5 is looked up at 102.5.
        const double time = pointTime + m_match.shift;
        const survey::Pose pose = m_interpolate->at(time);
        if (pose.status == survey::Pose::Status::Before)
            return PointStatus::Before;
        if (pose.status == survey::Pose::Status::After)
            return PointStatus::After;
        if (pose.status == survey::Pose::Status::InGap)
            return PointStatus::InGap;
        // A copy for this point, because the setup is shared by all threads and its constants must
        // stay as they are for the next point.
        survey::Observations s = m_sigmas;
        if (const auto a = accuracyAt(m_accuracy, time)) {
            s[OBS_Xo] = a->north;
            s[OBS_Yo] = a->east;
            s[OBS_Zo] = a->down;
            s[OBS_Oo] = a->roll;
            s[OBS_Po] = a->pitch;
            s[OBS_Ko] = a->heading;
        }
        const survey::SensorPose sensorPose{pose.x / kDeg, pose.y / kDeg, pose.z, pose.roll, pose.pitch, pose.heading};
        const survey::PointSolution p = solver.solve(sensorPose, xyz, m_sensor.lever, m_sensor.boresight, s);
        if (!p.solved)
            return PointStatus::Failed;
        const auto& c = p.covariance;
        // The east and north block of the 3 by 3 covariance. The 95% radius needs the cross terms
        // too, as a long, tilted error ellipse has another radius than its two sigmas alone
        // suggest.
        const analysis::Covariance2 horizontal = {{{c[0][0], c[0][1]}, {c[1][0], c[1][1]}}};
        const double sz = std::sqrt(std::max(c[2][2], 0.0));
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
                   p.observations[OBS_D],
                   p.observations[OBS_A] / kDeg};
        // Set for a computed point only. On the earlier returns the caller's values stay, which is
        // why the callers start both at 0.
        residual = p.residual;
        tilt = std::fabs(p.observations[OBS_B] / kDeg);
        return PointStatus::Computed;
    }

    // What the summary says of how the inputs were read.
    void describe(SurveyTotals& t) const {
        t.pointTime = survey::describe(m_pointBase);
        t.trajectoryTime = survey::describe(m_trajectoryBase);
        t.match = m_match.explanation;
        t.gapTolerance = m_summary.gapTolerance;
        t.crsDefinition = m_crs;
        t.crsName = m_grid.targetName();
        t.crsFrom = m_crsFrom;
        t.sensorSystem = m_sensor.system;
        t.sensorForm = m_sensor.form;
        t.figuresPerEpoch = m_accuracy.empty() ? "none: constant figures of the sensor file"
                                               : "position and attitude from the accuracy file";
        t.warnings = m_warnings;
    }

private:
    // The order of these members matters: the grid is built from m_crs, so m_crs has to be
    // declared before it. The trajectory likewise stands before the interpolator that refers to it
    // and so outlives it on destruction.
    std::string m_crs, m_crsFrom;
    survey::CoordinateTransform m_grid;
    analysis::SensorModel m_sensor;
    survey::Trajectory m_trajectory;
    std::vector<std::string> m_warnings;
    std::vector<survey::AccuracyEpoch> m_accuracy;
    survey::TrajectorySummary m_summary;
    survey::TimeBase m_pointBase = survey::TimeBase::WeekSeconds, m_trajectoryBase = survey::TimeBase::WeekSeconds;
    survey::TimeMatch m_match;
    std::optional<survey::TrajectoryInterpolator> m_interpolate;
    survey::Observations m_sigmas{};
};

// One thread's share of a run: its own PROJ objects (they are not to be shared) and what it
// found, merged in thread order so that the result is the same for any number of threads.
struct SurveyWorker {
    // Declared before the solver because members are built in this order and the solver is built
    // from the grid.
    survey::CoordinateTransform grid;
    survey::PointSolver solver;
    SurveyTotals found;
    // The CSV rows of this thread's share of the current block. Each thread builds text apart from
    // the others, and the main thread writes the pieces one after another.
    std::string text;
    explicit SurveyWorker(const std::string& crs)
        : grid(survey::CoordinateTransform::fromGeodeticOf(crs)), solver(grid) {}

    // `angleDifference`: the recovered scan angle minus the file's, where the file has one.
    void count(PointStatus status, const std::array<double, kFigures>& figures, double residual, double tilt,
               std::uint16_t line, std::optional<double> angleDifference) {
        // A point without figures is counted under its reason and goes no further, so no-data
        // values stay out of the maxima and the percentiles.
        switch (status) {
        case PointStatus::Before:
            ++found.before;
            return;
        case PointStatus::After:
            ++found.after;
            return;
        case PointStatus::InGap:
            ++found.inGap;
            return;
        case PointStatus::Failed:
            ++found.failed;
            return;
        case PointStatus::Computed:
            break;
        }
        ++found.computed;
        found.largestResidual = std::max(found.largestResidual, residual);
        found.largestTilt = std::max(found.largestTilt, tilt);
        if (angleDifference)
            found.largestAngleDifference = std::max(found.largestAngleDifference, std::fabs(*angleDifference));
        // Adds the point to its flight line and to the whole. The line's entry is made by its
        // first computed point, so a line of which no point could be computed does not appear in
        // the summary's list.
        for (SurveyLineFigures* l : {&found.lines[line], &found.overall}) {
            ++l->points;
            // Positions 8, 9 and 10 are sigma z, the horizontal 95% radius and the vertical 95%
            // value.
            l->sigmaZ.add(figures[8]);
            l->thu95.add(figures[9]);
            l->tvu95.add(figures[10]);
        }
    }
};

std::vector<std::unique_ptr<SurveyWorker>> surveyWorkers(unsigned jobs, const std::string& crs) {
    // Held by pointer so that a growing vector does not move a worker whose solver was built from
    // its own grid.
    std::vector<std::unique_ptr<SurveyWorker>> workers;
    for (unsigned w = 0; w < jobs; ++w)
        workers.push_back(std::make_unique<SurveyWorker>(crs));
    return workers;
}

} // namespace

SurveyResult RunSurvey(const SurveyOptions& o) {
    // Tested before the output is opened, because writing over the file that is being read would
    // destroy the points. An empty name and "-" are not files to compare.
    if (!o.output.empty() && o.output != "-" && sameFile(o.points, o.output))
        throw InputError(analysis::fileName(o.output) + ": is the input point cloud; write the result elsewhere");
    survey::LasReader las(o.points);
    const survey::LasHeader& header = las.header();
    // A CRS given by the caller wins over the file's own. crsFrom records which one was used and
    // ends up in the summary.
    std::string crs = o.crs, crsFrom = "--crs";
    if (crs.empty()) {
        crs = las.crs().definition;
        crsFrom = las.crs().source == survey::LasCrs::Source::Wkt ? "the file's WKT record" : "the file's GeoTIFF keys";
    }
    if (crs.empty())
        throw survey::SurveyError(las.name() + ": no usable coordinate system (" + las.crs().description +
                                  "): give the points' CRS with --crs, such as --crs EPSG:32611");
    SurveySetup setup(o, crs, crsFrom, las.name());
    const survey::PointLayout layout = las.layout();
    if (!layout.hasGpsTime())
        throw survey::SurveyError(las.name() + ", header: point format " + std::to_string(header.format) +
                                  " has no GPS time, so no point can be matched to the trajectory");

    // Pass 1: the points' times, to match the time bases before anything is written (a part
    // is given the whole file's).
    if (header.pointCount == 0)
        throw survey::SurveyError(las.name() + ": no points");
    std::string block;
    // A part takes the span from its options and not from its own points. A part matched by its
    // own times could come to another shift than its neighbours.
    const SurveyTimeSpan span =
        o.part ? SurveyTimeSpan{header.pointCount, o.part->firstTime, o.part->lastTime} : timeSpan(las, layout, block);
    std::uint64_t from = 0, count = header.pointCount;
    if (o.part) {
        // Written as a subtraction because first + count could overflow 64 bits; the test on first
        // keeps the subtraction from going below zero. With 100 points, first 90 and count 20, 20
        // is more than the 10 left, and the message names points 91 to 110.
        if (o.part->first >= header.pointCount || o.part->count > header.pointCount - o.part->first)
            throw survey::SurveyError(las.name() + ": points " + std::to_string(o.part->first + 1) + " to " +
                                      std::to_string(o.part->first + o.part->count) + " asked for, of " +
                                      std::to_string(header.pointCount));
        from = o.part->first;
        count = o.part->count;
    }
    const survey::TimeBase pointBase =
        header.adjustedStandardTime() ? survey::TimeBase::AdjustedStandard : survey::TimeBase::WeekSeconds;
    // Both ends of the week are allowed. Times outside it cannot be seconds of a week, so the run
    // stops here and does not match them to a wrong place on the trajectory.
    if (pointBase == survey::TimeBase::WeekSeconds && (span.first < 0 || span.last > survey::kSecondsPerWeek))
        throw survey::SurveyError(las.name() +
                                  ", header: the global encoding says GPS week time, but the times run "
                                  "from " +
                                  number(span.first, 12) + " to " + number(span.last, 12) +
                                  ", outside a week: the flag (bit 0) is wrong; fix the file's header");
    setup.matchTimes(pointBase, span.first, span.last, o.gpsWeek, las.name());

    // Output.
    const Output::Signals signals = o.cleanUpOnSignals ? Output::Signals::RemoveTemporary : Output::Signals::LeaveAlone;
    // Opened only after the inputs have been read and matched, so a run with unusable input fails
    // before there is any output.
    Output out(o.output, signals);
    // A part writes its points alone: the header and the tail are the assembly's.
    bool pointsOnly = false;
    std::optional<survey::LasWriter> writer;
    if (!o.csv) {
        // The callback looks at pointsOnly each time it is called. For a part, whatever the writer
        // sends before the flag is set below is dropped, and the records sent afterwards go
        // through. Both captured variables have to stay alive as long as the writer does.
        writer.emplace(
            las, addedDimensions(),
            [&out, &pointsOnly, &o](std::string_view bytes) {
                if (!o.part || pointsOnly)
                    out.write(bytes);
            },
            o.software);
    } else if (!o.part) {
        out.write(csvHead());
    }
    pointsOnly = true;

    // The bounded number is used for the workers, the shares and the threads alike; a worker list
    // of another length would be indexed past its end.
    const unsigned jobs = analysis::boundedThreads(o.jobs);
    const auto workers = surveyWorkers(jobs, crs);
    std::string added;
    std::vector<double> angleDifferences; // per point of a block, summed in point order
    double sumAngleDifference = 0;
    std::uint64_t done = 0;
    auto lastReport = std::chrono::steady_clock::now();
    // Needed for a whole file as well as for a part, because the pass over the times has moved the
    // reader.
    las.seek(from);
    for (std::uint64_t left = count; left > 0;) {
        const std::size_t n = las.readPoints(block, static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlock)));
        if (n == 0)
            break; // cannot happen: the range lies within the count
        left -= n;
        // Cleared for each block, so bytes that the figures do not cover are zero and not left
        // from the block before.
        if (writer)
            added.assign(n * writer->addedSize(), '\0');
        // Points that are not computed keep 0 here and so add nothing to the sum after the threads
        // have finished.
        angleDifferences.assign(n, 0.0);
        // Rounded up: a full block of 65536 on 3 threads gives 21846, so the last thread takes the
        // remaining 21844. With fewer points than threads, say 2 on 4, the share is 1 and the last
        // two ranges are empty.
        const std::size_t share = (n + jobs - 1) / jobs;
        analysis::runOnThreads(jobs, [&](unsigned w) {
            SurveyWorker& k = *workers[w];
            k.text.clear();
            // Positions within the block; this from hides the outer one, which counts points of
            // the file. Ranges of different threads do not overlap, so they can write to added and
            // angleDifferences without a lock.
            const std::size_t from = std::min(n, w * share), to = std::min(n, from + share);
            for (std::size_t i = from; i < to; ++i) {
                const char* r = block.data() + i * header.recordLength;
                std::array<double, kFigures> figures{};
                double residual = 0, tilt = 0;
                const PointStatus status = setup.solve(
                    k.solver, layout.gpsTime(r), {layout.x(r), layout.y(r), layout.z(r)}, figures, residual, tilt);
                if (status == PointStatus::Computed)
                    angleDifferences[i] = figures[12] - layout.scanAngle(r);
                k.count(status, figures, residual, tilt, layout.pointSourceId(r), angleDifferences[i]);
                if (writer) {
                    char* dst = added.data() + i * writer->addedSize();
                    for (std::size_t f = 0; f < kFigures; ++f) {
                        const std::size_t at = writer->addedOffsets()[f];
                        if (f == 11) {
                            const double v = figures[f];
                            // Copied byte by byte because a dimension's offset need not be a
                            // multiple of its size, which a direct store through a double pointer
                            // would require.
                            std::memcpy(dst + at, &v, 8);
                        } else {
                            const auto v = static_cast<float>(figures[f]);
                            std::memcpy(dst + at, &v, 4);
                        }
                    }
                } else {
                    std::string& text = k.text;
                    text += analysis::shortestText(layout.x(r)) + "," + analysis::shortestText(layout.y(r)) + "," +
                            analysis::shortestText(layout.z(r)) + "," + analysis::shortestText(layout.gpsTime(r)) +
                            "," + std::to_string(layout.pointSourceId(r)) + "," +
                            kStatusWords[static_cast<std::size_t>(status)];
                    // A no-data figure leaves its field empty but keeps its comma. Each row
                    // therefore has 6 + 13 = 19 columns, whatever the point's status.
                    for (double v : figures) {
                        text += ',';
                        if (v != kNoData)
                            analysis::appendShortestText(text, v);
                    }
                    text += '\n';
                }
            }
        });
        // Summed here on one thread and in point order, since adding doubles in another order can
        // change the last digits. The result is then the same for any number of jobs.
        for (double d : angleDifferences)
            sumAngleDifference += d;
        // The shares are consecutive ranges, so writing the workers' texts in order of their index
        // gives the rows in point order.
        if (writer)
            writer->writePoints(block.data(), added.data(), n);
        else
            for (const auto& k : workers)
                out.write(k->text);
        done += n;
        // Reports at most about once a second, on the error stream, so that it does not mix with
        // points written to standard output. The carriage return makes each report overwrite the
        // one before.
        if (o.progress && std::chrono::steady_clock::now() - lastReport > std::chrono::seconds(1)) {
            lastReport = std::chrono::steady_clock::now();
            std::fprintf(stderr, "\rquorvel-cli survey: %llu of %llu points ", static_cast<unsigned long long>(done),
                         static_cast<unsigned long long>(count));
        }
    }
    // The tail belongs to the assembly, so a part stops after its records.
    if (writer && !o.part)
        writer->finish();
    out.commit();
    // Blanks the progress line with 60 spaces and puts the cursor back at its start.
    if (o.progress)
        std::fprintf(stderr, "\r%60s\r", "");

    SurveyResult result;
    SurveyTotals& t = result.totals;
    for (const auto& k : workers)
        MergeSurveyTotals(t, k->found);
    // The workers count neither the points read nor the sum of the differences, so both are still
    // 0 after the merge and are set here. The count is the part's when a part was asked for.
    t.read = count;
    t.sumAngleDifference = sumAngleDifference;
    setup.describe(t);
    result.status = SurveyStatus(t);
    // Written once the points are committed, through an output of its own.
    if (!o.summary.empty()) {
        Output summaryFile(o.summary, signals);
        summaryFile.write(SurveySummaryJson(t));
        summaryFile.commit();
    }
    return result;
}

// The same computation for points held in the caller's arrays, without files for the points. It
// expects count times, 3 * count coordinates, and room for kFigures values and one status byte per
// point; the line numbers may be null. Results go straight into those arrays, and the totals are
// returned.
SurveyResult RunSurveyOnPoints(const SurveyOptions& o, const SurveyPoints& points) {
    if (o.crs.empty())
        throw survey::SurveyError("the points: no coordinate system: give their CRS, such as EPSG:32611");
    const std::string name = "the points";
    SurveySetup setup(o, o.crs, "the caller", name);
    if (points.count == 0)
        throw survey::SurveyError(name + ": no points");
    // Reads the first time, which is why the test for no points stands before it.
    double first = points.time[0], last = points.time[0];
    for (std::size_t i = 0; i < points.count; ++i) {
        // The whole input is tested before any thread starts, so bad values throw while the
        // caller's figures and status are still untouched. The point number in the message counts
        // from 0, unlike the ones in RunSurvey().
        if (!std::isfinite(points.time[i]) || !std::isfinite(points.xyz[3 * i]) ||
            !std::isfinite(points.xyz[3 * i + 1]) || !std::isfinite(points.xyz[3 * i + 2]))
            throw survey::SurveyError(name + ": point " + std::to_string(i) +
                                      " has a time or coordinate that is not a "
                                      "finite number");
        first = std::min(first, points.time[i]);
        last = std::max(last, points.time[i]);
    }
    setup.matchTimes(points.adjustedTime ? survey::TimeBase::AdjustedStandard : survey::TimeBase::WeekSeconds, first,
                     last, o.gpsWeek, name);
    const unsigned jobs = analysis::boundedThreads(o.jobs);
    const auto workers = surveyWorkers(jobs, o.crs);
    // One split over all points, as there are no blocks here: 10 points on 8 threads give a share
    // of 2, so five threads get work and the other three an empty range.
    const std::size_t share = (points.count + jobs - 1) / jobs;
    analysis::runOnThreads(jobs, [&](unsigned w) {
        SurveyWorker& k = *workers[w];
        const std::size_t from = std::min(points.count, w * share), to = std::min(points.count, from + share);
        for (std::size_t i = from; i < to; ++i) {
            std::array<double, kFigures> figures{};
            double residual = 0, tilt = 0;
            const PointStatus status =
                setup.solve(k.solver, points.time[i], {points.xyz[3 * i], points.xyz[3 * i + 1], points.xyz[3 * i + 2]},
                            figures, residual, tilt);
            k.count(status, figures, residual, tilt, points.line ? points.line[i] : 0, std::nullopt);
            // Rows are written for uncomputed points as well, filled with no-data, so a caller has
            // to look at the status before using the figures.
            std::copy(figures.begin(), figures.end(), points.figures + i * kFigures);
            points.status[i] = static_cast<std::uint8_t>(status);
        }
    });
    SurveyResult result;
    for (const auto& k : workers)
        MergeSurveyTotals(result.totals, k->found);
    result.totals.read = points.count;
    setup.describe(result.totals);
    result.status = SurveyStatus(result.totals);
    return result;
}

// Gives 0 only if each point read was computed; 99 of 100 gives 3. Merged totals can be passed
// too, since both counts add up.
int SurveyStatus(const SurveyTotals& t) { return t.computed == t.read ? 0 : 3; }

namespace {

// Two parts' statements of one thing: the same once, different ones both.
void mergeStatement(std::string& into, const std::string& from) {
    // Looks for the new statement as a whole item, with separators put around both. With "a; bc"
    // held and "b" coming in, "; b; " is not found in "; a; bc; ", so "b" is appended; a bare
    // search would have found it inside "bc". An empty statement changes nothing.
    if (into.empty())
        into = from;
    else if (!from.empty() && ("; " + into + "; ").find("; " + from + "; ") == std::string::npos)
        into += "; " + from;
}

// Merges the distributions and not finished percentiles, because the 95% value of two parts
// together cannot be worked out from their two 95% values.
void mergeFigures(SurveyLineFigures& into, const SurveyLineFigures& from) {
    into.points += from.points;
    into.sigmaZ.merge(from.sigmaZ);
    into.thu95.merge(from.thu95);
    into.tvu95.merge(from.tvu95);
}

} // namespace

// Serves both the workers of one run and the totals of several parts. Counts and sums add,
// extremes take the larger value, and totals that are still empty take over what comes in. The
// order of merging affects the order of joined statements and warnings, and the rounding of the
// angle sum.
void MergeSurveyTotals(SurveyTotals& into, const SurveyTotals& from) {
    into.read += from.read;
    into.computed += from.computed;
    into.before += from.before;
    into.after += from.after;
    into.inGap += from.inGap;
    into.failed += from.failed;
    into.largestResidual = std::max(into.largestResidual, from.largestResidual);
    into.largestAngleDifference = std::max(into.largestAngleDifference, from.largestAngleDifference);
    into.largestTilt = std::max(into.largestTilt, from.largestTilt);
    into.sumAngleDifference += from.sumAngleDifference;
    // A line seen for the first time starts from an empty entry, and one that runs across two
    // parts ends up as a single entry with the points of both.
    for (const auto& [id, l] : from.lines)
        mergeFigures(into.lines[id], l);
    mergeFigures(into.overall, from.overall);
    for (auto [mine, theirs] : {std::pair{&into.pointTime, &from.pointTime},
                                {&into.trajectoryTime, &from.trajectoryTime},
                                {&into.match, &from.match},
                                {&into.crsDefinition, &from.crsDefinition},
                                {&into.crsName, &from.crsName},
                                {&into.crsFrom, &from.crsFrom},
                                {&into.sensorSystem, &from.sensorSystem},
                                {&into.sensorForm, &from.sensorForm},
                                {&into.figuresPerEpoch, &from.figuresPerEpoch}})
        mergeStatement(*mine, *theirs);
    // Parts with different tolerances are reported under the largest one, as there is a single
    // number for it.
    into.gapTolerance = std::max(into.gapTolerance, from.gapTolerance);
    // Parts read the same inputs and so tend to repeat their warnings; each text is kept once, at
    // its first place.
    for (const std::string& w : from.warnings)
        if (std::find(into.warnings.begin(), into.warnings.end(), w) == into.warnings.end())
            into.warnings.push_back(w);
}

std::string SurveySummaryJson(const SurveyTotals& t) {
    // The mean is over computed points, as only they have a difference. With none it is 0, which
    // avoids dividing by zero.
    const double meanAngleDifference = t.computed ? t.sumAngleDifference / static_cast<double>(t.computed) : 0;
    // The ordered type keeps the keys in the order they are set below; the plain JSON type would
    // sort them by name.
    nlohmann::ordered_json s;
    s["points"] = {{"read", t.read},
                   {"computed", t.computed},
                   {"before_trajectory", t.before},
                   {"after_trajectory", t.after},
                   {"in_trajectory_gaps", t.inGap},
                   {"failed_geometry", t.failed}};
    s["time"] = {{"points", t.pointTime},
                 {"trajectory", t.trajectoryTime},
                 {"match", t.match},
                 {"gap_tolerance_s", t.gapTolerance}};
    s["crs"] = {{"definition", t.crsDefinition}, {"name", t.crsName}, {"from", t.crsFrom}};
    s["convention"] = kConvention;
    s["sensor"] = {{"system", t.sensorSystem}, {"form", t.sensorForm}, {"figures_per_epoch", t.figuresPerEpoch}};
    s["geometry"] = {
        {"largest_residual_m", t.largestResidual},
        {"largest_along_track_angle_deg", t.largestTilt},
        {"scan_angle_minus_file_deg", {{"mean", meanAngleDifference}, {"largest", t.largestAngleDifference}}}};
    s["warnings"] = t.warnings;
    nlohmann::ordered_json lineList = nlohmann::ordered_json::array();
    for (const auto& [id, l] : t.lines)
        lineList.push_back({{"point_source_id", id},
                            {"points", l.points},
                            {"sigma_z_m", percentilesJson(l.sigmaZ)},
                            {"thu95_m", percentilesJson(l.thu95)},
                            {"tvu95_m", percentilesJson(l.tvu95)}});
    s["flight_lines"] = lineList;
    s["overall"] = {{"points", t.overall.points},
                    {"sigma_z_m", percentilesJson(t.overall.sigmaZ)},
                    {"thu95_m", percentilesJson(t.overall.thu95)},
                    {"tvu95_m", percentilesJson(t.overall.tvu95)}};
    return s.dump(2) + "\n";
}

std::string SurveySummaryText(const SurveyTotals& s) {
    const double meanAngleDifference = s.computed ? s.sumAngleDifference / static_cast<double>(s.computed) : 0;
    std::string t =
        "quorvel-cli survey: " + std::to_string(s.read) + " points read, " + std::to_string(s.computed) + " computed";
    // The counts of missing points and the note on no-data appear only if there is at least one
    // such point.
    if (s.before + s.after + s.inGap + s.failed)
        t += "; NOT computed: " + std::to_string(s.before) + " before the trajectory, " + std::to_string(s.after) +
             " after it, " + std::to_string(s.inGap) + " in its gaps (longer than " + number(s.gapTolerance, 3) +
             " s), " + std::to_string(s.failed) + " whose geometry failed (no-data values written)";
    t += "\n  time: " + s.match + "\n  CRS: " + s.crsName + " (from " + s.crsFrom + ")\n  convention: " + kConvention +
         "\n  geometry: recovered beams reproduce the points to " + number(s.largestResidual, 3) +
         " m; recovered scan angle minus the file's: mean " + number(meanAngleDifference, 4) + " deg, largest " +
         number(s.largestAngleDifference, 4) + " deg; largest along-track angle " + number(s.largestTilt, 4) + " deg\n";
    t += "  percentiles 50/90/95/99/max (m):\n    all: sigma_z " + percentilesText(s.overall.sigmaZ) + "; thu95 " +
         percentilesText(s.overall.thu95) + "; tvu95 " + percentilesText(s.overall.tvu95) + "\n";
    // One row per flight line with sigma z and the vertical value only. The horizontal radius per
    // line is in the JSON summary.
    for (const auto& [id, l] : s.lines)
        t += "    line " + std::to_string(id) + " (" + std::to_string(l.points) + " points): sigma_z " +
             percentilesText(l.sigmaZ) + "; tvu95 " + percentilesText(l.tvu95) + "\n";
    for (const std::string& w : s.warnings)
        t += "  warning: " + w + "\n";
    return t;
}

namespace {

// Saves the bins and the exact largest value instead of percentiles, so that states read back can
// still be merged and their percentiles taken from all points together.
nlohmann::json percentilesState(const survey::Percentiles& p) { return {{"bins", p.bins()}, {"largest", p.largest()}}; }

nlohmann::json figuresState(const SurveyLineFigures& f) {
    return {{"points", f.points},
            {"sigma_z", percentilesState(f.sigmaZ)},
            {"thu95", percentilesState(f.thu95)},
            {"tvu95", percentilesState(f.tvu95)}};
}

// A count as a state holds it: a whole number, never a float cast out of range.
std::uint64_t countIn(const nlohmann::json& j, std::uint64_t most = UINT64_MAX) {
    // Only a non-negative whole number counts as unsigned in the parser, so -1 and 1.0 are both
    // refused. The limit lets a caller narrow the result afterwards: with UINT16_MAX, 70000 throws
    // and does not wrap to 4464.
    if (!j.is_number_unsigned() || j.get<std::uint64_t>() > most)
        throw survey::SurveyError("not a survey state (a count that is not a whole number in range)");
    return j.get<std::uint64_t>();
}

SurveyLineFigures figuresFromState(const nlohmann::json& j) {
    SurveyLineFigures f;
    f.points = countIn(j.at("points"));
    // Handles the three distributions through pointers into f, so that restore() fills the result
    // itself and not a copy.
    for (auto [p, name] : {std::pair{&f.sigmaZ, "sigma_z"}, {&f.thu95, "thu95"}, {&f.tvu95, "tvu95"}}) {
        const nlohmann::json& bins = j.at(name).at("bins");
        std::vector<std::uint64_t> counts;
        // If bins is not an array the loop runs over an empty one, and the test below then throws.
        // That way a wrong type gets the same kind of message as counts that restore() refuses.
        for (const nlohmann::json& b : bins.is_array() ? bins : nlohmann::json::array())
            counts.push_back(countIn(b));
        if (!bins.is_array() || !p->restore(std::move(counts), j.at(name).at("largest").get<double>()))
            throw survey::SurveyError("not a survey state (percentiles that no run could have made)");
    }
    return f;
}

} // namespace

std::string SurveyTotalsState(const SurveyTotals& t) {
    nlohmann::json j;
    // The number of the layout. The reader accepts 1 alone, so a change to the order or meaning of
    // the lists below needs a new number on both sides.
    j["quorvel_survey_state"] = 1;
    // Counts, geometry and statements are stored by position without names.
    // SurveyTotalsFromState() lists the same fields in the same order, and a swap on one side
    // would exchange values without an error.
    j["counts"] = {t.read, t.computed, t.before, t.after, t.inGap, t.failed};
    j["geometry"] = {t.largestResidual, t.largestAngleDifference, t.largestTilt, t.sumAngleDifference};
    nlohmann::json lines = nlohmann::json::array();
    // An array of objects with an id, because a JSON object could only have the line numbers as
    // text keys.
    for (const auto& [id, l] : t.lines)
        lines.push_back({{"id", id}, {"figures", figuresState(l)}});
    j["lines"] = lines;
    j["overall"] = figuresState(t.overall);
    j["statements"] = {t.pointTime, t.trajectoryTime, t.match,      t.crsDefinition,  t.crsName,
                       t.crsFrom,   t.sensorSystem,   t.sensorForm, t.figuresPerEpoch};
    j["gap_tolerance"] = t.gapTolerance;
    j["warnings"] = t.warnings;
    return j.dump();
}

SurveyTotals SurveyTotalsFromState(std::string_view state) {
    // A state nests three levels; anything deeper is not one, and is refused before the
    // parser builds (and later frees, recursively) a tree of that depth.
    int depth = 0;
    bool quoted = false, escaped = false;
    for (const char c : state) {
        if (quoted) {
            escaped = !escaped && c == '\\';
            quoted = escaped || c != '"';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[' || c == '{') {
            // The deepest path that SurveyTotalsState() writes runs through the state, its lines,
            // one line, its figures, sigma_z and bins, which makes six open brackets. Eight are
            // accepted and the ninth throws.
            if (++depth > 8)
                throw survey::SurveyError("not a survey state (nested too deeply)");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    try {
        // A missing key, a wrong type or broken JSON throws one of the parser's own exceptions
        // from here on; the handler at the end turns it into a SurveyError, so callers have one
        // type to catch.
        const nlohmann::json j = nlohmann::json::parse(state);
        if (j.at("quorvel_survey_state").get<int>() != 1)
            throw survey::SurveyError("a survey state of another version");
        SurveyTotals t;
        const nlohmann::json& counts = j.at("counts");
        // The size is tested first because the loop below takes six elements by plain index.
        if (!counts.is_array() || counts.size() != 6)
            throw survey::SurveyError("not a survey state (its counts)");
        std::uint64_t* const into[] = {&t.read, &t.computed, &t.before, &t.after, &t.inGap, &t.failed};
        for (std::size_t i = 0; i < 6; ++i)
            *into[i] = countIn(counts[i]);
        const auto geometry = j.at("geometry").get<std::array<double, 4>>();
        t.largestResidual = geometry[0], t.largestAngleDifference = geometry[1], t.largestTilt = geometry[2],
        t.sumAngleDifference = geometry[3];
        for (const auto& line : j.at("lines"))
            t.lines[static_cast<std::uint16_t>(countIn(line.at("id"), UINT16_MAX))] =
                figuresFromState(line.at("figures"));
        t.overall = figuresFromState(j.at("overall"));
        const auto statements = j.at("statements").get<std::array<std::string, 9>>();
        // Pointers to the nine texts in the order in which they were saved, so that one loop can
        // fill them.
        std::string* const fields[] = {&t.pointTime, &t.trajectoryTime, &t.match,      &t.crsDefinition,  &t.crsName,
                                       &t.crsFrom,   &t.sensorSystem,   &t.sensorForm, &t.figuresPerEpoch};
        for (std::size_t i = 0; i < statements.size(); ++i)
            *fields[i] = statements[i];
        // Overall figures, counts and lines are taken as stored and not compared with each other,
        // so the totals returned are as consistent as the state that was read.
        t.gapTolerance = j.at("gap_tolerance").get<double>();
        t.warnings = j.at("warnings").get<std::vector<std::string>>();
        return t;
    } catch (const nlohmann::json::exception& e) {
        throw survey::SurveyError(std::string("not a survey state (") + e.what() + ")");
    }
}
