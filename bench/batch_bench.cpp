// quorvel-cli --batch on generated CSV files: sets per second and the peak memory of the
// process, for growing row counts (memory must stay flat).
#include "ObservationSet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::filesystem::path generate(long rows) {
    const auto path = std::filesystem::temp_directory_path() / ("quorvel-batch-" + std::to_string(rows) + ".csv");
    if (std::filesystem::exists(path))
        return path;
    std::ofstream out(path);
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i)
        out << (i ? "," : "") << kObservationSymbols[i] << ",sigma-" << kObservationSymbols[i];
    out << "\n";
    for (long r = 0; r < rows; ++r)
        out << 500000 + r % 1000 << ",0.05,5400000,0.05,1200,0.08,1.5,0.005,-0.8,0.005,92,0.008," << (r % 60) - 30
            << ",0.001,0.5,0.001," << 1000 + r % 500 << ",0.02,0.12,0.01,-0.35,0.01,0.4,0.01,0.02,0.002,-0.01,0.002,0.05,0.003\n";
    return path;
}

void BM_Batch(benchmark::State& state) {
    const long rows = state.range(0);
    const std::string input = generate(rows).string();
    const std::string output = std::filesystem::temp_directory_path() / "quorvel-batch-out.csv";
    long peakKb = 0;
    for (auto _ : state) {
        const char* argv[] = {QUORVEL_CLI, "--batch", input.c_str(), "--output", output.c_str(), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid;
        if (posix_spawn(&pid, QUORVEL_CLI, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("cannot start quorvel-cli");
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("quorvel-cli failed");
            return;
        }
        peakKb = usage.ru_maxrss;
    }
    state.counters["sets_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_kB"] = static_cast<double>(peakKb);
    std::filesystem::remove(output);
}
BENCHMARK(BM_Batch)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
