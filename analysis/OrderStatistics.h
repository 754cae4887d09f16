// SPDX-License-Identifier: MIT
// Order statistics of a large store of samples, exactly as a full sort would give them, at the
// cost of a few passes over the store rather than a sort or a selection over all of it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace analysis {

// The values at `ranks` (counted from 1, ascending, distinct, each at most values.size()), in
// that order. The values' order may change; with a not-a-number among them the order is
// undefined, as for any comparison sort.
std::vector<double> valuesAtRanks(std::span<double> values, std::span<const std::uint64_t> ranks);

} // namespace analysis
