// SPDX-License-Identifier: MIT
// quorvel-cli's own calculation, without a subcommand: one set from options or a JSON file, a
// batch of sets from CSV, a sweep over a grid; with error budgets, accuracy measures,
// correlated observations and Monte Carlo checks.
#pragma once

#include "Console.h"
#include "ObservationSet.h"

#include <CLI/CLI.hpp> // command-line parsing

#include <array>
#include <string>
#include <vector>

struct CalculationArguments {
    std::array<std::string, OBSERVATION_COUNT> values, sigmas;
    std::string input, batch, output, format, monteCarlo, seed, jobs, file;
    std::vector<std::string> correlations, sweeps;
    bool budget = false, accuracy = false, crlf = false, version = false;
    bool anyObservation() const {
        for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i)
            if (!values[i].empty() || !sigmas[i].empty())
                return true;
        return false;
    }
};

// The options, into `a`, and the help's footer.
void describeCalculation(CLI::App& app, CalculationArguments& a);

// After parsing: --version, the checks the parser cannot make, then the calculation. Throws
// CLI::ValidationError for a command line that cannot be run, InputError and io::FileError for
// bad input or output.
int runCalculation(CalculationArguments& a, const Console& console);

// The option a mistyped one most likely meant, as "; did you mean --D?", or "".
std::string didYouMean(const CLI::App& app, const std::vector<std::string>& extras);
