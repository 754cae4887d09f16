// SPDX-License-Identifier: MIT
// Monte Carlo samples per second through the full ground-point model, on one and on all
// threads, for the survey configuration of examples/airborne-1000m.json; beside it the same
// number of samples drawn through the same model with numpy (numpy_monte_carlo.py).
//
//   build/default/bench/monte_carlo_bench
#include "MonteCarlo.h"
#include "ProcessRun.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

namespace {

ObservationSet surveySet() {
    ObservationSet set;
    const float values[OBSERVATION_COUNT] = {500000,  5400000, 1200,   1.5f, -0.8f, 92.0f,  15.0f, 0.5f,
                                             1000.0f, 0.12f,   -0.35f, 0.4f, 0.02f, -0.01f, 0.05f};
    const float sigmas[OBSERVATION_COUNT] = {0.05f, 0.05f, 0.08f, 0.005f, 0.005f, 0.008f, 0.001f, 0.001f,
                                             0.02f, 0.01f, 0.01f, 0.01f,  0.002f, 0.002f, 0.003f};
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i) {
        set.values[i] = values[i];
        set.sigmas[i] = sigmas[i];
    }
    return set;
}

void BM_MonteCarlo(benchmark::State& state) {
    const analysis::InputModel model(surveySet(), {});
    analysis::MonteCarloSettings settings;
    settings.samples = static_cast<std::uint64_t>(state.range(0));
    settings.threads =
        state.range(1) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : static_cast<unsigned>(state.range(1));
    state.SetLabel(std::to_string(settings.threads) + " thread(s)");
    for (auto _ : state) {
        analysis::MonteCarloResult r = analysis::monteCarlo(model, settings);
        benchmark::DoNotOptimize(r);
    }
    state.counters["samples_per_s"] =
        benchmark::Counter(static_cast<double>(settings.samples), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MonteCarlo)->Args({1000000, 1})->Args({1000000, 0})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NumpyMonteCarlo(benchmark::State& state) {
    // The fastest of three runs: a single run would also time the first loading of Python and
    // numpy from disk, which made numpy look twice as slow as it is.
    timeProcess(
        state, {"/usr/bin/python3", NUMPY_MONTE_CARLO, std::to_string(state.range(0))},
        static_cast<double>(state.range(0)), "samples_per_s", "python3 with numpy is not installed", [] {}, true);
}
BENCHMARK(BM_NumpyMonteCarlo)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
