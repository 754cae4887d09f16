// SPDX-License-Identifier: MIT
#include "SyntheticSurvey.h"

#include "Crs.h"
#include "LasBuilder.h"
#include "PointGeometry.h"
#include "PointUncertainty.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kA = 6378137, kF = 1 / 298.257223563, kE2 = kF * (2 - kF);

template <typename T> void put(std::string& s, std::size_t at, T v) { std::memcpy(&s[at], &v, sizeof v); }

// Earth-centred to latitude, longitude (degrees) and height, iterated to rounding.
std::array<double, 3> geodeticOf(const survey::Vector3& x) {
    const double p = std::hypot(x[0], x[1]);
    double lat = std::atan2(x[2], p * (1 - kE2)), h = 0;
    for (int i = 0; i < 20; ++i) {
        const double s = std::sin(lat), n = kA / std::sqrt(1 - kE2 * s * s);
        h = p / std::cos(lat) - n;
        lat = std::atan2(x[2], p * (1 - kE2 * n / (n + h)));
    }
    return {std::atan2(x[1], x[0]) / kDeg, lat / kDeg, h};
}

} // namespace

SyntheticTruth makeSyntheticSurvey(const std::string& directory, const SyntheticRecipe& recipe) {
    const survey::CoordinateTransform utm = survey::CoordinateTransform::fromGeodeticOf("EPSG:32611");
    const survey::PointSolver solver(utm, survey::CrsUnits{}, {0, 0, 0}, {0, 0, 0});
    std::mt19937_64 random(recipe.seed);
    std::uniform_real_distribution<double> unit(-1, 1);
    const double terrain = 2400, speed = 50; // m, m/s
    const std::size_t epochs = recipe.points / recipe.pointsPerEpoch + 3;
    const survey::Vector3 lever = {0.12, -0.05, 0.3}, boresight = {0.01 * kDeg, -0.02 * kDeg, 0.05 * kDeg};

    // The trajectory: 200 Hz from 400825 s of the week.
    std::string sbet;
    struct Epoch {
        double time, lat, lon, h, roll, pitch, heading;
    };
    std::vector<Epoch> path;
    for (std::size_t e = 0; e < epochs; ++e) {
        const double t = 400825.0 + 0.005 * static_cast<double>(e), s = 0.005 * static_cast<double>(e);
        const double heading = (165 + 2 * std::sin(0.3 * s)) * kDeg;
        const double lat = 37.76 * kDeg + speed * s * std::cos(heading) / 6.36e6;
        const double lon = -119.02 * kDeg + speed * s * std::sin(heading) / (6.39e6 * std::cos(37.76 * kDeg));
        const Epoch ep{t,
                       lat,
                       lon,
                       terrain + recipe.height,
                       0.8 * kDeg * std::sin(1.7 * s),
                       2.9 * kDeg + 0.3 * kDeg * std::sin(0.9 * s),
                       heading};
        path.push_back(ep);
        const double record[17] = {ep.time, ep.lat, ep.lon, ep.h, speed, 0, 0, ep.roll, ep.pitch, ep.heading};
        sbet.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    std::ofstream(directory + "/sbet.out", std::ios::binary) << sbet;

    // The points, by the forward model.
    SyntheticTruth truth;
    std::vector<std::array<double, 3>> grid;
    std::vector<double> times;
    for (std::size_t i = 0; i < recipe.points; ++i) {
        const Epoch& ep = path[1 + i / recipe.pointsPerEpoch];
        survey::Observations x{};
        x[survey::Obs::Roll] = ep.roll;
        x[survey::Obs::Pitch] = ep.pitch;
        x[survey::Obs::Heading] = ep.heading;
        x[survey::Obs::ScanAngle] = recipe.halfSwath * kDeg * unit(random);
        x[survey::Obs::Range] = recipe.height / std::cos(x[survey::Obs::ScanAngle]) * (1 + 0.05 * unit(random));
        x[survey::Obs::LeverForward] = lever[0], x[survey::Obs::LeverRight] = lever[1],
        x[survey::Obs::LeverDown] = lever[2];
        x[survey::Obs::BoresightRoll] = boresight[0], x[survey::Obs::BoresightPitch] = boresight[1],
        x[survey::Obs::BoresightYaw] = boresight[2];
        const survey::Vector3 offset = survey::groundOffset(x);
        const survey::Vector3 s = solver.ecef(ep.lon / kDeg, ep.lat / kDeg, ep.h);
        const double sl = std::sin(ep.lat), cl = std::cos(ep.lat), so = std::sin(ep.lon), co = std::cos(ep.lon);
        const double ned[3][3] = {{-sl * co, -sl * so, cl}, {-so, co, 0}, {-cl * co, -cl * so, -sl}};
        survey::Vector3 p{};
        for (int k = 0; k < 3; ++k)
            p[k] = s[k] + ned[0][k] * offset[0] + ned[1][k] * offset[1] + ned[2][k] * offset[2];
        const auto g = geodeticOf(p);
        grid.push_back(utm.forward(g[0], g[1], g[2]));
        times.push_back(ep.time);
        truth.range.push_back(x[survey::Obs::Range]);
        truth.theta.push_back(x[survey::Obs::ScanAngle]);
    }

    // The LAS file: the builder's header and records, then the real coordinates and times.
    LasRecipe las;
    las.minor = 4;
    las.format = 6;
    las.points = recipe.points;
    las.geoKeysUtm11 = true;
    if (recipe.fileNormals) {
        for (const char* name : {"NormalX", "NormalY", "NormalZ"})
            las.extraDescriptors.push_back(extraDescriptor(9, name));
        las.extraBytes = 12;
    }
    std::string bytes = makeLas(las);
    std::array<double, 3> centre{};
    for (const auto& q : grid)
        for (int k = 0; k < 3; ++k)
            centre[k] += q[k] / static_cast<double>(grid.size());
    for (double& c : centre)
        c = std::round(c);
    for (int k = 0; k < 3; ++k) {
        put<double>(bytes, 131 + 8 * k, recipe.scale);
        put<double>(bytes, 155 + 8 * k, centre[k]);
    }
    std::uint32_t pointOffset;
    std::memcpy(&pointOffset, &bytes[96], 4);
    std::array<double, 3> low{grid[0]}, high{grid[0]}; // the header's bounds: the points', as stored
    for (const auto& q : grid)
        for (int k = 0; k < 3; ++k) {
            const double stored = centre[k] + std::llround((q[k] - centre[k]) / recipe.scale) * recipe.scale;
            low[k] = std::min(low[k], stored);
            high[k] = std::max(high[k], stored);
        }
    for (int k = 0; k < 3; ++k) {
        put<double>(bytes, 179 + std::size_t{16} * static_cast<std::size_t>(k), high[k]);
        put<double>(bytes, 187 + std::size_t{16} * static_cast<std::size_t>(k), low[k]);
    }
    std::uint16_t length = 0;
    std::memcpy(&length, &bytes[105], 2);
    for (std::size_t i = 0; i < recipe.points; ++i) {
        const std::size_t at = pointOffset + i * length;
        if (recipe.fileNormals) // the flat terrain's: straight up
            for (int k = 0; k < 3; ++k)
                put<float>(bytes, at + 30 + 4 * static_cast<std::size_t>(k), k == 2 ? 1.0f : 0.0f);
        for (int k = 0; k < 3; ++k)
            put<std::int32_t>(bytes, at + std::size_t{4} * static_cast<std::size_t>(k),
                              static_cast<std::int32_t>(std::llround((grid[i][k] - centre[k]) / recipe.scale)));
        put<double>(bytes, at + 22, times[i]);
        put<std::int16_t>(bytes, at + 18, static_cast<std::int16_t>(std::lround(truth.theta[i] / kDeg / 0.006)));
    }
    std::ofstream(directory + "/points.las", std::ios::binary) << bytes;

    std::ofstream(directory + "/sensor.json")
        << R"({"system": "synthetic", "lever_arm": {"x": 0.12, "y": -0.05, "z": 0.3},
              "boresight": {"roll": 0.01, "pitch": -0.02, "yaw": 0.05},
              "sigma": {"gnss_horizontal": "5 cm", "gnss_vertical": "8 cm", "roll": "0.005 deg",
                        "pitch": "0.005 deg", "heading": "0.008 deg", "scan_angle": "0.001 deg",
                        "range": "1 cm", "lever_arm": "1 cm", "boresight_roll": "0.002 deg",
                        "boresight_pitch": "0.002 deg", "boresight_yaw": "0.004 deg"})"
        << (recipe.footprint ? R"(, "beam_divergence": "0.3 mrad"})" : "}");
    return truth;
}
