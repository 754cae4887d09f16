// SPDX-License-Identifier: MIT
// Points on their way through a run: a block as a source gives it, and the figures the solver
// finds for it. Columns of equal length, so that each stage works on arrays.
#pragma once

#include "Figures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace survey {

struct PointBlock {
    std::uint64_t first = 0; // the first point's number within its source
    std::size_t size = 0;
    std::vector<double> x, y, z, time; // the points' CRS; GPS time as the source holds it
    std::vector<std::uint16_t> line;   // point source ID
    std::vector<double> fileScanAngle; // degrees, as the source records it; empty where it has none
    std::string records;               // a LAS source's records as read, for sinks that copy them
    std::size_t recordLength = 0;

    void resize(std::size_t n) {
        size = n;
        for (auto* column : {&x, &y, &z, &time})
            column->resize(n);
        line.resize(n);
    }
};

// What a point's solution says beyond its figures, for the run's summary.
struct PointDiagnostics {
    double residual = 0;        // m: the recovered beam against the point
    double alongTrack = 0;      // degrees, absolute: the recovered beam's tilt along the track
    double angleDifference = 0; // degrees: recovered scan angle minus the file's (0 without one)
};

struct FigureBlock {
    std::vector<FigureRow> figures;
    std::vector<PointStatus> status;
    std::vector<PointDiagnostics> diagnostics;

    void resize(std::size_t n) {
        figures.resize(n);
        status.resize(n);
        diagnostics.resize(n);
    }
};

} // namespace survey
