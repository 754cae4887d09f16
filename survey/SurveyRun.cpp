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

constexpr double kDeg = std::numbers::pi / 180;
constexpr float kNoData = -9999.0f;
constexpr std::size_t kBlock = 65536;

const char* const kDimensions[] = {"cov_xx",  "cov_xy",  "cov_xz", "cov_yy", "cov_yz", "cov_zz",    "sigma_x",
                                   "sigma_y", "sigma_z", "thu95",  "tvu95",  "range",  "scan_angle"};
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
constexpr std::size_t kFigures = std::size(kDimensions);

const char* const kConvention =
    "attitude roll, pitch, heading in NED, R = Rz(heading) Ry(pitch) Rx(roll), heading from true north; body "
    "forward-right-down; lever arm and boresight in the body frame, boresight R_b = Rz(yaw) Ry(pitch) Rx(roll); "
    "linear scanner, scan angle about the forward axis, positive to starboard; geometry solved in the local level "
    "frame at the sensor on the points' CRS ellipsoid; covariance given in the points' CRS axes (east, north, up)";

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string number(double x, int digits = 6) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, x);
    return text;
}

// Linear interpolation of the accuracy file's figures at a time; nullopt outside it.
std::optional<survey::AccuracyEpoch> accuracyAt(const std::vector<survey::AccuracyEpoch>& a, double t) {
    if (a.empty() || t < a.front().time || t > a.back().time)
        return std::nullopt;
    const auto upper =
        std::upper_bound(a.begin(), a.end(), t, [](double x, const survey::AccuracyEpoch& e) { return x < e.time; });
    const std::size_t j = upper == a.end() ? a.size() - 1 : static_cast<std::size_t>(upper - a.begin());
    const std::size_t i = j == 0 ? 0 : j - 1;
    const double f = a[j].time > a[i].time ? (t - a[i].time) / (a[j].time - a[i].time) : 0.0;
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
    for (const auto& [name, level] : {std::pair{"p50", 0.5}, {"p90", 0.9}, {"p95", 0.95}, {"p99", 0.99}})
        j[name] = p.count() ? nlohmann::ordered_json(p.at(level)) : nlohmann::ordered_json();
    j["max"] = p.count() ? nlohmann::ordered_json(p.largest()) : nlohmann::ordered_json();
    return j;
}

std::string percentilesText(const survey::Percentiles& p) {
    if (!p.count())
        return "none";
    return number(p.at(0.5), 4) + " / " + number(p.at(0.9), 4) + " / " + number(p.at(0.95), 4) + " / " +
           number(p.at(0.99), 4) + " / " + number(p.largest(), 4);
}

std::vector<survey::NewDimension> addedDimensions() {
    std::vector<survey::NewDimension> dims;
    for (std::size_t f = 0; f < kFigures; ++f)
        dims.push_back({kDimensions[f], kDescriptions[f], f == 11 ? survey::ExtraType::F64 : survey::ExtraType::F32,
                        kNoData, 1, 0});
    return dims;
}

std::string csvHead() {
    std::string head = "x,y,z,gps_time,point_source_id,status";
    for (const char* d : kDimensions)
        head += std::string(",") + d;
    return head + "\n";
}

SurveyTimeSpan timeSpan(survey::LasReader& las, const survey::PointLayout& layout, std::string& block) {
    SurveyTimeSpan span{las.header().pointCount, std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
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

SurveyTimeSpan ReadSurveyTimeSpan(const std::string& points) {
    survey::LasReader las(points);
    const survey::PointLayout layout = las.layout();
    if (!layout.hasGpsTime())
        throw survey::SurveyError(las.name() + ", header: point format " + std::to_string(las.header().format) +
                                  " has no GPS time, so no point can be matched to the trajectory");
    std::string block;
    return timeSpan(las, layout, block);
}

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
    const std::size_t length = las.header().recordLength + (writer ? writer->addedSize() : 0);
    std::string buffer((kBlock / 16) * length, '\0'); // whole records, whatever the read size
    std::uint64_t rows = 0;
    const auto pass = [&](std::string_view bytes, const std::string& from) {
        if (writer) {
            writer->writeMadeRecords(bytes, from);
        } else {
            rows += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
            out.write(bytes);
        }
    };
    for (const std::string& part : parts) {
        InputFile in(part);
        std::size_t held = 0;
        while (const std::size_t n = in.read(buffer.data() + held, buffer.size() - held)) {
            held += n;
            if (held < buffer.size())
                continue;
            pass(std::string_view(buffer.data(), held), in.name());
            held = 0;
        }
        pass(std::string_view(buffer.data(), held), in.name());
    }
    if (writer)
        writer->finish();
    else if (rows != las.header().pointCount)
        throw survey::SurveyError(las.name() + ": the parts hold " + std::to_string(rows) + " rows for its " +
                                  std::to_string(las.header().pointCount) + " points");
    out.commit();
}

SurveyResult RunSurvey(const SurveyOptions& o) {
    if (!o.output.empty() && o.output != "-" && sameFile(o.points, o.output))
        throw InputError(analysis::fileName(o.output) + ": is the input point cloud; write the result elsewhere");
    InputFile sensorFile(o.sensor);
    const analysis::SensorModel sensor =
        analysis::ReadSensorDocument(sensorFile.readAll(analysis::kLargestSetDocument), sensorFile.name());

    survey::LasReader las(o.points);
    const survey::LasHeader& header = las.header();
    std::string crs = o.crs, crsFrom = "--crs";
    if (crs.empty()) {
        crs = las.crs().definition;
        crsFrom = las.crs().source == survey::LasCrs::Source::Wkt ? "the file's WKT record" : "the file's GeoTIFF keys";
    }
    if (crs.empty())
        throw survey::SurveyError(las.name() + ": no usable coordinate system (" + las.crs().description +
                                  "): give the points' CRS with --crs, such as --crs EPSG:32611");
    const survey::CoordinateTransform grid = survey::CoordinateTransform::fromGeodeticOf(crs);
    if (!grid.targetIsProjected())
        throw survey::SurveyError(las.name() + ": the CRS '" + grid.targetName() +
                                  "' is not projected; the points must be east and north in metres");
    const survey::PointLayout layout = las.layout();
    if (!layout.hasGpsTime())
        throw survey::SurveyError(las.name() + ", header: point format " + std::to_string(header.format) +
                                  " has no GPS time, so no point can be matched to the trajectory");

    // The trajectory, in latitude and longitude on the points' datum.
    survey::Trajectory trajectory = survey::readTrajectory(o.trajectory, o.angles);
    std::vector<std::string> warnings;
    if (trajectory.position == survey::Trajectory::Position::Projected) {
        std::optional<survey::CoordinateTransform> toPoints;
        if (!o.trajectoryCrs.empty())
            toPoints.emplace(o.trajectoryCrs, crs);
        for (survey::TrajectoryEpoch& e : trajectory.epochs) {
            survey::Vector3 xyz{e.x, e.y, e.z};
            if (toPoints)
                xyz = toPoints->forward(e.x, e.y, e.z);
            const survey::Vector3 g = grid.inverse(xyz[0], xyz[1], xyz[2]);
            e.x = g[0] * kDeg;
            e.y = g[1] * kDeg;
            e.z = xyz[2];
        }
        trajectory.position = survey::Trajectory::Position::Geodetic;
        warnings.push_back(
            "the ASCII trajectory's X Y Z are taken in " +
            (o.trajectoryCrs.empty() ? "the points' CRS" : "'" + o.trajectoryCrs + "'") +
            (trajectory.format == "ASCII"
                 ? std::string(", its angles in ") + (o.angles == survey::AngleUnit::Degrees ? "degrees" : "radians")
                 : std::string()));
    }
    for (const auto& [has, name] :
         {std::pair{trajectory.hasRoll, "roll"}, {trajectory.hasPitch, "pitch"}, {trajectory.hasHeading, "heading"}})
        if (!has)
            warnings.push_back(std::string("the trajectory has no ") + name + ": taken as 0 for every point");
    std::vector<survey::AccuracyEpoch> accuracy;
    if (!o.trajectoryAccuracy.empty())
        accuracy = survey::readSbetAccuracy(o.trajectoryAccuracy);

    // Pass 1: the points' times, to match the time bases before anything is written (a part
    // is given the whole file's).
    if (header.pointCount == 0)
        throw survey::SurveyError(las.name() + ": no points");
    std::string block;
    const SurveyTimeSpan span =
        o.part ? SurveyTimeSpan{header.pointCount, o.part->firstTime, o.part->lastTime} : timeSpan(las, layout, block);
    const double first = span.first, last = span.last;
    std::uint64_t from = 0, count = header.pointCount;
    if (o.part) {
        if (o.part->first >= header.pointCount || o.part->count > header.pointCount - o.part->first)
            throw survey::SurveyError(las.name() + ": points " + std::to_string(o.part->first + 1) + " to " +
                                      std::to_string(o.part->first + o.part->count) + " asked for, of " +
                                      std::to_string(header.pointCount));
        from = o.part->first;
        count = o.part->count;
    }
    const survey::TrajectorySummary trajectorySummary = survey::summarise(trajectory, o.gap);
    const survey::TimeBase pointBase =
        header.adjustedStandardTime() ? survey::TimeBase::AdjustedStandard : survey::TimeBase::WeekSeconds;
    const survey::TimeBase trajectoryBase =
        survey::trajectoryTimeBase(trajectorySummary.first, trajectorySummary.last, trajectory.name);
    if (pointBase == survey::TimeBase::WeekSeconds && (first < 0 || last > survey::kSecondsPerWeek))
        throw survey::SurveyError(las.name() +
                                  ", header: the global encoding says GPS week time, but the times run "
                                  "from " +
                                  number(first, 12) + " to " + number(last, 12) +
                                  ", outside a week: the flag (bit 0) is wrong; fix the file's header");
    const survey::TimeMatch match = survey::matchTimes(pointBase, first, last, trajectoryBase, trajectorySummary.first,
                                                       trajectorySummary.last, o.gpsWeek, las.name(), trajectory.name);
    const survey::TrajectoryInterpolator interpolate(trajectory, trajectorySummary.gapTolerance);

    // The constant figures; the accuracy file replaces the trajectory's per epoch.
    survey::Observations sigmas{};
    sigmas[OBS_Xo] = sigmas[OBS_Yo] = sensor.gnssHorizontal;
    sigmas[OBS_Zo] = sensor.gnssVertical;
    sigmas[OBS_Oo] = sensor.roll;
    sigmas[OBS_Po] = sensor.pitch;
    sigmas[OBS_Ko] = sensor.heading;
    sigmas[OBS_A] = sensor.scanAngle;
    sigmas[OBS_B] = 0; // a linear scanner: no tilt along track
    sigmas[OBS_D] = sensor.range;
    sigmas[OBS_OX] = sigmas[OBS_OY] = sigmas[OBS_OZ] = sensor.leverArm;
    sigmas[OBS_OO] = sensor.boresightRoll;
    sigmas[OBS_OP] = sensor.boresightPitch;
    sigmas[OBS_OK] = sensor.boresightYaw;

    // Output.
    const Output::Signals signals = o.cleanUpOnSignals ? Output::Signals::RemoveTemporary : Output::Signals::LeaveAlone;
    Output out(o.output, signals);
    // A part writes its points alone: the header and the tail are the assembly's.
    bool pointsOnly = false;
    std::optional<survey::LasWriter> writer;
    if (!o.csv) {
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

    // Each thread solves its share of a block with its own PROJ objects (they are not to be
    // shared); what it finds is merged in thread order, so that the result is the same for any
    // number of threads.
    struct Worker {
        survey::CoordinateTransform grid;
        survey::PointSolver solver;
        std::uint64_t computed = 0, before = 0, after = 0, inGap = 0, failed = 0;
        double largestResidual = 0, largestAngleDifference = 0, largestTilt = 0;
        std::map<std::uint16_t, SurveyLineFigures> lines;
        SurveyLineFigures overall;
        std::string text;
        explicit Worker(const std::string& crs)
            : grid(survey::CoordinateTransform::fromGeodeticOf(crs)), solver(grid) {}
    };
    const unsigned jobs = analysis::boundedThreads(o.jobs);
    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned w = 0; w < jobs; ++w)
        workers.push_back(std::make_unique<Worker>(crs));
    std::string added;
    std::vector<double> angleDifferences; // per point of a block, summed in point order
    double sumAngleDifference = 0;
    std::uint64_t done = 0;
    auto lastReport = std::chrono::steady_clock::now();
    las.seek(from);
    for (std::uint64_t left = count; left > 0;) {
        const std::size_t n = las.readPoints(block, static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlock)));
        if (n == 0)
            break; // cannot happen: the range lies within the count
        left -= n;
        if (writer)
            added.assign(n * writer->addedSize(), '\0');
        angleDifferences.assign(n, 0.0);
        const std::size_t share = (n + jobs - 1) / jobs;
        analysis::runOnThreads(jobs, [&](unsigned w) {
            Worker& k = *workers[w];
            k.text.clear();
            const std::size_t from = std::min(n, w * share), to = std::min(n, from + share);
            for (std::size_t i = from; i < to; ++i) {
                const char* r = block.data() + i * header.recordLength;
                const double time = layout.gpsTime(r) + match.shift;
                const survey::Pose pose = interpolate.at(time);
                std::array<double, kFigures> figures{};
                std::fill(figures.begin(), figures.end(), static_cast<double>(kNoData));
                const char* status = "computed";
                if (pose.status == survey::Pose::Status::Before) {
                    ++k.before;
                    status = "before the trajectory";
                } else if (pose.status == survey::Pose::Status::After) {
                    ++k.after;
                    status = "after the trajectory";
                } else if (pose.status == survey::Pose::Status::InGap) {
                    ++k.inGap;
                    status = "in a trajectory gap";
                } else {
                    survey::Observations s = sigmas;
                    if (const auto a = accuracyAt(accuracy, time)) {
                        s[OBS_Xo] = a->north;
                        s[OBS_Yo] = a->east;
                        s[OBS_Zo] = a->down;
                        s[OBS_Oo] = a->roll;
                        s[OBS_Po] = a->pitch;
                        s[OBS_Ko] = a->heading;
                    }
                    const survey::SensorPose sensorPose{pose.x / kDeg, pose.y / kDeg, pose.z,
                                                        pose.roll,     pose.pitch,    pose.heading};
                    const survey::PointSolution p = k.solver.solve(sensorPose, {layout.x(r), layout.y(r), layout.z(r)},
                                                                   sensor.lever, sensor.boresight, s);
                    if (!p.solved) {
                        ++k.failed;
                        status = "failed geometry";
                    } else {
                        ++k.computed;
                        const auto& c = p.covariance;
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
                        k.largestResidual = std::max(k.largestResidual, p.residual);
                        k.largestTilt = std::max(k.largestTilt, std::fabs(p.observations[OBS_B] / kDeg));
                        const double difference = figures[12] - layout.scanAngle(r);
                        angleDifferences[i] = difference;
                        k.largestAngleDifference = std::max(k.largestAngleDifference, std::fabs(difference));
                        SurveyLineFigures& line = k.lines[layout.pointSourceId(r)];
                        for (SurveyLineFigures* l : {&line, &k.overall}) {
                            ++l->points;
                            l->sigmaZ.add(figures[8]);
                            l->thu95.add(figures[9]);
                            l->tvu95.add(figures[10]);
                        }
                    }
                }
                if (writer) {
                    char* dst = added.data() + i * writer->addedSize();
                    for (std::size_t f = 0; f < kFigures; ++f) {
                        const std::size_t at = writer->addedOffsets()[f];
                        if (f == 11) {
                            const double v = figures[f];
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
                            "," + std::to_string(layout.pointSourceId(r)) + "," + status;
                    for (double v : figures) {
                        text += ',';
                        if (v != kNoData)
                            analysis::appendShortestText(text, v);
                    }
                    text += '\n';
                }
            }
        });
        for (double d : angleDifferences)
            sumAngleDifference += d;
        if (writer)
            writer->writePoints(block.data(), added.data(), n);
        else
            for (const auto& k : workers)
                out.write(k->text);
        done += n;
        if (o.progress && std::chrono::steady_clock::now() - lastReport > std::chrono::seconds(1)) {
            lastReport = std::chrono::steady_clock::now();
            std::fprintf(stderr, "\rquorvel-cli survey: %llu of %llu points ", static_cast<unsigned long long>(done),
                         static_cast<unsigned long long>(count));
        }
    }
    if (writer && !o.part)
        writer->finish();
    out.commit();
    if (o.progress)
        std::fprintf(stderr, "\r%60s\r", "");

    SurveyResult result;
    SurveyTotals& t = result.totals;
    for (const auto& k : workers) {
        SurveyTotals part;
        part.computed = k->computed;
        part.before = k->before;
        part.after = k->after;
        part.inGap = k->inGap;
        part.failed = k->failed;
        part.largestResidual = k->largestResidual;
        part.largestAngleDifference = k->largestAngleDifference;
        part.largestTilt = k->largestTilt;
        part.lines = k->lines;
        part.overall = k->overall;
        MergeSurveyTotals(t, part);
    }
    t.read = count;
    t.sumAngleDifference = sumAngleDifference;
    t.pointTime = survey::describe(pointBase);
    t.trajectoryTime = survey::describe(trajectoryBase);
    t.match = match.explanation;
    t.gapTolerance = trajectorySummary.gapTolerance;
    t.crsDefinition = crs;
    t.crsName = grid.targetName();
    t.crsFrom = crsFrom;
    t.sensorSystem = sensor.system;
    t.sensorForm = sensor.form;
    t.figuresPerEpoch =
        accuracy.empty() ? "none: constant figures of the sensor file" : "position and attitude from the accuracy file";
    t.warnings = warnings;
    result.status = SurveyStatus(t);
    if (!o.summary.empty()) {
        Output summaryFile(o.summary, signals);
        summaryFile.write(SurveySummaryJson(t));
        summaryFile.commit();
    }
    return result;
}

int SurveyStatus(const SurveyTotals& t) { return t.computed == t.read ? 0 : 3; }

namespace {

// Two parts' statements of one thing: the same once, different ones both.
void mergeStatement(std::string& into, const std::string& from) {
    if (into.empty())
        into = from;
    else if (!from.empty() && ("; " + into + "; ").find("; " + from + "; ") == std::string::npos)
        into += "; " + from;
}

void mergeFigures(SurveyLineFigures& into, const SurveyLineFigures& from) {
    into.points += from.points;
    into.sigmaZ.merge(from.sigmaZ);
    into.thu95.merge(from.thu95);
    into.tvu95.merge(from.tvu95);
}

} // namespace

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
    into.gapTolerance = std::max(into.gapTolerance, from.gapTolerance);
    for (const std::string& w : from.warnings)
        if (std::find(into.warnings.begin(), into.warnings.end(), w) == into.warnings.end())
            into.warnings.push_back(w);
}

std::string SurveySummaryJson(const SurveyTotals& t) {
    const double meanAngleDifference = t.computed ? t.sumAngleDifference / static_cast<double>(t.computed) : 0;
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
    for (const auto& [id, l] : s.lines)
        t += "    line " + std::to_string(id) + " (" + std::to_string(l.points) + " points): sigma_z " +
             percentilesText(l.sigmaZ) + "; tvu95 " + percentilesText(l.tvu95) + "\n";
    for (const std::string& w : s.warnings)
        t += "  warning: " + w + "\n";
    return t;
}

namespace {

nlohmann::json percentilesState(const survey::Percentiles& p) { return {{"bins", p.bins()}, {"largest", p.largest()}}; }

nlohmann::json figuresState(const SurveyLineFigures& f) {
    return {{"points", f.points},
            {"sigma_z", percentilesState(f.sigmaZ)},
            {"thu95", percentilesState(f.thu95)},
            {"tvu95", percentilesState(f.tvu95)}};
}

// A count as a state holds it: a whole number, never a float cast out of range.
std::uint64_t countIn(const nlohmann::json& j, std::uint64_t most = UINT64_MAX) {
    if (!j.is_number_unsigned() || j.get<std::uint64_t>() > most)
        throw survey::SurveyError("not a survey state (a count that is not a whole number in range)");
    return j.get<std::uint64_t>();
}

SurveyLineFigures figuresFromState(const nlohmann::json& j) {
    SurveyLineFigures f;
    f.points = countIn(j.at("points"));
    for (auto [p, name] : {std::pair{&f.sigmaZ, "sigma_z"}, {&f.thu95, "thu95"}, {&f.tvu95, "tvu95"}}) {
        const nlohmann::json& bins = j.at(name).at("bins");
        std::vector<std::uint64_t> counts;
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
    j["quorvel_survey_state"] = 1;
    j["counts"] = {t.read, t.computed, t.before, t.after, t.inGap, t.failed};
    j["geometry"] = {t.largestResidual, t.largestAngleDifference, t.largestTilt, t.sumAngleDifference};
    nlohmann::json lines = nlohmann::json::array();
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
            if (++depth > 8)
                throw survey::SurveyError("not a survey state (nested too deeply)");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    try {
        const nlohmann::json j = nlohmann::json::parse(state);
        if (j.at("quorvel_survey_state").get<int>() != 1)
            throw survey::SurveyError("a survey state of another version");
        SurveyTotals t;
        const nlohmann::json& counts = j.at("counts");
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
        std::string* const fields[] = {&t.pointTime, &t.trajectoryTime, &t.match,      &t.crsDefinition,  &t.crsName,
                                       &t.crsFrom,   &t.sensorSystem,   &t.sensorForm, &t.figuresPerEpoch};
        for (std::size_t i = 0; i < statements.size(); ++i)
            *fields[i] = statements[i];
        t.gapTolerance = j.at("gap_tolerance").get<double>();
        t.warnings = j.at("warnings").get<std::vector<std::string>>();
        return t;
    } catch (const nlohmann::json::exception& e) {
        throw survey::SurveyError(std::string("not a survey state (") + e.what() + ")");
    }
}
