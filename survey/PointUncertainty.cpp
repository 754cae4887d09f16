// SPDX-License-Identifier: MIT
#include "PointUncertainty.h"

#include <cmath>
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

} // namespace

PointSolver::PointSolver(const CoordinateTransform& grid)
    : m_grid(grid), m_a(grid.semiMajorAxis()), m_e2(grid.flattening() * (2 - grid.flattening())) {}

Vector3 PointSolver::ecef(double longitudeDeg, double latitudeDeg, double height) const {
    const double sl = std::sin(latitudeDeg * kDeg), cl = std::cos(latitudeDeg * kDeg);
    const double n = m_a / std::sqrt(1 - m_e2 * sl * sl);
    return {(n + height) * cl * std::cos(longitudeDeg * kDeg), (n + height) * cl * std::sin(longitudeDeg * kDeg),
            (n * (1 - m_e2) + height) * sl};
}

PointSolution PointSolver::solve(const SensorPose& sensor, const Vector3& point, const Vector3& lever,
                                 const Vector3& boresight, const Observations& sigmas) const {
    PointSolution out;
    const Vector3 geodetic = m_grid.inverse(point[0], point[1], point[2]);
    if (!std::isfinite(geodetic[0]) || !std::isfinite(geodetic[1]))
        return out;
    const double pointHeight = point[2]; // the points' Z, as ellipsoidal height
    const Vector3 s = ecef(sensor.longitude, sensor.latitude, sensor.height);
    const Vector3 p = ecef(geodetic[0], geodetic[1], pointHeight);
    const Matrix3 atSensor = nedAxes(sensor.longitude, sensor.latitude);
    const Vector3 d = {p[0] - s[0], p[1] - s[1], p[2] - s[2]};
    Vector3 offset{};
    for (int i = 0; i < 3; ++i)
        offset[i] = atSensor[i][0] * d[0] + atSensor[i][1] * d[1] + atSensor[i][2] * d[2];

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
    x = beam.observations;
    const Vector3& again = beam.offset;
    out.residual = std::hypot(again[0] - offset[0], again[1] - offset[1], again[2] - offset[2]);

    // C = J Sigma J^T in NED at the sensor.
    const Jacobian& j = beam.jacobian;
    Matrix3 ned{};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = r; c < 3; ++c) {
            double sum = 0;
            for (std::size_t k = 0; k < Obs::Count; ++k)
                sum += j[r][k] * sigmas[k] * sigmas[k] * j[c][k];
            ned[r][c] = ned[c][r] = sum;
        }

    // To east, north, up at the point: through Earth-centred axes.
    const Matrix3 atPoint = nedAxes(geodetic[0], geodetic[1]);
    Matrix3 turn = atPoint * transposed(atSensor); // NED at the sensor -> NED at the point
    const Matrix3 toEnu = {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};
    turn = toEnu * turn;
    // The grid's derivatives at the point: grid east and north per metre east and north.
    const double sl = std::sin(geodetic[1] * kDeg);
    const double w = std::sqrt(1 - m_e2 * sl * sl);
    const double meridian = m_a * (1 - m_e2) / (w * w * w), prime = m_a / w;
    constexpr double step = 1e-6; // degrees: about 0.1 m
    const Vector3 east1 = m_grid.forward(geodetic[0] + step, geodetic[1], 0);
    const Vector3 east0 = m_grid.forward(geodetic[0] - step, geodetic[1], 0);
    const Vector3 north1 = m_grid.forward(geodetic[0], geodetic[1] + step, 0);
    const Vector3 north0 = m_grid.forward(geodetic[0], geodetic[1] - step, 0);
    const double eastMetres = 2 * step * kDeg * prime * std::cos(geodetic[1] * kDeg);
    const double northMetres = 2 * step * kDeg * meridian;
    const Matrix3 grid = {{{(east1[0] - east0[0]) / eastMetres, (north1[0] - north0[0]) / northMetres, 0},
                           {(east1[1] - east0[1]) / eastMetres, (north1[1] - north0[1]) / northMetres, 0},
                           {0, 0, 1}}};
    const Matrix3 q = grid * turn;
    const Matrix3 c = q * ned * transposed(q);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            out.covariance[r][k] = (c[r][k] + c[k][r]) / 2;
    out.observations = x;
    out.solved = true;
    return out;
}

} // namespace survey
