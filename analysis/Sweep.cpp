// SPDX-License-Identifier: MIT
#include "Sweep.h"

#include "FlightPlan.h"
#include "Text.h"

#include <cfloat>
#include <cmath>

namespace analysis {

std::optional<SweepParameter> sweepParameterNamed(std::string_view name) {
    if (name == "H")
        return SweepParameter{SweepParameter::Kind::Height, 0};
    const bool sigma = name.starts_with("sigma-");
    const std::string_view symbol = sigma ? name.substr(6) : name;
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i)
        if (kObservationSymbols[i] == symbol)
            return SweepParameter{sigma ? SweepParameter::Kind::Sigma : SweepParameter::Kind::Value, i};
    return std::nullopt;
}

std::string sweepValueProblem(const SweepParameter& parameter, double value) {
    if (!std::isfinite(value))
        return "not a finite number";
    if (std::fabs(value) > FLT_MAX)
        return shortestText(value) + " is out of range";
    switch (parameter.kind) {
    case SweepParameter::Kind::Height:
        return value > 0 ? "" : "a flying height must be above 0, not " + shortestText(value);
    case SweepParameter::Kind::Sigma:
        return value >= 0 ? "" : "a standard deviation must not be negative, not " + shortestText(value);
    case SweepParameter::Kind::Value:
        break;
    }
    return "";
}

std::vector<double> gridValues(double start, double stop, double step, std::size_t most) {
    if (!std::isfinite(start) || !std::isfinite(stop) || !std::isfinite(step))
        throw SweepError("start, stop and step must be finite numbers");
    if (step == 0) {
        if (start != stop)
            throw SweepError("a step of 0 goes nowhere; give a step, or the same start and stop");
        return {start};
    }
    const double spans = (stop - start) / step;
    if (spans < 0)
        throw SweepError("the step " + shortestText(step) + " leads away from " + shortestText(stop));
    const double count = std::floor(spans + 1e-6) + 1;
    if (count > static_cast<double>(most))
        throw SweepError("from " + shortestText(start) + " to " + shortestText(stop) + " in steps of " +
                         shortestText(step) + " is " + shortestText(count) + " values; at most " +
                         std::to_string(most) + " are allowed");
    std::vector<double> values(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = start + static_cast<double>(i) * step; // no running sum, so no drift
    return values;
}

SweepGrid::SweepGrid(const ObservationSet& base, std::vector<SweepAxis> axes, Terrain terrain)
    : m_base(base), m_terrain(terrain), m_axes(std::move(axes)) {
    bool range = false;
    for (std::size_t i = 0; i < m_axes.size(); ++i) {
        const SweepParameter& p = m_axes[i].parameter;
        for (std::size_t j = 0; j < i; ++j)
            if (m_axes[j].name == m_axes[i].name)
                throw SweepError(m_axes[i].name + " is swept twice");
        m_height = m_height || p.kind == SweepParameter::Kind::Height;
        range = range || (p.kind == SweepParameter::Kind::Value && p.observation == OBS_D);
        if (m_axes[i].values.empty())
            throw SweepError(m_axes[i].name + " has no values");
        for (double v : m_axes[i].values)
            if (const std::string problem = sweepValueProblem(p, v); !problem.empty())
                throw SweepError(m_axes[i].name + ": " + problem);
        if (m_size > kMostPoints / m_axes[i].values.size())
            throw SweepError("the grid has more than " + std::to_string(kMostPoints) + " points");
        m_size *= m_axes[i].values.size();
    }
    if (m_height && range)
        throw SweepError("H and D cannot both be swept: the range follows from the height");
}

ObservationSet SweepGrid::at(std::uint64_t n, std::vector<double>& swept) const {
    ObservationSet set = m_base;
    swept.assign(m_axes.size(), 0);
    double height = 0;
    for (std::size_t i = m_axes.size(); i-- > 0;) { // the last axis varies fastest
        const SweepAxis& axis = m_axes[i];
        const double value = axis.values[n % axis.values.size()];
        n /= axis.values.size();
        switch (axis.parameter.kind) {
        case SweepParameter::Kind::Height:
            height = swept[i] = value;
            break;
        case SweepParameter::Kind::Value:
            set.values[axis.parameter.observation] = static_cast<float>(value);
            swept[i] = set.values[axis.parameter.observation];
            break;
        case SweepParameter::Kind::Sigma:
            set.sigmas[axis.parameter.observation] = static_cast<float>(value);
            swept[i] = set.sigmas[axis.parameter.observation];
            break;
        }
    }
    if (m_height)
        set.values[OBS_D] = static_cast<float>(rangeToTerrain(set, height, m_terrain));
    return set;
}

} // namespace analysis
