// SPDX-License-Identifier: MIT
// What a survey run found: how many points it read and computed, why the others were not,
// how well the recovered beams fit, percentiles of the figures overall and per flight line,
// how it read its inputs, and its warnings. Summaries of runs over parts of one survey merge
// into the summary of the whole, also across processes (state() and fromState()).
#pragma once

#include "Figures.h"
#include "Percentiles.h"
#include "PointBlock.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace survey {

struct LineFigures {
    std::uint64_t points = 0;
    Percentiles sigmaZ, thu95, tvu95;

    void add(const FigureRow& figures);
    void merge(const LineFigures& other);
};

// How a run read its inputs, in words; merged runs list each different statement once.
struct RunStatements {
    std::string pointTime, trajectoryTime, match, crsDefinition, crsName, crsFrom, sensorSystem, sensorForm,
        figuresPerEpoch;
};

class Summary {
public:
    std::uint64_t read = 0;
    std::array<std::uint64_t, static_cast<std::size_t>(PointStatus::Count)> byStatus{};
    double largestResidual = 0, largestAngleDifference = 0, largestAlongTrack = 0;
    double sumAngleDifference = 0; // over the points of a source with scan angles, in point order
    std::map<std::uint16_t, LineFigures> lines;
    LineFigures overall;
    RunStatements statements;
    double gapTolerance = 0;
    std::vector<std::string> warnings;

    std::uint64_t computed() const { return count(PointStatus::Computed); }
    std::uint64_t count(PointStatus s) const { return byStatus[static_cast<std::size_t>(s)]; }

    // One point's result; `fileAngle`: whether its source recorded a scan angle.
    void add(PointStatus status, const FigureRow& figures, const PointDiagnostics& d, std::uint16_t line,
             bool fileAngle);
    void merge(const Summary& other);

    // 0 when every point was computed, 3 when some could not be.
    int status() const { return computed() == read ? 0 : 3; }
    std::string json() const;
    // For a person, one statement a line, without the name of the program that ran it.
    std::string text() const;

    // The summary as bytes, to travel between processes, and back; fromState throws
    // SurveyError for bytes that are not such a state.
    std::string state() const;
    static Summary fromState(std::string_view state);
};

} // namespace survey
