// SPDX-License-Identifier: MIT
#include "Summary.h"

#include "PointUncertainty.h"
#include "SurveyError.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace survey {

namespace {

std::string number(double x, int digits) { return fmt::format("{:.{}g}", x, digits); }

// Two parts' statements of one thing: the same once, different ones both.
void mergeStatement(std::string& into, const std::string& from) {
    if (into.empty())
        into = from;
    else if (!from.empty() && ("; " + into + "; ").find("; " + from + "; ") == std::string::npos)
        into += "; " + from;
}

std::array<std::string*, 9> statementFields(RunStatements& s) {
    return {&s.pointTime, &s.trajectoryTime, &s.match,      &s.crsDefinition,  &s.crsName,
            &s.crsFrom,   &s.sensorSystem,   &s.sensorForm, &s.figuresPerEpoch};
}

double meanAngleDifference(const Summary& s) {
    return s.computed() ? s.sumAngleDifference / static_cast<double>(s.computed()) : 0;
}

} // namespace

void LineFigures::add(const FigureRow& figures) {
    ++points;
    sigmaZ.add(at(figures, Figure::SigmaZ));
    thu95.add(at(figures, Figure::Thu95));
    tvu95.add(at(figures, Figure::Tvu95));
}

void LineFigures::merge(const LineFigures& other) {
    points += other.points;
    sigmaZ.merge(other.sigmaZ);
    thu95.merge(other.thu95);
    tvu95.merge(other.tvu95);
}

void Summary::add(PointStatus s, const FigureRow& figures, const PointDiagnostics& d, std::uint16_t line,
                  bool fileAngle) {
    ++byStatus[static_cast<std::size_t>(s)];
    if (s != PointStatus::Computed)
        return;
    largestResidual = std::max(largestResidual, d.residual);
    largestAlongTrack = std::max(largestAlongTrack, d.alongTrack);
    if (fileAngle)
        largestAngleDifference = std::max(largestAngleDifference, std::fabs(d.angleDifference));
    lines[line].add(figures);
    overall.add(figures);
}

void Summary::merge(const Summary& from) {
    read += from.read;
    for (std::size_t i = 0; i < byStatus.size(); ++i)
        byStatus[i] += from.byStatus[i];
    largestResidual = std::max(largestResidual, from.largestResidual);
    largestAngleDifference = std::max(largestAngleDifference, from.largestAngleDifference);
    largestAlongTrack = std::max(largestAlongTrack, from.largestAlongTrack);
    sumAngleDifference += from.sumAngleDifference;
    for (const auto& [id, l] : from.lines)
        lines[id].merge(l);
    overall.merge(from.overall);
    RunStatements theirs = from.statements;
    const auto mine = statementFields(statements);
    const auto other = statementFields(theirs);
    for (std::size_t i = 0; i < mine.size(); ++i)
        mergeStatement(*mine[i], *other[i]);
    gapTolerance = std::max(gapTolerance, from.gapTolerance);
    for (const std::string& w : from.warnings)
        if (std::find(warnings.begin(), warnings.end(), w) == warnings.end())
            warnings.push_back(w);
}

namespace {

nlohmann::ordered_json percentilesJson(const Percentiles& p) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [name, level] : {std::pair{"p50", 0.5}, {"p90", 0.9}, {"p95", 0.95}, {"p99", 0.99}})
        j[name] = p.count() ? nlohmann::ordered_json(p.at(level)) : nlohmann::ordered_json();
    j["max"] = p.count() ? nlohmann::ordered_json(p.largest()) : nlohmann::ordered_json();
    return j;
}

nlohmann::ordered_json figuresJson(const LineFigures& l) {
    return {{"sigma_z_m", percentilesJson(l.sigmaZ)},
            {"thu95_m", percentilesJson(l.thu95)},
            {"tvu95_m", percentilesJson(l.tvu95)}};
}

std::string percentilesText(const Percentiles& p) {
    if (!p.count())
        return "none";
    return number(p.at(0.5), 4) + " / " + number(p.at(0.9), 4) + " / " + number(p.at(0.95), 4) + " / " +
           number(p.at(0.99), 4) + " / " + number(p.largest(), 4);
}

} // namespace

std::string Summary::json() const {
    nlohmann::ordered_json s;
    s["points"] = {{"read", read},
                   {"computed", computed()},
                   {"before_trajectory", count(PointStatus::Before)},
                   {"after_trajectory", count(PointStatus::After)},
                   {"in_trajectory_gaps", count(PointStatus::InGap)},
                   {"failed_geometry", count(PointStatus::Failed)}};
    s["time"] = {{"points", statements.pointTime},
                 {"trajectory", statements.trajectoryTime},
                 {"match", statements.match},
                 {"gap_tolerance_s", gapTolerance}};
    s["crs"] = {{"definition", statements.crsDefinition}, {"name", statements.crsName}, {"from", statements.crsFrom}};
    s["convention"] = kConvention;
    s["sensor"] = {{"system", statements.sensorSystem},
                   {"form", statements.sensorForm},
                   {"figures_per_epoch", statements.figuresPerEpoch}};
    s["geometry"] = {
        {"largest_residual_m", largestResidual},
        {"largest_along_track_angle_deg", largestAlongTrack},
        {"scan_angle_minus_file_deg", {{"mean", meanAngleDifference(*this)}, {"largest", largestAngleDifference}}}};
    s["warnings"] = warnings;
    nlohmann::ordered_json lineList = nlohmann::ordered_json::array();
    for (const auto& [id, l] : lines) {
        nlohmann::ordered_json line = {{"point_source_id", id}, {"points", l.points}};
        line.update(figuresJson(l));
        lineList.push_back(line);
    }
    s["flight_lines"] = lineList;
    s["overall"] = {{"points", overall.points}};
    s["overall"].update(figuresJson(overall));
    return s.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string Summary::text() const {
    const std::uint64_t notComputed = read - computed();
    std::string t = std::to_string(read) + " points read, " + std::to_string(computed()) + " computed";
    if (notComputed)
        t += "; NOT computed: " + std::to_string(count(PointStatus::Before)) + " before the trajectory, " +
             std::to_string(count(PointStatus::After)) + " after it, " + std::to_string(count(PointStatus::InGap)) +
             " in its gaps (longer than " + number(gapTolerance, 3) + " s), " +
             std::to_string(count(PointStatus::Failed)) + " whose geometry failed (no-data values written)";
    t += "\n  time: " + statements.match + "\n  CRS: " + statements.crsName + " (from " + statements.crsFrom +
         ")\n  convention: " + kConvention + "\n  geometry: recovered beams reproduce the points to " +
         number(largestResidual, 3) + " m; recovered scan angle minus the file's: mean " +
         number(meanAngleDifference(*this), 4) + " deg, largest " + number(largestAngleDifference, 4) +
         " deg; largest along-track angle " + number(largestAlongTrack, 4) + " deg\n";
    t += "  percentiles 50/90/95/99/max (m):\n    all: sigma_z " + percentilesText(overall.sigmaZ) + "; thu95 " +
         percentilesText(overall.thu95) + "; tvu95 " + percentilesText(overall.tvu95) + "\n";
    for (const auto& [id, l] : lines)
        t += "    line " + std::to_string(id) + " (" + std::to_string(l.points) + " points): sigma_z " +
             percentilesText(l.sigmaZ) + "; tvu95 " + percentilesText(l.tvu95) + "\n";
    for (const std::string& w : warnings)
        t += "  warning: " + w + "\n";
    return t;
}

namespace {

nlohmann::json percentilesState(const Percentiles& p) { return {{"bins", p.bins()}, {"largest", p.largest()}}; }

nlohmann::json figuresState(const LineFigures& f) {
    return {{"points", f.points},
            {"sigma_z", percentilesState(f.sigmaZ)},
            {"thu95", percentilesState(f.thu95)},
            {"tvu95", percentilesState(f.tvu95)}};
}

// A count as a state holds it: a whole number, never a float cast out of range.
std::uint64_t countIn(const nlohmann::json& j, std::uint64_t most = UINT64_MAX) {
    if (!j.is_number_unsigned() || j.get<std::uint64_t>() > most)
        throw SurveyError("not a survey state (a count that is not a whole number in range)");
    return j.get<std::uint64_t>();
}

LineFigures figuresFromState(const nlohmann::json& j) {
    LineFigures f;
    f.points = countIn(j.at("points"));
    for (auto [p, name] : {std::pair{&f.sigmaZ, "sigma_z"}, {&f.thu95, "thu95"}, {&f.tvu95, "tvu95"}}) {
        const nlohmann::json& bins = j.at(name).at("bins");
        std::vector<std::uint64_t> counts;
        for (const nlohmann::json& b : bins.is_array() ? bins : nlohmann::json::array())
            counts.push_back(countIn(b));
        if (!bins.is_array() || !p->restore(std::move(counts), j.at(name).at("largest").get<double>()))
            throw SurveyError("not a survey state (percentiles that no run could have made)");
    }
    return f;
}

// A state nests three levels; anything deeper is not one, and is refused before the parser
// builds (and later frees, recursively) a tree of that depth.
void checkNesting(std::string_view state) {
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
                throw SurveyError("not a survey state (nested too deeply)");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

// The order in which a state lists the counts.
constexpr PointStatus kStateCounts[] = {PointStatus::Computed, PointStatus::Before, PointStatus::After,
                                        PointStatus::InGap, PointStatus::Failed};

} // namespace

std::string Summary::state() const {
    nlohmann::json j;
    j["quorvel_survey_state"] = 1;
    j["counts"] = nlohmann::json::array({read});
    for (PointStatus s : kStateCounts)
        j["counts"].push_back(count(s));
    j["geometry"] = {largestResidual, largestAngleDifference, largestAlongTrack, sumAngleDifference};
    nlohmann::json lineList = nlohmann::json::array();
    for (const auto& [id, l] : lines)
        lineList.push_back({{"id", id}, {"figures", figuresState(l)}});
    j["lines"] = lineList;
    j["overall"] = figuresState(overall);
    j["statements"] = nlohmann::json::array();
    RunStatements copy = statements;
    for (const std::string* field : statementFields(copy))
        j["statements"].push_back(*field);
    j["gap_tolerance"] = gapTolerance;
    j["warnings"] = warnings;
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Summary Summary::fromState(std::string_view state) {
    checkNesting(state);
    try {
        const nlohmann::json j = nlohmann::json::parse(state);
        if (j.at("quorvel_survey_state").get<int>() != 1)
            throw SurveyError("a survey state of another version");
        Summary t;
        const nlohmann::json& counts = j.at("counts");
        if (!counts.is_array() || counts.size() != 6)
            throw SurveyError("not a survey state (its counts)");
        t.read = countIn(counts[0]);
        for (std::size_t i = 0; i < std::size(kStateCounts); ++i)
            t.byStatus[static_cast<std::size_t>(kStateCounts[i])] = countIn(counts[i + 1]);
        const auto geometry = j.at("geometry").get<std::array<double, 4>>();
        t.largestResidual = geometry[0], t.largestAngleDifference = geometry[1], t.largestAlongTrack = geometry[2],
        t.sumAngleDifference = geometry[3];
        for (const auto& line : j.at("lines"))
            t.lines[static_cast<std::uint16_t>(countIn(line.at("id"), UINT16_MAX))] =
                figuresFromState(line.at("figures"));
        t.overall = figuresFromState(j.at("overall"));
        const auto texts = j.at("statements").get<std::array<std::string, 9>>();
        const auto fields = statementFields(t.statements);
        for (std::size_t i = 0; i < texts.size(); ++i)
            *fields[i] = texts[i];
        t.gapTolerance = j.at("gap_tolerance").get<double>();
        t.warnings = j.at("warnings").get<std::vector<std::string>>();
        return t;
    } catch (const nlohmann::json::exception& e) {
        throw SurveyError(std::string("not a survey state (") + e.what() + ")");
    }
}

} // namespace survey
