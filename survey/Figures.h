// SPDX-License-Identifier: MIT
// What a survey run gives each point, as one table: the name of each figure (its LAS dimension
// and CSV column), how the LAS file stores it, its unit and what it is. Every sink writes the
// figures in this order, and no code refers to a figure by its position.
#pragma once

#include "Las.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace survey {

enum class Figure : std::size_t {
    CovXX,
    CovXY,
    CovXZ,
    CovYY,
    CovYZ,
    CovZZ,
    SigmaX,
    SigmaY,
    SigmaZ,
    Thu95,
    Tvu95,
    Range,
    ScanAngle,
    Count
};
inline constexpr std::size_t kFigureCount = static_cast<std::size_t>(Figure::Count);

// Lengths are in the unit of the points' CRS (metres unless it says otherwise).
enum class FigureUnit { SquareLength, Length, Degrees };

struct FigureColumn {
    std::string_view name;
    ExtraType type; // in the LAS output
    FigureUnit unit;
    std::string_view description; // the unit follows it in brackets
};

inline constexpr std::array<FigureColumn, kFigureCount> kFigureColumns = {{
    {"cov_xx", ExtraType::F32, FigureUnit::SquareLength, "covariance xx"},
    {"cov_xy", ExtraType::F32, FigureUnit::SquareLength, "covariance xy"},
    {"cov_xz", ExtraType::F32, FigureUnit::SquareLength, "covariance xz"},
    {"cov_yy", ExtraType::F32, FigureUnit::SquareLength, "covariance yy"},
    {"cov_yz", ExtraType::F32, FigureUnit::SquareLength, "covariance yz"},
    {"cov_zz", ExtraType::F32, FigureUnit::SquareLength, "covariance zz"},
    {"sigma_x", ExtraType::F32, FigureUnit::Length, "sigma x"},
    {"sigma_y", ExtraType::F32, FigureUnit::Length, "sigma y"},
    {"sigma_z", ExtraType::F32, FigureUnit::Length, "sigma z"},
    {"thu95", ExtraType::F32, FigureUnit::Length, "horizontal 95% radius"},
    {"tvu95", ExtraType::F32, FigureUnit::Length, "vertical 95%"},
    {"range", ExtraType::F64, FigureUnit::Length, "recovered range"},
    {"scan_angle", ExtraType::F32, FigureUnit::Degrees, "recovered scan angle"},
}};

// The unit's text, for a CRS whose lengths are `length` ("m", "ft", "US survey foot").
std::string unitText(FigureUnit unit, const std::string& length);

// Written in place of every figure of a point that could not be computed.
inline constexpr float kNoData = -9999.0f;

// Why a point has or has not its figures.
enum class PointStatus : std::uint8_t { Computed, Before, After, InGap, Failed, Count };
inline constexpr std::array<const char*, static_cast<std::size_t>(PointStatus::Count)> kPointStatusWords = {
    "computed", "before the trajectory", "after the trajectory", "in a trajectory gap", "failed geometry"};

using FigureRow = std::array<double, kFigureCount>;
inline double& at(FigureRow& row, Figure f) { return row[static_cast<std::size_t>(f)]; }
inline double at(const FigureRow& row, Figure f) { return row[static_cast<std::size_t>(f)]; }

} // namespace survey
