// SPDX-License-Identifier: MIT
// Three-vectors and 3 x 3 matrices in double, with the elementary rotations and their
// derivatives: the one kit that the dialog's Jacobian and the survey's geometry share. Every
// product sums its three terms left to right, so that results are the same wherever it is used.
#pragma once

#include <array>
#include <cmath>

namespace rotation {

using Vector3 = std::array<double, 3>;
using Matrix3 = std::array<Vector3, 3>; // rows

inline Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

inline Vector3 operator*(const Matrix3& a, const Vector3& v) {
    return {a[0][0] * v[0] + a[0][1] * v[1] + a[0][2] * v[2], a[1][0] * v[0] + a[1][1] * v[1] + a[1][2] * v[2],
            a[2][0] * v[0] + a[2][1] * v[1] + a[2][2] * v[2]};
}

inline Matrix3 transposed(const Matrix3& a) {
    return {{{a[0][0], a[1][0], a[2][0]}, {a[0][1], a[1][1], a[2][1]}, {a[0][2], a[1][2], a[2][2]}}};
}

// The sine and cosine of one angle, each taken once: reusing them changes no value.
struct Angle {
    double c, s;
    explicit Angle(double a) : c(std::cos(a)), s(std::sin(a)) {}
    Angle(double cosine, double sine) : c(cosine), s(sine) {} // where they are known already
};

// Right-handed rotations about x, y and z, and their derivatives by the angle.
inline Matrix3 Rx(Angle a) { return {{{1, 0, 0}, {0, a.c, -a.s}, {0, a.s, a.c}}}; }
inline Matrix3 Ry(Angle b) { return {{{b.c, 0, b.s}, {0, 1, 0}, {-b.s, 0, b.c}}}; }
inline Matrix3 Rz(Angle c) { return {{{c.c, -c.s, 0}, {c.s, c.c, 0}, {0, 0, 1}}}; }
inline Matrix3 dRx(Angle a) { return {{{0, 0, 0}, {0, -a.s, -a.c}, {0, a.c, -a.s}}}; }
inline Matrix3 dRy(Angle b) { return {{{-b.s, 0, b.c}, {0, 0, 0}, {-b.c, 0, -b.s}}}; }
inline Matrix3 dRz(Angle c) { return {{{-c.s, -c.c, 0}, {c.c, -c.s, 0}, {0, 0, 0}}}; }

} // namespace rotation
