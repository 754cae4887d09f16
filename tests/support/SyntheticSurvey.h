// SPDX-License-Identifier: MIT
// A synthetic survey made by the forward model from known observations: an SBET of a flight
// with realistic motion (200 Hz, gentle roll and pitch oscillation, a slowly turning heading),
// a sensor file, and a LAS 1.4 file (format 6, WGS 84 / UTM zone 11N) whose points lie exactly
// where the observations put them. Each point is taken at an epoch of the trajectory, so that
// interpolation adds nothing, and the file's scale is fine enough that rounding the coordinates
// changes the recovered range by less than a micrometre (the coordinates must then stay within
// 214 m of the centre: keep `height` small or `scale` coarser).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SyntheticRecipe {
    std::size_t points = 1000;
    std::size_t pointsPerEpoch = 10;
    double height = 100;   // above the terrain, m
    double halfSwath = 30; // degrees
    double scale = 1e-7;   // of the LAS coordinates, m
    std::uint64_t seed = 1;
    bool footprint = false;   // the sensor file gives a beam divergence (0.3 mrad)
    bool fileNormals = false; // the points carry their surface's normal (NormalX/Y/Z, PDAL's names)
};

struct SyntheticTruth {
    std::vector<double> range, theta; // m, radians
};

// Writes points.las, sbet.out and sensor.json into `directory`.
SyntheticTruth makeSyntheticSurvey(const std::string& directory, const SyntheticRecipe& recipe);
