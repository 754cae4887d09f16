// SPDX-License-Identifier: MIT
// quorvel-cli --batch on generated CSV files, beside the vectorised numpy program a user
// would otherwise write (numpy_batch.py, Debian's python3-numpy) and the least any batch can
// cost (batch_floor: only parsing and writing the numbers): sets per second and the
// peak memory of each process, for growing row counts. Each case runs three times and the
// fastest run counts, since other load on the machine only ever slows a run down.
//
//   build/default/bench/batch_bench                       all sizes
//   build/default/bench/batch_bench --benchmark_filter=/1000000
#include "ObservationSet.h"
#include "ProcessRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

enum Mode { PLAIN, ACCURACY, TWO_JOBS, NUMPY, FLOOR };

std::filesystem::path generate(long rows) {
    const auto path = std::filesystem::temp_directory_path() / ("quorvel-batch-" + std::to_string(rows) + ".csv");
    if (std::filesystem::exists(path))
        return path;
    std::ofstream out(path);
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i)
        out << (i ? "," : "") << kObservationSymbols[i] << ",sigma-" << kObservationSymbols[i];
    out << "\n";
    for (long r = 0; r < rows; ++r) // a survey flight: positions, scan angles and ranges vary
        out << 500000 + r % 1000 << ",0.05,5400000,0.05,1200,0.08,1.5,0.005,-0.8,0.005,92,0.008," << (r % 60) - 30
            << ",0.001,0.5,0.001," << 1000 + r % 500
            << ",0.02,0.12,0.01,-0.35,0.01,0.4,0.01,0.02,0.002,-0.01,0.002,0.05,0.003\n";
    return path;
}

void BM_Batch(benchmark::State& state) {
    const long rows = state.range(0);
    const Mode mode = static_cast<Mode>(state.range(1));
    const std::string input = generate(rows).string();
    const std::string output = std::filesystem::temp_directory_path() / "quorvel-batch-out.csv";
    std::vector<std::string> command = {
        QUORVEL_CLI, "--batch", input, "--output", output, "--jobs", mode == TWO_JOBS ? "2" : "1"};
    if (mode == ACCURACY)
        command.push_back("--accuracy");
    if (mode == NUMPY)
        command = {"/usr/bin/python3", NUMPY_BATCH, input, output};
    if (mode == FLOOR)
        command = {BATCH_FLOOR, input, output};
    const char* labels[] = {"quorvel-cli --jobs 1", "quorvel-cli --jobs 1 --accuracy", "quorvel-cli --jobs 2", "numpy",
                            "floor: from_chars and to_chars alone"};
    state.SetLabel(labels[mode]);
    timeProcess(state, command, static_cast<double>(rows), "sets_per_s",
                mode == NUMPY ? "python3 with numpy is not installed" : "quorvel-cli failed", [] {});
    std::filesystem::remove(output);
}
BENCHMARK(BM_Batch)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {PLAIN, ACCURACY, TWO_JOBS, NUMPY, FLOOR}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
