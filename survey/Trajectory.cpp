// SPDX-License-Identifier: MIT
#include "Trajectory.h"

#include "Bytes.h"
#include "InputFile.h"
#include "SurveyError.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>

namespace survey {

namespace {

constexpr double kArcMinute = std::numbers::pi / (180.0 * 60.0);
constexpr std::size_t kLongestLine = 1 << 16;
constexpr std::uint64_t kLargestText = 4ull << 30;

std::string record(std::size_t i) { return "record " + std::to_string(i + 1); }

void checkTimes(const std::vector<TrajectoryEpoch>& epochs, const std::string& name, const char* unit) {
    for (std::size_t i = 1; i < epochs.size(); ++i)
        if (!(epochs[i].time > epochs[i - 1].time))
            fail(name, std::string(unit) + " " + std::to_string(i + 1),
                 "time " + std::to_string(epochs[i].time) + " does not follow " + std::to_string(epochs[i - 1].time) +
                     " (times must increase strictly: sort the file and remove repeated epochs)");
}

bool finite(const TrajectoryEpoch& e) {
    return std::isfinite(e.time) && std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z) &&
           std::isfinite(e.roll) && std::isfinite(e.pitch) && std::isfinite(e.heading);
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string_view> splitFields(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    if (separator == ' ') {
        std::size_t i = 0;
        while (true) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i >= line.size())
                break;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                ++i;
            fields.push_back(line.substr(start, i - start));
        }
        return fields;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(separator, start);
        std::string_view f = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        while (!f.empty() && (f.front() == ' ' || f.front() == '\t'))
            f.remove_prefix(1);
        while (!f.empty() && (f.back() == ' ' || f.back() == '\t'))
            f.remove_suffix(1);
        fields.push_back(f);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return fields;
}

std::string_view unquoted(std::string_view f) {
    if (f.size() >= 2 && ((f.front() == '"' && f.back() == '"') || (f.front() == '\'' && f.back() == '\'')))
        return f.substr(1, f.size() - 2);
    return f;
}

enum Column { kTime, kX, kY, kZ, kLat, kLon, kHeight, kRoll, kPitch, kHeading, kColumns };

std::optional<Column> columnNamed(const std::string& name) {
    static const std::pair<const char*, Column> names[] = {
        {"time", kTime},
        {"gpstime", kTime},
        {"gps_time", kTime},
        {"t", kTime},
        {"x", kX},
        {"easting", kX},
        {"y", kY},
        {"northing", kY},
        {"z", kZ},
        {"lat", kLat},
        {"latitude", kLat},
        {"lon", kLon},
        {"long", kLon},
        {"longitude", kLon},
        {"h", kHeight},
        {"height", kHeight},
        {"alt", kHeight},
        {"altitude", kHeight},
        {"ellipsoidal_height", kHeight},
        {"roll", kRoll},
        {"pitch", kPitch},
        {"heading", kHeading},
        {"yaw", kHeading},
        {"azimuth", kHeading},
    };
    for (const auto& [n, c] : names)
        if (name == n)
            return c;
    return std::nullopt;
}

} // namespace

Trajectory parseSbet(const std::string& bytes, const std::string& name) {
    if (bytes.empty())
        fail(name, "SBET", "the file is empty");
    if (bytes.size() % kSbetRecordSize != 0)
        fail(name, record(bytes.size() / kSbetRecordSize),
             "truncated: " + std::to_string(bytes.size() % kSbetRecordSize) +
                 " bytes of a 136-byte SBET record (17 little-endian float64)");
    Trajectory t;
    t.name = name;
    t.format = "SBET";
    t.position = Trajectory::Position::Geodetic;
    const std::size_t n = bytes.size() / kSbetRecordSize;
    if (n > kMostEpochs)
        fail(name, "SBET", std::to_string(n) + " epochs, more than " + std::to_string(kMostEpochs));
    t.epochs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const char* r = bytes.data() + i * kSbetRecordSize;
        TrajectoryEpoch e;
        e.time = load<double>(r);
        e.y = load<double>(r + 8);  // latitude
        e.x = load<double>(r + 16); // longitude
        e.z = load<double>(r + 24);
        e.roll = load<double>(r + 56);
        e.pitch = load<double>(r + 64);
        e.heading = load<double>(r + 72);
        e.wander = load<double>(r + 80);
        if (!finite(e))
            fail(name, record(i), "a value that is not a number");
        if (std::fabs(e.y) > std::numbers::pi / 2 || std::fabs(e.x) > 2 * std::numbers::pi)
            fail(name, record(i),
                 "latitude " + std::to_string(e.y) + " or longitude " + std::to_string(e.x) +
                     " is not an angle in radians: is this an SBET?");
        t.epochs.push_back(e);
    }
    checkTimes(t.epochs, name, "record");
    return t;
}

Trajectory readSbet(const std::string& path) {
    io::InputFile file(path, io::InputFile::Access::Positioned);
    return parseSbet(file.readAll(kMostEpochs * kSbetRecordSize), file.name());
}

// The accuracy companion of an SBET (smrmsg): records of ten little-endian float64, time
// (GPS seconds of the week), north, east and down position RMS (m), north, east and down
// velocity RMS (m/s), and roll, pitch and heading RMS in arc minutes. The layout as the NOAA
// kluster project's POSPac reader (sbet.py, G. Rice) documents it.
std::vector<AccuracyEpoch> readSbetAccuracy(const std::string& path) {
    io::InputFile file(path, io::InputFile::Access::Positioned);
    const std::string bytes = file.readAll(kMostEpochs * kSmrmsgRecordSize);
    const std::string& name = file.name();
    if (bytes.empty() || bytes.size() % kSmrmsgRecordSize != 0)
        fail(name, record(bytes.size() / kSmrmsgRecordSize),
             "truncated or not an accuracy file: " + std::to_string(bytes.size()) +
                 " bytes are not a whole number of 80-byte records (10 float64)");
    std::vector<AccuracyEpoch> out;
    for (std::size_t i = 0; i < bytes.size() / kSmrmsgRecordSize; ++i) {
        const char* r = bytes.data() + i * kSmrmsgRecordSize;
        AccuracyEpoch a;
        a.time = load<double>(r);
        a.north = load<double>(r + 8);
        a.east = load<double>(r + 16);
        a.down = load<double>(r + 24);
        a.roll = load<double>(r + 56) * kArcMinute;
        a.pitch = load<double>(r + 64) * kArcMinute;
        a.heading = load<double>(r + 72) * kArcMinute;
        for (double v : {a.time, a.north, a.east, a.down, a.roll, a.pitch, a.heading})
            if (!std::isfinite(v) || (v < 0 && v != a.time))
                fail(name, record(i), "a value that is not a number, or a negative RMS");
        if (!out.empty() && !(a.time > out.back().time))
            fail(name, record(i),
                 "time " + std::to_string(a.time) + " does not follow " + std::to_string(out.back().time));
        out.push_back(a);
    }
    return out;
}

namespace {

// Where an ASCII trajectory's header puts each quantity.
struct AsciiLayout {
    std::array<std::optional<std::size_t>, kColumns> at{};
    std::size_t columnCount = 0;
    char separator = ',';
};

AsciiLayout readAsciiHeader(std::string_view line, const std::string& name, const std::string& where, Trajectory& t) {
    AsciiLayout l;
    l.separator = line.find(',') != std::string_view::npos    ? ','
                  : line.find(';') != std::string_view::npos  ? ';'
                  : line.find('\t') != std::string_view::npos ? '\t'
                                                              : ' ';
    const auto names = splitFields(line, l.separator);
    l.columnCount = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string n = lower(std::string(unquoted(names[i])));
        const auto c = columnNamed(n);
        if (!c) {
            t.ignoredColumns.emplace_back(unquoted(names[i]));
            continue;
        }
        if (l.at[*c])
            fail(name, where, "two columns name the same quantity ('" + n + "')");
        l.at[*c] = i;
    }
    if (!l.at[kTime])
        fail(name, where, "no time column (time, gpstime, gps_time or t) in the header");
    const bool projected = l.at[kX] && l.at[kY] && l.at[kZ];
    const bool geodetic = l.at[kLat] && l.at[kLon] && l.at[kHeight];
    if (projected == geodetic)
        fail(name, where,
             projected ? "both X Y Z and latitude longitude height: which is the position?"
                       : "no position: the header needs X, Y, Z or latitude, longitude, height");
    t.position = projected ? Trajectory::Position::Projected : Trajectory::Position::Geodetic;
    t.hasRoll = l.at[kRoll].has_value();
    t.hasPitch = l.at[kPitch].has_value();
    t.hasHeading = l.at[kHeading].has_value();
    return l;
}

TrajectoryEpoch asciiEpoch(std::string_view line, const AsciiLayout& l, const Trajectory& t, AngleUnit angles,
                           const std::string& where) {
    const std::string& name = t.name;
    const auto fields = splitFields(line, l.separator);
    if (fields.size() != l.columnCount)
        fail(name, where, std::to_string(fields.size()) + " fields, the header names " + std::to_string(l.columnCount));
    std::array<double, kColumns> v{};
    for (std::size_t c = 0; c < kColumns; ++c) {
        if (!l.at[c])
            continue;
        const std::string_view f = unquoted(fields[*l.at[c]]);
        const char* first = f.data() + (!f.empty() && f.front() == '+' ? 1 : 0);
        const auto [ptr, ec] = std::from_chars(first, f.data() + f.size(), v[c]);
        if (f.empty() || ec != std::errc() || ptr != f.data() + f.size() || !std::isfinite(v[c]))
            fail(name, where + ", column " + std::to_string(*l.at[c] + 1),
                 "'" + std::string(f.substr(0, 40)) + "' is not a number");
    }
    const double angle = angles == AngleUnit::Degrees ? std::numbers::pi / 180 : 1.0;
    TrajectoryEpoch e;
    e.time = v[kTime];
    if (t.position == Trajectory::Position::Projected) {
        e.x = v[kX];
        e.y = v[kY];
        e.z = v[kZ];
    } else {
        e.y = v[kLat] * angle;
        e.x = v[kLon] * angle;
        e.z = v[kHeight];
        if (std::fabs(e.y) > std::numbers::pi / 2 + 1e-12)
            fail(name, where,
                 "latitude " + std::to_string(v[kLat]) + " is beyond the pole (are the angles " +
                     (angles == AngleUnit::Degrees ? "radians?)" : "degrees?)"));
    }
    e.roll = v[kRoll] * angle;
    e.pitch = v[kPitch] * angle;
    e.heading = v[kHeading] * angle;
    return e;
}

} // namespace

Trajectory parseAsciiTrajectory(const std::string& text, const std::string& name, AngleUnit angles) {
    Trajectory t;
    t.name = name;
    t.format = "ASCII";
    std::size_t lineStart = 0, lineNumber = 0;
    std::optional<AsciiLayout> layout;
    while (lineStart < text.size()) {
        std::size_t end = text.find('\n', lineStart);
        if (end == std::string::npos)
            end = text.size();
        ++lineNumber;
        std::string_view line(text.data() + lineStart, end - lineStart);
        lineStart = end + 1;
        const std::string where = "line " + std::to_string(lineNumber);
        if (line.size() > kLongestLine)
            fail(name, where, "longer than " + std::to_string(kLongestLine) + " bytes: not a trajectory line");
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (lineNumber == 1 && line.size() >= 3 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#')
            continue;
        if (!layout) {
            layout = readAsciiHeader(line, name, where, t);
            continue;
        }
        if (t.epochs.size() >= kMostEpochs)
            fail(name, where, "more than " + std::to_string(kMostEpochs) + " epochs");
        const TrajectoryEpoch e = asciiEpoch(line, *layout, t, angles, where);
        if (!t.epochs.empty() && !(e.time > t.epochs.back().time))
            fail(name, where,
                 "time " + std::to_string(e.time) + " does not follow " + std::to_string(t.epochs.back().time) +
                     " (times must increase strictly: sort the file and remove repeated epochs)");
        t.epochs.push_back(e);
    }
    if (!layout)
        fail(name, "header", "the file is empty: an ASCII trajectory needs a header naming its columns");
    if (t.epochs.size() < 2)
        fail(name, "epochs", "fewer than two epochs: nothing to interpolate between");
    return t;
}

Trajectory readAsciiTrajectory(const std::string& path, AngleUnit angles) {
    io::InputFile file(path, io::InputFile::Access::Positioned);
    return parseAsciiTrajectory(file.readAll(kLargestText), file.name(), angles);
}

Trajectory readTrajectory(const std::string& path, AngleUnit asciiAngles) {
    io::InputFile file(path, io::InputFile::Access::Positioned);
    // An SBET is binary: its first record's bytes are not all printable.
    char head[64] = {};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), sizeof head));
    file.readAt(0, head, n, "start");
    const bool text = std::all_of(head, head + n, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\n' || u == '\r' || u == '\t' || (u >= 0x20 && u != 0x7F) || u >= 0x80;
    });
    if (text)
        return parseAsciiTrajectory(file.readAll(kLargestText), file.name(), asciiAngles);
    return parseSbet(file.readAll(kMostEpochs * kSbetRecordSize), file.name());
}

TrajectorySummary summarise(const Trajectory& trajectory, double tolerance) {
    TrajectorySummary s;
    const auto& e = trajectory.epochs;
    if (e.empty())
        return s;
    s.first = e.front().time;
    s.last = e.back().time;
    std::vector<double> intervals;
    for (std::size_t i = 1; i < e.size(); ++i)
        intervals.push_back(e[i].time - e[i - 1].time);
    if (!intervals.empty()) {
        std::vector<double> sorted = intervals;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        s.medianInterval = sorted[sorted.size() / 2];
    }
    s.gapTolerance = tolerance > 0 ? tolerance : 10 * s.medianInterval;
    for (std::size_t i = 0; i < intervals.size(); ++i)
        if (intervals[i] > s.gapTolerance) {
            ++s.gapCount;
            s.gaps.push_back({e[i].time, e[i + 1].time});
        }
    std::sort(s.gaps.begin(), s.gaps.end(), [](const auto& a, const auto& b) { return a.to - a.from > b.to - b.from; });
    if (s.gaps.size() > 10)
        s.gaps.resize(10);
    return s;
}

} // namespace survey
