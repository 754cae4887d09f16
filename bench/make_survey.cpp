// SPDX-License-Identifier: MIT
// Writes the benchmarks' synthetic survey (points.las, sbet.out, sensor.json) into a folder,
// for benchmarks that are not C++ programs (the Dask recipe's).
//
//   build/default/bench/make_survey FOLDER POINTS
#include "BenchSurvey.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 3 || std::atol(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: make_survey FOLDER POINTS\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    makeBenchSurvey(argv[1], static_cast<std::size_t>(std::atol(argv[2])));
    return 0;
}
