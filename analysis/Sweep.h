// SPDX-License-Identifier: MIT
// A grid of observation sets: every combination of the values of some parameters around a
// base set, as a flight planner varies them. A flying height above the terrain (flat, or a
// profile's slope) may stand in for the range: D then follows from the height and the beam's
// direction at each point.
#pragma once

#include "FlightPlan.h"
#include "ObservationSet.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

struct SweepParameter {
    enum class Kind { Value, Sigma, Height } kind;
    std::size_t observation; // for Value and Sigma
};

// "D" (a value), "sigma-D" (a standard deviation) or "H" (the flying height, m).
std::optional<SweepParameter> sweepParameterNamed(std::string_view name);

// A sweep that cannot be made; the message says why.
struct SweepError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// start, start + step, ... up to stop: stop is included when it lies within a millionth of a
// step of the last value. The step's sign must lead from start to stop; a zero step only
// when start equals stop. At most `most` values, else SweepError.
std::vector<double> gridValues(double start, double stop, double step, std::size_t most);

struct SweepAxis {
    std::string name;
    SweepParameter parameter;
    std::vector<double> values; // in the set's units (m, deg as typed)
};

// Why a value cannot be swept for a parameter (not finite, beyond single precision, a
// negative standard deviation, a height not above 0); empty when it can. Every front end
// asks this one question, so that none takes what another refuses.
std::string sweepValueProblem(const SweepParameter& parameter, double value);

class SweepGrid {
public:
    static constexpr std::uint64_t kMostPoints = 100'000'000;

    // Throws SweepError for a parameter swept twice, a height swept together with D, a value
    // sweepValueProblem refuses, or a grid of more than kMostPoints.
    SweepGrid(const ObservationSet& base, std::vector<SweepAxis> axes, Terrain terrain = {});

    std::uint64_t size() const { return m_size; }
    const std::vector<SweepAxis>& axes() const { return m_axes; }
    // True when a height is swept, so that each point's D is derived.
    bool derivesRange() const { return m_height; }

    // Point n (0 <= n < size()), the first axis varying slowest; `swept` receives each axis's
    // value at the point as used (a value or sigma as rounded into the set).
    ObservationSet at(std::uint64_t n, std::vector<double>& swept) const;

private:
    ObservationSet m_base;
    Terrain m_terrain;
    std::vector<SweepAxis> m_axes;
    std::uint64_t m_size = 1;
    bool m_height = false;
};

} // namespace analysis
