// SPDX-License-Identifier: MIT
#include "PointGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace survey {

namespace {

using rotation::Angle;
using rotation::Matrix3;
using rotation::operator*;
using rotation::Rx, rotation::Ry, rotation::Rz, rotation::dRx, rotation::dRy, rotation::dRz;
using rotation::transposed;

// The parts of the model at one set of observations.
struct Parts {
    Angle roll, pitch, heading, theta, phi, br, bp, by;
    double d;
    Vector3 lever, u;
    Matrix3 attitude, boresight;

    explicit Parts(const Observations& x)
        : roll(x[Obs::Roll]), pitch(x[Obs::Pitch]), heading(x[Obs::Heading]), theta(x[Obs::ScanAngle]),
          phi(x[Obs::AlongTrack]), br(x[Obs::BoresightRoll]), bp(x[Obs::BoresightPitch]), by(x[Obs::BoresightYaw]),
          d(x[Obs::Range]), lever{x[Obs::LeverForward], x[Obs::LeverRight], x[Obs::LeverDown]}, u{phi.s,
                                                                                                  phi.c * theta.s,
                                                                                                  phi.c * theta.c},
          attitude(Rz(heading) * Ry(pitch) * Rx(roll)), boresight(Rz(by) * Ry(bp) * Rx(br)) {}

    Vector3 bodyVector() const {
        const Vector3 beam = boresight * Vector3{d * u[0], d * u[1], d * u[2]};
        return {lever[0] + beam[0], lever[1] + beam[1], lever[2] + beam[2]};
    }
};

// dP / dx at the parts of one set of observations.
Jacobian jacobianOf(const Parts& p) {
    Jacobian j{}; // the position block's zeros included
    const auto column = [&j](std::size_t c, const Vector3& v) {
        for (std::size_t r = 0; r < 3; ++r)
            j[r][c] = v[r];
    };
    for (std::size_t axis = 0; axis < 3; ++axis)
        j[axis][Obs::North + axis] = 1;
    const Vector3 body = p.bodyVector();
    column(Obs::Roll, Rz(p.heading) * Ry(p.pitch) * dRx(p.roll) * body);
    column(Obs::Pitch, Rz(p.heading) * dRy(p.pitch) * Rx(p.roll) * body);
    column(Obs::Heading, dRz(p.heading) * Ry(p.pitch) * Rx(p.roll) * body);
    const Matrix3 m = p.attitude * p.boresight;
    const Angle& t = p.theta;
    const Angle& f = p.phi;
    column(Obs::ScanAngle, m * Vector3{0, p.d * f.c * t.c, -p.d * f.c * t.s});
    column(Obs::AlongTrack, m * Vector3{p.d * f.c, -p.d * f.s * t.s, -p.d * f.s * t.c});
    column(Obs::Range, m * p.u);
    for (std::size_t axis = 0; axis < 3; ++axis)
        column(Obs::LeverForward + axis, {p.attitude[0][axis], p.attitude[1][axis], p.attitude[2][axis]});
    const Vector3 beam{p.d * p.u[0], p.d * p.u[1], p.d * p.u[2]};
    column(Obs::BoresightRoll, p.attitude * (Rz(p.by) * Ry(p.bp) * dRx(p.br) * beam));
    column(Obs::BoresightPitch, p.attitude * (Rz(p.by) * dRy(p.bp) * Rx(p.br) * beam));
    column(Obs::BoresightYaw, p.attitude * (dRz(p.by) * Ry(p.bp) * Rx(p.br) * beam));
    return j;
}

} // namespace

Vector3 groundOffset(const Observations& x) {
    const Parts p(x);
    return p.attitude * p.bodyVector();
}

Jacobian groundJacobian(const Observations& x) { return jacobianOf(Parts(x)); }

BeamSolution solveBeam(const Observations& given, const Vector3& offset) {
    const Observations x = recoverBeam(given, offset);
    const Parts p(x);
    return {x, p.attitude * p.bodyVector(), jacobianOf(p)};
}

Observations recoverBeam(Observations x, const Vector3& offset) {
    const Parts p(x);
    const Vector3 body = transposed(p.attitude) * offset;
    const Vector3 fromScanner =
        transposed(p.boresight) * Vector3{body[0] - p.lever[0], body[1] - p.lever[1], body[2] - p.lever[2]};
    const double d = std::hypot(fromScanner[0], fromScanner[1], fromScanner[2]);
    x[Obs::Range] = d;
    x[Obs::ScanAngle] = d > 0 ? std::atan2(fromScanner[1], fromScanner[2]) : 0;
    x[Obs::AlongTrack] = d > 0 ? std::asin(std::clamp(fromScanner[0] / d, -1.0, 1.0)) : 0;
    return x;
}

std::array<double, OBSERVATION_COUNT> toDialogObservations(const Observations& x) {
    constexpr double deg = 180 / std::numbers::pi;
    std::array<double, OBSERVATION_COUNT> v{};
    v[OBS_Xo] = x[Obs::East];  // east
    v[OBS_Yo] = x[Obs::North]; // north
    v[OBS_Zo] = -x[Obs::Down];
    v[OBS_Oo] = x[Obs::Pitch] * deg; // the dialog turns about east first: that is the pitch
    v[OBS_Po] = x[Obs::Roll] * deg;
    v[OBS_Ko] = 0;
    v[OBS_A] = 0;
    v[OBS_B] = -x[Obs::ScanAngle] * deg;
    v[OBS_D] = x[Obs::Range];
    v[OBS_OX] = x[Obs::LeverRight];
    v[OBS_OY] = x[Obs::LeverForward];
    v[OBS_OZ] = -x[Obs::LeverDown];
    v[OBS_OO] = x[Obs::BoresightPitch] * deg;
    v[OBS_OP] = x[Obs::BoresightRoll] * deg;
    v[OBS_OK] = 0;
    return v;
}

std::array<std::array<double, 3>, 3> nedToEnu(const std::array<std::array<double, 3>, 3>& c) {
    constexpr int axis[3] = {1, 0, 2}; // ENU from NED: east, north, up (= -down)
    constexpr double sign[3] = {1, 1, -1};
    std::array<std::array<double, 3>, 3> out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = sign[i] * sign[j] * c[axis[i]][axis[j]];
    return out;
}

} // namespace survey
