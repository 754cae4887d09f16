// SPDX-License-Identifier: MIT
#include "PointGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace survey {

namespace {

using Matrix3 = std::array<Vector3, 3>; // rows

Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

Vector3 operator*(const Matrix3& a, const Vector3& v) {
    return {a[0][0] * v[0] + a[0][1] * v[1] + a[0][2] * v[2], a[1][0] * v[0] + a[1][1] * v[1] + a[1][2] * v[2],
            a[2][0] * v[0] + a[2][1] * v[1] + a[2][2] * v[2]};
}

Matrix3 transposed(const Matrix3& a) {
    return {{{a[0][0], a[1][0], a[2][0]}, {a[0][1], a[1][1], a[2][1]}, {a[0][2], a[1][2], a[2][2]}}};
}

struct Angle {
    double c, s;
    explicit Angle(double a) : c(std::cos(a)), s(std::sin(a)) {}
};

Matrix3 Rx(Angle a) { return {{{1, 0, 0}, {0, a.c, -a.s}, {0, a.s, a.c}}}; }
Matrix3 Ry(Angle b) { return {{{b.c, 0, b.s}, {0, 1, 0}, {-b.s, 0, b.c}}}; }
Matrix3 Rz(Angle c) { return {{{c.c, -c.s, 0}, {c.s, c.c, 0}, {0, 0, 1}}}; }
Matrix3 dRx(Angle a) { return {{{0, 0, 0}, {0, -a.s, -a.c}, {0, a.c, -a.s}}}; }
Matrix3 dRy(Angle b) { return {{{-b.s, 0, b.c}, {0, 0, 0}, {-b.c, 0, -b.s}}}; }
Matrix3 dRz(Angle c) { return {{{-c.s, -c.c, 0}, {c.c, -c.s, 0}, {0, 0, 0}}}; }

// The parts of the model at one set of observations.
struct Parts {
    Angle roll, pitch, heading, theta, phi, br, bp, by;
    double d;
    Vector3 lever, u;
    Matrix3 attitude, boresight;

    explicit Parts(const Observations& x)
        : roll(x[OBS_Oo]), pitch(x[OBS_Po]), heading(x[OBS_Ko]), theta(x[OBS_A]), phi(x[OBS_B]), br(x[OBS_OO]),
          bp(x[OBS_OP]), by(x[OBS_OK]),
          d(x[OBS_D]), lever{x[OBS_OX], x[OBS_OY], x[OBS_OZ]}, u{phi.s, phi.c * theta.s, phi.c * theta.c},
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
        j[axis][OBS_Xo + axis] = 1;
    const Vector3 body = p.bodyVector();
    column(OBS_Oo, Rz(p.heading) * Ry(p.pitch) * dRx(p.roll) * body);
    column(OBS_Po, Rz(p.heading) * dRy(p.pitch) * Rx(p.roll) * body);
    column(OBS_Ko, dRz(p.heading) * Ry(p.pitch) * Rx(p.roll) * body);
    const Matrix3 m = p.attitude * p.boresight;
    const Angle& t = p.theta;
    const Angle& f = p.phi;
    column(OBS_A, m * Vector3{0, p.d * f.c * t.c, -p.d * f.c * t.s});
    column(OBS_B, m * Vector3{p.d * f.c, -p.d * f.s * t.s, -p.d * f.s * t.c});
    column(OBS_D, m * p.u);
    for (std::size_t axis = 0; axis < 3; ++axis)
        column(OBS_OX + axis, {p.attitude[0][axis], p.attitude[1][axis], p.attitude[2][axis]});
    const Vector3 beam{p.d * p.u[0], p.d * p.u[1], p.d * p.u[2]};
    column(OBS_OO, p.attitude * (Rz(p.by) * Ry(p.bp) * dRx(p.br) * beam));
    column(OBS_OP, p.attitude * (Rz(p.by) * dRy(p.bp) * Rx(p.br) * beam));
    column(OBS_OK, p.attitude * (dRz(p.by) * Ry(p.bp) * Rx(p.br) * beam));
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
    x[OBS_D] = d;
    x[OBS_A] = d > 0 ? std::atan2(fromScanner[1], fromScanner[2]) : 0;
    x[OBS_B] = d > 0 ? std::asin(std::clamp(fromScanner[0] / d, -1.0, 1.0)) : 0;
    return x;
}

std::array<double, OBSERVATION_COUNT> toDialogObservations(const Observations& x) {
    constexpr double deg = 180 / std::numbers::pi;
    std::array<double, OBSERVATION_COUNT> v{};
    v[OBS_Xo] = x[OBS_Yo]; // east
    v[OBS_Yo] = x[OBS_Xo]; // north
    v[OBS_Zo] = -x[OBS_Zo];
    v[OBS_Oo] = x[OBS_Po] * deg; // the dialog turns about east first: that is the pitch
    v[OBS_Po] = x[OBS_Oo] * deg;
    v[OBS_Ko] = 0;
    v[OBS_A] = 0;
    v[OBS_B] = -x[OBS_A] * deg;
    v[OBS_D] = x[OBS_D];
    v[OBS_OX] = x[OBS_OY];
    v[OBS_OY] = x[OBS_OX];
    v[OBS_OZ] = -x[OBS_OZ];
    v[OBS_OO] = x[OBS_OP] * deg;
    v[OBS_OP] = x[OBS_OO] * deg;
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
