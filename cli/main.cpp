// SPDX-License-Identifier: MIT
// quorvel-cli: the dialog's calculation for scripts and batches, error budgets, accuracy
// measures, sweeps, Monte Carlo checks, and the per-point uncertainty of whole surveys.
#include "QuorvelCli.h"

int main(int argc, char** argv) { return runQuorvelCli({argv + 1, argv + argc}, Console::process()); }
