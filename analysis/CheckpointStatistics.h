// SPDX-License-Identifier: MIT
// What a checkpoint assessment reports: the accuracy figures of the residuals (lidar minus
// checkpoint) as the accuracy standards ask for them, with the RMSE's own confidence interval;
// and, where the error model predicted each point's uncertainty, whether the residuals are
// those the model predicts (consistent), larger (optimistic) or smaller (pessimistic).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace analysis {

// The p-quantile (0 < p < 1) of the chi-square distribution with `dof` degrees of freedom.
double chiSquareQuantile(double p, double dof);

// The accuracy figures of one class of residuals (m).
struct ResidualFigures {
    std::size_t count = 0;
    double mean = 0;
    double standardDeviation = 0; // about the mean, n - 1 in the denominator
    double rmse = 0;
    // The 95 % interval of the true RMSE, from n RMSE^2 / RMSE_true^2 ~ chi-square with n degrees
    // of freedom (errors of zero mean).
    double rmseLow = 0, rmseHigh = 0;
    // The product's accuracy: the fit's RMSE and the checkpoints' own survey accuracy together,
    // sqrt(RMSE^2 + RMSE_checkpoints^2).
    double productRmse = 0;
};

// dz: the residuals; checkpointSigmas: each checkpoint's own one-sigma (0 where unknown).
ResidualFigures residualFigures(const std::vector<double>& dz, const std::vector<double>& checkpointSigmas);

// The residuals against their predicted standard deviations.
struct Consistency {
    enum class Verdict { Consistent, Optimistic, Pessimistic, CannotTell };
    std::size_t count = 0;
    double insideTvu95 = 0;             // the share of checkpoints with |dz| <= 1.96 sigma
    double varianceRatio = 0;           // mean(z^2): 1 when the model holds
    double ratioLow = 0, ratioHigh = 0; // its 95 % interval under the model
    double meanZ = 0;                   // the bias in units of sigma
    double meanZLimit = 0;              // 1.96 / sqrt(n): a larger |mean z| is a bias
    // The true variance ratio this many checkpoints would find beyond the interval half the
    // time (the test's power is 50 % there): smaller departures may go unseen.
    double smallestDetectableRatio = 0;
    Verdict verdict = Verdict::CannotTell;
};

// z_i = dz_i / sqrt(predicted_i^2 + checkpoint_i^2). Fewer than three: CannotTell.
Consistency consistencyOf(const std::vector<double>& dz, const std::vector<double>& predicted,
                          const std::vector<double>& checkpointSigmas);

std::string verdictWords(Consistency::Verdict v);

} // namespace analysis
