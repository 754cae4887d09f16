// SPDX-License-Identifier: MIT
// The covariance of every point of a LAS file from its trajectory and the sensors' standard
// deviations, written as a LAS 1.4 with added dimensions (or CSV), with a summary of what was
// and was not computed. quorvel-cli survey and the Python module both run it; the summaries
// of runs over parts of a survey (tiles) merge into the summary of the whole.
#pragma once

#include "Percentiles.h"
#include "Trajectory.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The figures a run gives each point, in the order of the LAS dimensions and CSV columns it
// adds: the covariance (m^2), sigmas and 95 % radii (m), the recovered range (m) and scan angle
// (degrees); kSurveyNoData where a point could not be computed, and why, in kSurveyPointStatus.
inline constexpr std::array<const char*, 13> kSurveyFigures = {"cov_xx", "cov_xy",  "cov_xz",    "cov_yy",  "cov_yz",
                                                               "cov_zz", "sigma_x", "sigma_y",   "sigma_z", "thu95",
                                                               "tvu95",  "range",   "scan_angle"};
inline constexpr std::array<const char*, 5> kSurveyPointStatus = {
    "computed", "before the trajectory", "after the trajectory", "in a trajectory gap", "failed geometry"};
inline constexpr float kSurveyNoData = -9999.0f;

struct SurveyOptions {
    std::string points, trajectory, trajectoryAccuracy, sensor, output, crs, trajectoryCrs, summary;
    bool csv = false;
    std::optional<long> gpsWeek;
    survey::AngleUnit angles = survey::AngleUnit::Degrees;
    double gap = 0; // seconds; 0: ten median intervals
    unsigned jobs = 1;
    std::string software;
    bool progress = false;
    bool cleanUpOnSignals = true; // see Output::Signals

    // A part of one file's points, for runs spread over machines: records first ..
    // first + count - 1 only, written as bare records (LAS: each record with its new bytes; CSV:
    // rows without the header line), which AssembleSurvey() puts together into the file a
    // whole run writes. Every part must be given the whole file's time span (SurveyTimeSpan),
    // so that each matches the time bases as the whole run does.
    struct Part {
        std::uint64_t first = 0, count = 0;
        double firstTime = 0, lastTime = 0;
    };
    std::optional<Part> part;
};

// The points' count and the earliest and latest of their GPS times, as the file holds them.
struct SurveyTimeSpan {
    std::uint64_t points = 0;
    double first = 0, last = 0;
};
SurveyTimeSpan ReadSurveyTimeSpan(const std::string& points);

struct SurveyLineFigures {
    std::uint64_t points = 0;
    survey::Percentiles sigmaZ, thu95, tvu95;
};

// What a run found.
struct SurveyTotals {
    std::uint64_t read = 0, computed = 0, before = 0, after = 0, inGap = 0, failed = 0;
    double largestResidual = 0, largestAngleDifference = 0, largestTilt = 0;
    double sumAngleDifference = 0; // over the computed points, in point order
    std::map<std::uint16_t, SurveyLineFigures> lines;
    SurveyLineFigures overall;
    // How the run read its inputs; merged runs list each different statement once.
    std::string pointTime, trajectoryTime, match, crsDefinition, crsName, crsFrom, sensorSystem, sensorForm,
        figuresPerEpoch;
    double gapTolerance = 0;
    std::vector<std::string> warnings;
};

struct SurveyResult {
    int status = 0; // SurveyStatus(totals)
    SurveyTotals totals;
};

// Points held in memory rather than in a LAS file (the Python module's arrays): coordinates in
// options.crs, which must be given, and GPS times, adjusted standard time or seconds of the week.
struct SurveyPoints {
    std::size_t count = 0;
    const double* xyz = nullptr;         // count x 3
    const double* time = nullptr;        // count
    const std::uint16_t* line = nullptr; // point source IDs, or none (all 0)
    bool adjustedTime = false;
    double* figures = nullptr;      // written: count x kSurveyFigures.size()
    std::uint8_t* status = nullptr; // written: count, indices into kSurveyPointStatus
};
// What RunSurvey does for each point, from options' trajectory, its accuracy and the sensor;
// writes no file (options.output and summary are not used).
SurveyResult RunSurveyOnPoints(const SurveyOptions& options, const SurveyPoints& points);

// Writes the output and, when asked, the summary file; prints nothing. Throws InputError or
// SurveyError for input that cannot be used, having written nothing.
SurveyResult RunSurvey(const SurveyOptions& options);

// The output of a whole run over options.points, from the outputs of runs over its parts, in
// the order of their points (together every point once), written to options.output whole or
// not at all. Throws SurveyError when the parts are not whole records or not every point.
void AssembleSurvey(const SurveyOptions& options, const std::vector<std::string>& parts);

// 0 when every point was computed, 3 when some could not be.
int SurveyStatus(const SurveyTotals& totals);
std::string SurveySummaryJson(const SurveyTotals& totals);
std::string SurveySummaryText(const SurveyTotals& totals);

// The totals of two parts of one survey as one.
void MergeSurveyTotals(SurveyTotals& into, const SurveyTotals& from);
// The totals as bytes, to travel between processes, and back; FromState throws SurveyError
// for bytes that are not such a state.
std::string SurveyTotalsState(const SurveyTotals& totals);
SurveyTotals SurveyTotalsFromState(std::string_view state);
