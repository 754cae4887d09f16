// SPDX-License-Identifier: MIT
// quorvel-cli --sweep: the grid of all combinations of some parameters around one set, one
// CSV row (or JSON line) per point with the swept values as leading columns.
#pragma once

#include "Batch.h"
#include "Sweep.h"

#include <string>

// "NAME=START:STOP:STEP" or "NAME=VALUE"; the numbers may carry units ("A=-30deg:30deg:0.5deg").
// Throws InputError naming the option.
analysis::SweepAxis sweepOption(const std::string& text);

// Counts of the points whose results could not be finite.
struct SweepCounts {
    std::uint64_t nonFinite = 0; // among them, those whose beam misses the terrain
    std::uint64_t missed = 0;
};

SweepCounts runSweep(const analysis::SweepGrid& grid, io::Output& out, const BatchOptions& options);
