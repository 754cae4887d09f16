// SPDX-License-Identifier: MIT
// Everything quorvel-cli and the planner report for one observation set, from one
// linearisation.
#pragma once

#include "Accuracy.h"
#include "Budget.h"
#include "FastPropagation.h"
#include "MonteCarlo.h"

#include <array>
#include <optional>
#include <vector>

namespace analysis {

struct EvaluationOptions {
    bool budget = false, accuracy = false;
    // Without correlations the propagation is the dialog's, in single precision; with them,
    // J and the full Sigma in double.
    std::vector<Correlation> correlations;
    std::optional<MonteCarloSettings> monteCarlo;
};

struct Evaluation {
    GroundCovariance covariance;                     // the dialog's, bit for bit; rounded when correlated
    std::optional<Covariance3> correlatedCovariance; // in double, with correlated inputs
    std::array<double, 3> sigma;                     // sqrt of the diagonal
    std::optional<ErrorBudget> budget;
    std::optional<AccuracyMeasures> accuracy;
    std::optional<MonteCarloResult> monteCarlo;
};

// Throws CorrelationError for correlations no joint distribution can have.
Evaluation evaluate(const ObservationSet& set, const EvaluationOptions& options);

// False when the covariance holds an infinity or a NaN: the inputs overflow the arithmetic, or
// the geometry has no ground point (a range that no beam gives).
bool isFinite(const Evaluation& result);

// accuracyMeasures(), with every measure NaN where the covariance is indefinite beyond
// rounding (which J Sigma J^T never is), as the batch reports it.
AccuracyMeasures accuracyOf(const Covariance3& covariance);

// The covariance in double, for the accuracy measures.
Covariance3 widened(const GroundCovariance& c);

} // namespace analysis
