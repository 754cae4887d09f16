// SPDX-License-Identifier: MIT
#include "SurveyInfo.h"

#include "Las.h"
#include "SurveyError.h"
#include "TimeBase.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>

namespace {

std::string fixed(double x, int digits) { return fmt::format("{:.{}f}", x, digits); }

std::string printable(const std::string& s) {
    std::string out;
    for (char c : s)
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return out;
}

const char* formatFields(unsigned format) {
    static const char* fields[] = {"core fields",
                                   "GPS time",
                                   "RGB",
                                   "GPS time, RGB",
                                   "GPS time, waveform",
                                   "GPS time, RGB, waveform",
                                   "GPS time, extended",
                                   "GPS time, RGB, extended",
                                   "GPS time, RGB, NIR, extended",
                                   "GPS time, waveform, extended",
                                   "GPS time, RGB, NIR, waveform, extended"};
    return format <= 10 ? fields[format] : "?";
}

std::string lasInfo(const std::string& path) {
    survey::LasReader las(path);
    const survey::LasHeader& h = las.header();
    std::string out = las.name() + ": LAS " + h.version() + ", point data record format " + std::to_string(h.format) +
                      " (" + formatFields(h.format) + "), " + std::to_string(h.recordLength) + "-byte records\n";
    out += "points: " + std::to_string(h.pointCount) + " (by return:";
    for (std::size_t i = 0; i < (h.versionMinor >= 4 ? 15u : 5u); ++i)
        if (h.pointsByReturn[i] || i < 5)
            out += " " + std::to_string(h.pointsByReturn[i]);
    out += ")\n";
    const char* axes = "XYZ";
    out += "bounds:";
    for (std::size_t a = 0; a < 3; ++a)
        out += std::string(" ") + axes[a] + " " + fixed(h.minimum[a], 3) + " to " + fixed(h.maximum[a], 3);
    out += "\nscale: " + fixed(h.scale[0], 6) + " " + fixed(h.scale[1], 6) + " " + fixed(h.scale[2], 6) + ", offset " +
           fixed(h.offset[0], 3) + " " + fixed(h.offset[1], 3) + " " + fixed(h.offset[2], 3) + "\n";
    const survey::LasCrs& crs = las.crs();
    out += "CRS: " +
           std::string(crs.source == survey::LasCrs::Source::Wkt       ? "from the WKT record: "
                       : crs.source == survey::LasCrs::Source::GeoTiff ? "from the GeoTIFF keys: "
                                                                       : "") +
           printable(crs.description) + (crs.definition.empty() ? " (give one with --crs)" : "") + "\n";

    // Every point, for what the header does not say: times, flight lines, scan angles.
    const survey::PointLayout layout = las.layout();
    double first = std::numeric_limits<double>::infinity(), last = -first, lowAngle = first, highAngle = -first;
    std::map<std::uint16_t, std::uint64_t> lines;
    std::string block;
    while (const std::size_t n = las.readPoints(block, 65536)) {
        for (std::size_t i = 0; i < n; ++i) {
            const char* r = block.data() + i * h.recordLength;
            if (layout.hasGpsTime()) {
                const double t = layout.gpsTime(r);
                first = std::min(first, t);
                last = std::max(last, t);
            }
            const double angle = layout.scanAngle(r);
            lowAngle = std::min(lowAngle, angle);
            highAngle = std::max(highAngle, angle);
            ++lines[layout.pointSourceId(r)];
        }
    }
    if (!layout.hasGpsTime()) {
        out += "GPS time: none (format " + std::to_string(h.format) + " has no time field)\n";
    } else {
        const survey::TimeBase base =
            h.adjustedStandardTime() ? survey::TimeBase::AdjustedStandard : survey::TimeBase::WeekSeconds;
        out += "GPS time: " + survey::describe(base) + " (global encoding bit 0 " +
               (h.adjustedStandardTime() ? "set" : "clear") + ")";
        if (h.pointCount > 0)
            out += ", " + fixed(first, 6) + " to " + fixed(last, 6) + " (" + fixed(last - first, 3) + " s)";
        out += "\n";
        if (const std::string problem = survey::declaredBaseProblem(base, first, last);
            h.pointCount > 0 && !problem.empty())
            out += "WARNING: " + problem + "\n";
        if (h.pointCount > 0 && base == survey::TimeBase::AdjustedStandard)
            out += "GPS week: " + std::to_string(survey::gpsWeekOf(first)) + "\n";
    }
    if (h.pointCount > 0) {
        out += "scan angle: " + fixed(lowAngle, 3) + " to " + fixed(highAngle, 3) + " deg" +
               (h.format < 6 ? " (whole degrees: the scan angle rank)" : "") + "\n";
        out += "flight lines (point source IDs): " + std::to_string(lines.size()) + " (";
        std::size_t shown = 0;
        for (const auto& [id, count] : lines) {
            if (shown++ == 10) {
                out += ", ...";
                break;
            }
            out += (shown > 1 ? ", " : "") + std::to_string(id) + ": " + std::to_string(count);
        }
        out += ")\n";
    }
    out += "extra dimensions:";
    if (las.extraBytes().empty())
        out += " none";
    for (const survey::ExtraBytesDimension& e : las.extraBytes()) {
        out += "\n  " + printable(e.name) + " (" + e.typeName();
        if (e.options & 8)
            out += ", scale " + fixed(e.scale[0], 9);
        if (e.options & 16)
            out += ", offset " + fixed(e.shift[0], 6);
        if (e.hasNoData())
            out += ", has a no-data value";
        out += ")" + (e.description.empty() ? std::string() : ": " + printable(e.description));
    }
    out += "\nrecords: " + std::to_string(h.vlrCount) + " VLRs, " + std::to_string(h.evlrCount) + " EVLRs";
    for (const survey::Vlr& v : las.vlrs())
        out += "\n  " + std::string(v.extended ? "EVLR " : "VLR ") + printable(v.userId) + " " +
               std::to_string(v.recordId) + (v.description.empty() ? "" : ": " + printable(v.description));
    out += "\ncreated: day " + std::to_string(h.creationDay) + " of " + std::to_string(h.creationYear) + " by '" +
           printable(h.software) + "' (system '" + printable(h.systemId) + "')\n";
    return out;
}

std::string trajectoryInfo(const std::string& path, survey::AngleUnit angles, double gapTolerance) {
    const survey::Trajectory t = survey::readTrajectory(path, angles);
    const survey::TrajectorySummary s = survey::summarise(t, gapTolerance);
    const bool geodetic = t.position == survey::Trajectory::Position::Geodetic;
    std::string out = t.name + ": " + t.format + " trajectory, " + std::to_string(t.epochs.size()) + " epochs, " +
                      (geodetic ? "latitude, longitude, ellipsoidal height"
                                : "X, Y, Z (in the points' CRS unless "
                                  "--trajectory-crs says otherwise)") +
                      "\n";
    const survey::TimeBase base = survey::trajectoryTimeBase(s.first, s.last, t.name);
    out += "time: " + survey::describe(base) + ", " + fixed(s.first, 6) + " to " + fixed(s.last, 6) + " (" +
           fixed(s.last - s.first, 3) + " s)\n";
    out += "rate: " +
           (s.medianInterval > 0
                ? fixed(1 / s.medianInterval, 3) + " Hz (median interval " + fixed(s.medianInterval, 6) + " s)"
                : std::string("one epoch")) +
           "\n";
    out += "gaps longer than " + fixed(s.gapTolerance, 6) + " s: " + std::to_string(s.gapCount);
    for (const auto& g : s.gaps)
        out += "\n  " + fixed(g.from, 6) + " to " + fixed(g.to, 6) + " (" + fixed(g.to - g.from, 3) + " s)";
    out += "\n";
    const double deg = 180 / std::numbers::pi;
    const auto span = [&](auto member, double factor, int digits) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const survey::TrajectoryEpoch& e : t.epochs) {
            lo = std::min(lo, e.*member * factor);
            hi = std::max(hi, e.*member * factor);
        }
        return fixed(lo, digits) + " to " + fixed(hi, digits);
    };
    if (geodetic)
        out += "position: latitude " + span(&survey::TrajectoryEpoch::y, deg, 7) + " deg, longitude " +
               span(&survey::TrajectoryEpoch::x, deg, 7) + " deg, height " + span(&survey::TrajectoryEpoch::z, 1, 3) +
               " m\n";
    else
        out += "position: X " + span(&survey::TrajectoryEpoch::x, 1, 3) + ", Y " +
               span(&survey::TrajectoryEpoch::y, 1, 3) + ", Z " + span(&survey::TrajectoryEpoch::z, 1, 3) + " m\n";
    out += "attitude (deg):";
    out += t.hasRoll ? " roll " + span(&survey::TrajectoryEpoch::roll, deg, 3) : std::string(" no roll");
    out += t.hasPitch ? ", pitch " + span(&survey::TrajectoryEpoch::pitch, deg, 3) : std::string(", no pitch");
    out += t.hasHeading ? ", heading " + span(&survey::TrajectoryEpoch::heading, deg, 3) : std::string(", no heading");
    out += "\n";
    if (t.format == "ASCII")
        out += std::string("angles read as ") + (angles == survey::AngleUnit::Degrees ? "degrees" : "radians") +
               " (--angles says otherwise)\n";
    if (!t.ignoredColumns.empty()) {
        out += "columns not used:";
        for (const std::string& c : t.ignoredColumns)
            out += " '" + printable(c) + "'";
        out += "\n";
    }
    return out;
}

} // namespace

std::string surveyInfo(const std::string& path, survey::AngleUnit asciiAngles, double gapTolerance) {
    char signature[4] = {};
    std::ifstream(path, std::ios::binary).read(signature, 4);
    if (std::string(signature, 4) == "LASF")
        return lasInfo(path);
    return trajectoryInfo(path, asciiAngles, gapTolerance);
}
