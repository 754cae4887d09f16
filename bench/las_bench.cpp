// SPDX-License-Identifier: MIT
// Reading every point of a LAS file and writing it back with nine float dimensions (las_copy,
// the survey library's reader and writer), beside `cp` of the same file: points per second and
// the peak memory of each process, for growing files. Each case runs three times and the
// fastest run counts. The files go to $TMPDIR (default /tmp): 10^7 points take 300 MB in and
// 660 MB out; set QUORVEL_BENCH_HUGE=1 for 10^8 points (3 GB and 6.6 GB).
//
//   build/default/bench/las_bench
//   build/default/bench/las_bench --benchmark_filter=/10000000
#include "LasBuilder.h"
#include "ProcessRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

// cp of the input, and cp of a file as large as what las_copy writes (2.2 times the input).
enum Mode { QUORVEL, CP, CP_OUTPUT_SIZE };

// A LAS 1.4 file of `points` format 6 records (30 bytes), made from a small one by repeating
// and varying its records.
std::filesystem::path generate(long points) {
    const auto path = std::filesystem::temp_directory_path() / ("quorvel-las-" + std::to_string(points) + ".las");
    if (std::filesystem::exists(path))
        return path;
    LasRecipe recipe;
    recipe.minor = 4;
    recipe.format = 6;
    recipe.points = 1;
    std::string bytes = makeLas(recipe);
    const std::size_t offset = bytes.size() - 30;
    std::string header = bytes.substr(0, offset);
    const auto count = static_cast<std::uint64_t>(points);
    std::memcpy(&header[247], &count, 8);
    std::ofstream out(path, std::ios::binary);
    out << header;
    std::string block;
    for (long i = 0; i < points;) {
        block.clear();
        for (long k = 0; k < 65536 && i < points; ++k, ++i) {
            std::string r = bytes.substr(offset);
            const auto x = static_cast<std::int32_t>(i % 100000), z = static_cast<std::int32_t>(i % 5000);
            std::memcpy(&r[0], &x, 4);
            std::memcpy(&r[8], &z, 4);
            const double t = 1000 + static_cast<double>(i) * 1e-5;
            std::memcpy(&r[22], &t, 8);
            block += r;
        }
        out << block;
    }
    return path;
}

void BM_LasCopy(benchmark::State& state) {
    const long points = state.range(0);
    const Mode mode = static_cast<Mode>(state.range(1));
    if (points > 10'000'000 && !std::getenv("QUORVEL_BENCH_HUGE")) {
        state.SkipWithError("set QUORVEL_BENCH_HUGE=1 for 10^8 points (about 10 GB of files)");
        return;
    }
    const std::string input = generate(points).string();
    const std::string output = std::filesystem::temp_directory_path() / "quorvel-las-out.las";
    std::vector<std::string> command = {LAS_COPY, input, output};
    if (mode == CP)
        command = {"cp", input, output};
    if (mode == CP_OUTPUT_SIZE) {
        const std::string written = input + ".written.las";
        if (!std::filesystem::exists(written) && !runProcess({LAS_COPY, input, written}).ok) {
            state.SkipWithError("las_copy failed");
            return;
        }
        command = {"cp", written, output};
    }
    const char* labels[] = {"read + write with 9 floats", "cp of the input", "cp of as much as las_copy writes"};
    state.SetLabel(labels[mode]);
    timeProcess(state, command, static_cast<double>(points), "points_per_s", "the copy failed",
                [&] { std::filesystem::remove(output); });
    std::filesystem::remove(output);
}
BENCHMARK(BM_LasCopy)
    ->ArgsProduct({{10'000, 1'000'000, 10'000'000, 100'000'000}, {QUORVEL, CP, CP_OUTPUT_SIZE}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
