// SPDX-License-Identifier: MIT
// The synthetic survey the survey benchmarks measure: an SBET at 200 Hz and a LAS 1.4 file of
// format 6 in UTM zone 11N, 20 000 points a second from 1000 m, as a survey scanner gives.
#pragma once

#include "SyntheticSurvey.h"

#include <string>

// `footprint`: a sensor file with a beam divergence; `fileNormals`: points carrying their normals.
inline void makeBenchSurvey(const std::string& directory, std::size_t points, bool footprint = false,
                            bool fileNormals = false) {
    SyntheticRecipe recipe;
    recipe.points = points;
    recipe.pointsPerEpoch = 100;
    recipe.height = 1000;
    recipe.scale = 1e-4;
    recipe.footprint = footprint;
    recipe.fileNormals = fileNormals;
    makeSyntheticSurvey(directory, recipe);
}
