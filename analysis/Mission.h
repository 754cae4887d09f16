// SPDX-License-Identifier: MIT
// What a mission over flight lines costs: the time on the lines, the turns between them, the
// ferry from the base airfield and back, and the money at an hourly rate; and how far the lines
// lie from the GNSS base station whose baseline the trajectory's accuracy depends on.
#pragma once

#include <optional>
#include <vector>

namespace analysis {

struct GeoPoint {
    double longitude = 0, latitude = 0; // deg, WGS 84
    bool operator==(const GeoPoint&) const = default;
};

struct MissionSettings {
    static constexpr double kLongestTurn = 3600;    // s
    static constexpr double kMostCost = 1e7;        // per hour
    static constexpr double kFarthestStation = 1e6; // m

    double turnTime = 0;                    // s from the end of one line to the start of the next
    std::optional<double> ferrySpeed;       // m/s to and from the base; the survey's speed if absent
    std::optional<double> costPerHour;      // in the operator's currency, whole flight time
    std::optional<GeoPoint> base;           // the airfield the aircraft flies from and back to
    std::optional<GeoPoint> baseStation;    // the GNSS reference station
    std::optional<double> baseStationLimit; // m: the longest baseline the trajectory's accuracy allows
    bool operator==(const MissionSettings&) const = default;
};

struct MissionTime {
    std::size_t lines = 0, turns = 0;
    double lineLength = 0;                  // m, run-in and run-out included
    double onLines = 0, turning = 0;        // s
    double ferryDistance = 0, ferrying = 0; // m out and back, s
    double total = 0;                       // s
    std::optional<double> cost;             // total hours at the hourly rate
};

// Lines flown one after another at `groundSpeed` (m/s, above 0), a turn between each two;
// `ferryDistance` (m) out to the first line and back from the last, 0 without a base.
MissionTime missionTime(const std::vector<double>& lineLengths, double groundSpeed, const MissionSettings& settings,
                        double ferryDistance);

} // namespace analysis
