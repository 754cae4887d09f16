// SPDX-License-Identifier: MIT
// A flight over terrain that is flat or evenly sloped: the accuracy of every point of the swath
// at each flying height, checked against targets, and the reverse questions (how high, how
// wide, how good a sensor).
#pragma once

#include "Accuracy.h"
#include "Budget.h"
#include "InputModel.h"
#include "ObservationSet.h"

#include <optional>
#include <vector>

namespace analysis {

// The terrain: a plane through the point `height` metres straight below the GNSS antenna (the
// flying height is above that point), rising by `across` degrees toward positive scan angles
// (+Y) and by `along` degrees ahead (+X). Zero for both is flat terrain.
struct Terrain {
    static constexpr double kSteepest = 60; // deg, either way
    double across = 0, along = 0;           // deg
};

// The terrain `height` metres below the GNSS antenna: the range at which the beam reaches it,
// with the set's attitude, boresight, lever arm and swing angles (degrees, as typed). NaN
// where it never does: the beam meets the terrain's plane at less than 0.1 degrees, or the
// terrain is not in front of the scanner.
double rangeToTerrain(const ObservationSet& set, double height, const Terrain& terrain = {});

// The angle across the track (degrees, toward positive scan angles, from the vertical) of the
// set's beam at scan angle 0: its attitude and boresight turn the whole fan of beams, and with it
// the swath's edges.
double acrossTilt(const ObservationSet& set);

// `count` scan angles evenly from -halfField to +halfField degrees (nadir included when
// count is odd).
std::vector<double> scanAngles(double halfField, unsigned count);

// Accuracy targets as RMSE, horizontal (radial) and vertical, in metres; either may be absent.
struct Targets {
    std::optional<double> rmseH, rmseV;
    bool any() const { return rmseH || rmseV; }
};

// A sensor's reach: no point is measured beyond its maximum range or at an incidence (the
// beam's angle from the terrain's normal) above its maximum; above kGrazing every beam grazes
// the terrain and no figure of it means anything.
struct SensorLimits {
    static constexpr double kGrazing = 85; // deg
    std::optional<double> maxRange;        // m
    std::optional<double> maxIncidence;    // deg
};

// Why a point has no figures.
enum class Beyond { Nothing, Terrain, Range, Incidence };

// First-order accuracy of one point of the swath.
struct PointAccuracy {
    double angle = 0, range = 0;               // scan angle A (deg), laser range D (m)
    double sigmaX = 0, sigmaY = 0, sigmaZ = 0; // m
    double rmseH = 0, rmseV = 0;               // sqrt(sigmaX^2 + sigmaY^2), sigmaZ
    double ce95 = 0, le95 = 0;                 // 95 % radii, horizontal and vertical
    double incidence = 0;                      // the beam's angle from the terrain's normal, deg
    bool reached = true;                       // false where the beam misses the terrain or the sensor's reach
    Beyond beyond = Beyond::Nothing;           // why, where not reached
    // The largest of rmseH / target and rmseV / target: at most 1 meets the targets.
    double ratio(const Targets& targets) const;
};

struct SwathAccuracy {
    double height = 0;
    std::vector<PointAccuracy> points; // in scan-angle order
};

// Where a swath stands against the targets.
struct SwathVerdict {
    bool meets = true;
    std::size_t beyondRange = 0, beyondIncidence = 0, missed = 0; // points not measured, by cause
    double worstRmseH = 0, worstRmseV = 0;                        // the largest across the swath
    double angleOfWorstH = 0, angleOfWorstV = 0;
};
SwathVerdict judge(const SwathAccuracy& swath, const Targets& targets);

// The sensors of a flight (standard deviations, attitude, lever arm, boresight, the second
// swing angle B) and their correlations; A and D are set point by point from the geometry.
class FlightModel {
public:
    // Throws CorrelationError for correlations that no distribution can have.
    FlightModel(const ObservationSet& sensors, std::vector<Correlation> correlations, SensorLimits limits = {},
                Terrain terrain = {});

    // The set at a point: A = angle, D to the terrain at that height (NaN if never reached).
    ObservationSet setAt(double height, double angle) const;
    PointAccuracy accuracyAt(double height, double angle) const;
    SwathAccuracy swath(double height, const std::vector<double>& angles) const;
    // The full model at a point, for the error budget and the Monte Carlo check.
    InputModel inputModelAt(double height, double angle) const;
    ErrorBudget budgetAt(double height, double angle) const;

    const ObservationSet& sensors() const { return m_sensors; }
    const std::vector<Correlation>& correlations() const { return m_correlations; }

    // Reverse design. Each answer is exact to the stated resolution.
    // The highest flying height up to `ceiling` at which every point of the swath, and of
    // every lower flight, meets the targets (0.01 m); nullopt if none does.
    std::optional<double> highestHeight(const std::vector<double>& angles, const Targets& targets,
                                        double ceiling) const;
    // The widest half field of view up to `widest` degrees in which every point meets the
    // targets at that height (0.001 deg); nullopt if not even nadir does.
    std::optional<double> widestHalfField(double height, const Targets& targets, double widest) const;
    // The largest standard deviation of one observation (in its typed unit: m or deg) with
    // which every point of the swaths at these heights meets the targets; +infinity when it
    // does not matter, nullopt when the targets fail even with that observation perfect.
    std::optional<double> largestSigma(std::size_t observation, const std::vector<double>& heights,
                                       const std::vector<double>& angles, const Targets& targets) const;

private:
    ObservationSet m_sensors;
    SensorLimits m_limits;
    Terrain m_terrain;
    std::vector<Correlation> m_correlations;
    ObservationVector<double> m_sigmas{};                     // metres and radians
    std::vector<std::pair<std::size_t, std::size_t>> m_pairs; // correlated pairs, first < second
    std::vector<double> m_pairCovariance;                     // their covariances
    Covariance3 covarianceAt(const ObservationVector<double>& values) const;
};

} // namespace analysis
