// SPDX-License-Identifier: MIT
#include "PointUncertainty.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace survey {

namespace {

constexpr double kDeg = std::numbers::pi / 180;
using rotation::Matrix3;
using rotation::operator*;
using rotation::transposed;

// Rows: north, east, down in Earth-centred axes, at a geodetic point.
Matrix3 nedAxes(double lonDeg, double latDeg) {
    const double sl = std::sin(latDeg * kDeg), cl = std::cos(latDeg * kDeg);
    const double so = std::sin(lonDeg * kDeg), co = std::cos(lonDeg * kDeg);
    return {{{-sl * co, -sl * so, cl}, {-so, co, 0}, {-cl * co, -cl * so, -sl}}};
}

// Which group each observation's own variance belongs to.
constexpr std::array<SensorGroup, Obs::Count> kGroupOf = {
    SensorGroup::Gnss,      SensorGroup::Gnss,      SensorGroup::Gnss,      SensorGroup::Attitude,
    SensorGroup::Attitude,  SensorGroup::Attitude,  SensorGroup::ScanAngle, SensorGroup::ScanAngle,
    SensorGroup::Range,     SensorGroup::LeverArm,  SensorGroup::LeverArm,  SensorGroup::LeverArm,
    SensorGroup::Boresight, SensorGroup::Boresight, SensorGroup::Boresight};

// The angle of incidence between the beam (`offset`, NED at the sensor) and a surface normal
// (`normal`, grid east, north, up in metres); `grid` the grid's derivatives in metres per metre
// and `toGrid`'s second factor `turn`, NED at the sensor to ENU at the point.
double incidence(const Vector3& offset, const Vector3& normal, const Matrix3& metricGrid, const Matrix3& turn) {
    const Vector3 enu = transposed(metricGrid) * normal; // normals go with the transpose
    const Vector3 ned = transposed(turn) * enu;
    const double n = std::hypot(ned[0], ned[1], ned[2]), d = std::hypot(offset[0], offset[1], offset[2]);
    const double c = std::fabs(ned[0] * offset[0] + ned[1] * offset[1] + ned[2] * offset[2]) / (n * d);
    return std::acos(std::min(c, 1.0));
}

} // namespace

PointSolver::PointSolver(const CoordinateTransform& grid, const CrsUnits& units, const CoordinateTransform* heights)
    : m_grid(grid), m_heights(heights), m_units(units), m_a(grid.semiMajorAxis()),
      m_e2(grid.flattening() * (2 - grid.flattening())) {}

Vector3 PointSolver::ecef(double longitudeDeg, double latitudeDeg, double height) const {
    const double sl = std::sin(latitudeDeg * kDeg), cl = std::cos(latitudeDeg * kDeg);
    const double n = m_a / std::sqrt(1 - m_e2 * sl * sl);
    return {(n + height) * cl * std::cos(longitudeDeg * kDeg), (n + height) * cl * std::sin(longitudeDeg * kDeg),
            (n * (1 - m_e2) + height) * sl};
}

// The grid's derivatives at a geodetic point: grid units per metre east, north and up.
Matrix3 PointSolver::gridDerivatives(double lonDeg, double latDeg) const {
    const double sl = std::sin(latDeg * kDeg);
    const double w = std::sqrt(1 - m_e2 * sl * sl);
    const double meridian = m_a * (1 - m_e2) / (w * w * w), prime = m_a / w;
    constexpr double step = 1e-6; // degrees: about 0.1 m
    const Vector3 east1 = m_grid.forward(lonDeg + step, latDeg, 0);
    const Vector3 east0 = m_grid.forward(lonDeg - step, latDeg, 0);
    const Vector3 north1 = m_grid.forward(lonDeg, latDeg + step, 0);
    const Vector3 north0 = m_grid.forward(lonDeg, latDeg - step, 0);
    const double eastMetres = 2 * step * kDeg * prime * std::cos(latDeg * kDeg);
    const double northMetres = 2 * step * kDeg * meridian;
    return {{{(east1[0] - east0[0]) / eastMetres, (north1[0] - north0[0]) / northMetres, 0},
             {(east1[1] - east0[1]) / eastMetres, (north1[1] - north0[1]) / northMetres, 0},
             {0, 0, 1 / m_units.vertical}}};
}

// The point's longitude and latitude (degrees) and its height above the ellipsoid (metres).
std::optional<Vector3> PointSolver::geodeticOf(const Vector3& point) const {
    const Vector3 g = m_grid.inverse(point[0], point[1], point[2]);
    if (!std::isfinite(g[0]) || !std::isfinite(g[1]))
        return std::nullopt;
    if (!m_heights)
        return Vector3{g[0], g[1], point[2] * m_units.vertical};
    const Vector3 e = m_heights->forward(point[0], point[1], point[2]);
    if (!std::isfinite(e[2]))
        return std::nullopt;
    return Vector3{g[0], g[1], e[2]};
}

PointSolution PointSolver::solve(const SensorPose& sensor, const Vector3& point, const Vector3& lever,
                                 const Vector3& boresight, const Observations& sigmas,
                                 const Footprint& footprint) const {
    PointSolution out;
    const std::optional<Vector3> geodetic = geodeticOf(point);
    if (!geodetic)
        return out;
    const Vector3 s = ecef(sensor.longitude, sensor.latitude, sensor.height);
    const Vector3 p = ecef((*geodetic)[0], (*geodetic)[1], (*geodetic)[2]);
    const Matrix3 atSensor = nedAxes(sensor.longitude, sensor.latitude);
    const Vector3 offset = atSensor * Vector3{p[0] - s[0], p[1] - s[1], p[2] - s[2]};

    Observations x{};
    x[Obs::Roll] = sensor.roll;
    x[Obs::Pitch] = sensor.pitch;
    x[Obs::Heading] = sensor.heading;
    x[Obs::LeverForward] = lever[0];
    x[Obs::LeverRight] = lever[1];
    x[Obs::LeverDown] = lever[2];
    x[Obs::BoresightRoll] = boresight[0];
    x[Obs::BoresightPitch] = boresight[1];
    x[Obs::BoresightYaw] = boresight[2];
    const BeamSolution beam = solveBeam(x, offset);
    out.observations = beam.observations;
    const Vector3& again = beam.offset;
    out.residual = std::hypot(again[0] - offset[0], again[1] - offset[1], again[2] - offset[2]);

    // NED at the sensor -> NED at the point (through Earth-centred axes) -> ENU -> the grid.
    const Matrix3 toEnu = {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};
    const Matrix3 turn = toEnu * (nedAxes((*geodetic)[0], (*geodetic)[1]) * transposed(atSensor));
    const Matrix3 grid = gridDerivatives((*geodetic)[0], (*geodetic)[1]);
    if (footprint.normal) {
        const double h = m_units.horizontal;
        const Matrix3 metric = {{{grid[0][0] * h, grid[0][1] * h, 0}, {grid[1][0] * h, grid[1][1] * h, 0}, {0, 0, 1}}};
        out.incidence = incidence(offset, *footprint.normal, metric, turn);
    }
    propagate(grid * turn, beam.jacobian, sigmas, footprint, out);
    out.solved = true;
    return out;
}

// C = P Sigma P^T with P = Q J, the Jacobian in the grid's axes, and each group's share.
void PointSolver::propagate(const Matrix3& q, const Jacobian& j, const Observations& sigmas, const Footprint& footprint,
                            PointSolution& out) const {
    std::array<Vector3, Obs::Count> column{}; // P's columns
    for (std::size_t k = 0; k < Obs::Count; ++k)
        column[k] = q * Vector3{j[0][k], j[1][k], j[2][k]};
    std::array<double, Obs::Count> own{}, spread{}; // variances: the sensor's, the footprint's
    for (std::size_t k = 0; k < Obs::Count; ++k)
        own[k] = sigmas[k] * sigmas[k];
    if (footprint.divergence > 0) {
        const double quarter = footprint.divergence / 4;
        spread[Obs::ScanAngle] = spread[Obs::AlongTrack] = quarter * quarter;
        if (out.incidence) {
            const double r = out.observations[Obs::Range] * std::tan(*out.incidence) * quarter;
            spread[Obs::Range] = r * r;
        }
    }
    std::array<std::array<double, 3>, 3> c{};
    for (std::size_t k = 0; k < Obs::Count; ++k) {
        const Vector3& v = column[k];
        const double total = own[k] + spread[k];
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t s = r; s < 3; ++s)
                c[r][s] += v[r] * v[s] * total;
        const double vertical = v[2] * v[2], horizontal = v[0] * v[0] + v[1] * v[1];
        auto& group = out.budget[static_cast<std::size_t>(kGroupOf[k])];
        group[0] += vertical * own[k];
        group[1] += horizontal * own[k];
        auto& fp = out.budget[static_cast<std::size_t>(SensorGroup::Footprint)];
        fp[0] += vertical * spread[k];
        fp[1] += horizontal * spread[k];
    }
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t s = 0; s < r; ++s)
            c[r][s] = c[s][r];
    out.covariance = c;
}

} // namespace survey
