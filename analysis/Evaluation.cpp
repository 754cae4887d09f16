// SPDX-License-Identifier: MIT
#include "Evaluation.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace analysis {

AccuracyMeasures accuracyOf(const Covariance3& c) {
    try {
        return accuracyMeasures(c);
    } catch (const std::domain_error&) {
        // J Sigma J^T is never indefinite beyond rounding; should it seem so, say nothing.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return AccuracyMeasures{nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, {nan, nan, nan}};
    }
}

bool isFinite(const Evaluation& result) {
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            if (!std::isfinite(result.correlatedCovariance ? (*result.correlatedCovariance)[i][j]
                                                           : static_cast<double>(result.covariance[i][j])))
                return false;
    return true;
}

Covariance3 widened(const GroundCovariance& c) {
    Covariance3 w{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            w[i][j] = c[i][j];
    return w;
}

Evaluation evaluate(const ObservationSet& set, const EvaluationOptions& options) {
    Evaluation result{};
    const bool correlated = !options.correlations.empty();
    std::optional<InputModel> inputs;
    if (correlated || options.monteCarlo)
        inputs.emplace(set, options.correlations);
    if (!correlated) {
        const LinearModel model = linearModel(set);
        result.covariance = propagate(model);
        if (options.budget)
            result.budget = errorBudget(model);
        for (std::size_t axis = 0; axis < 3; ++axis)
            result.sigma[axis] = std::sqrt(static_cast<double>(result.covariance[axis][axis]));
    } else {
        const Covariance3 c = inputs->firstOrderCovariance();
        result.correlatedCovariance = c;
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j)
                result.covariance[i][j] = static_cast<float>(c[i][j]);
            result.sigma[i] = std::sqrt(std::max(c[i][i], 0.0));
        }
        if (options.budget)
            result.budget = errorBudget(*inputs);
    }
    if (options.accuracy)
        result.accuracy =
            accuracyOf(result.correlatedCovariance ? *result.correlatedCovariance : widened(result.covariance));
    if (options.monteCarlo)
        result.monteCarlo = monteCarlo(*inputs, *options.monteCarlo);
    return result;
}

} // namespace analysis
