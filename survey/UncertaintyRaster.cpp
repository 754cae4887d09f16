// SPDX-License-Identifier: MIT
#include "UncertaintyRaster.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace survey {

namespace {

enum Band : std::size_t { Points, Density, MedianSigmaZ, MostSigmaZ, MostTvu, MostThu, OverTarget };

// A group of rows holds at most this many points in memory (20 bytes each).
constexpr std::size_t kMostHeld = std::size_t{1} << 20;

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// The median of values, in place.
float medianOf(std::vector<float>& v) {
    const std::size_t half = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(half), v.end());
    const float upper = v[half];
    if (v.size() % 2 == 1)
        return upper;
    const float lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(half));
    return static_cast<float>((static_cast<double>(lower) + upper) / 2); // one rounding
}

} // namespace

void setTarget(SurveyOptions::Raster& raster, const std::string& text) {
    const auto [tvu95, name] = verticalTarget(text, "tvu95");
    raster.targetTvu95 = tvu95;
    raster.targetName = fmt::format("{} (TVU95 {:.3f} m)", name, tvu95);
}

RasterSink::RasterSink(const Grid& grid, double metresPerUnit, std::optional<UncertaintyTarget> target)
    : m_grid(grid), m_cellArea(grid.cell * grid.cell * metresPerUnit * metresPerUnit), m_target(std::move(target)),
      m_spill(grid.rows) {}

std::vector<BandInfo> RasterSink::bands(const std::string& unit) const {
    std::vector<BandInfo> b = {
        {"point_count", "points in the cell, computed or not", "count"},
        {"density", "points per square metre", "1/m2"},
        {"sigma_z_median", "median sigma z of the cell's computed points [" + unit + "]", unit},
        {"sigma_z_max", "largest sigma z of the cell's computed points [" + unit + "]", unit},
        {"tvu95_max", "largest vertical 95% of the cell's computed points [" + unit + "]", unit},
        {"thu95_max", "largest horizontal 95% radius of the cell's computed points [" + unit + "]", unit},
    };
    if (m_target)
        b.push_back({"share_over_target",
                     "share of the cell's computed points whose TVU95 exceeds " + m_target->name + " (0 to 1)", ""});
    return b;
}

void RasterSink::write(const PointBlock& points, const FigureBlock& figures) {
    for (std::size_t i = 0; i < points.size; ++i) {
        const auto cell = m_grid.cellOf(points.x[i], points.y[i]);
        if (!cell) // beyond the header's bounds: a file that misstates them is checked elsewhere
            continue;
        Record r{cell->row, cell->column, kNone, kNone, kNone};
        if (figures.status[i] == PointStatus::Computed) {
            const FigureRow& f = figures.figures[i];
            r.sigmaZ = static_cast<float>(at(f, Figure::SigmaZ));
            r.tvu95 = static_cast<float>(at(f, Figure::Tvu95));
            r.thu95 = static_cast<float>(at(f, Figure::Thu95));
        }
        m_spill.add(r);
    }
}

std::vector<std::vector<float>> RasterSink::cellFigures(std::uint32_t firstRow, std::uint32_t endRow,
                                                        std::vector<Record>& records) const {
    const std::size_t cells = static_cast<std::size_t>(endRow - firstRow) * m_grid.columns;
    std::vector<std::vector<float>> out(m_target ? 7 : 6, std::vector<float>(cells, kNone));
    std::fill(out[Points].begin(), out[Points].end(), 0.0f);
    std::fill(out[Density].begin(), out[Density].end(), 0.0f);
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
    std::vector<float> sigmas;
    for (std::size_t i = 0; i < records.size();) {
        const std::size_t at = static_cast<std::size_t>(records[i].row - firstRow) * m_grid.columns + records[i].column;
        std::size_t n = 0, over = 0;
        float mostSigma = -1, mostTvu = -1, mostThu = -1;
        sigmas.clear();
        const Record& head = records[i];
        for (; i < records.size() && records[i].row == head.row && records[i].column == head.column; ++i, ++n) {
            const Record& r = records[i];
            if (!std::isfinite(r.sigmaZ))
                continue;
            sigmas.push_back(r.sigmaZ);
            mostSigma = std::max(mostSigma, r.sigmaZ);
            mostTvu = std::max(mostTvu, r.tvu95);
            mostThu = std::max(mostThu, r.thu95);
            over += m_target && r.tvu95 > m_target->tvu95 ? 1 : 0;
        }
        out[Points][at] = static_cast<float>(n);
        out[Density][at] = static_cast<float>(static_cast<double>(n) / m_cellArea);
        if (sigmas.empty())
            continue;
        out[MedianSigmaZ][at] = medianOf(sigmas);
        out[MostSigmaZ][at] = mostSigma;
        out[MostTvu][at] = mostTvu;
        out[MostThu][at] = mostThu;
        if (m_target)
            out[OverTarget][at] = static_cast<float>(static_cast<double>(over) / static_cast<double>(sigmas.size()));
    }
    return out;
}

void RasterSink::writeTo(RasterFile& file) {
    m_spill.forEachGroup(kMostHeld, [&](std::uint32_t first, std::uint32_t end, std::vector<Record>& records) {
        std::vector<std::vector<float>> figures = cellFigures(first, end, records);
        file.writeRows(first, end - first, figures);
    });
}

} // namespace survey
