#include "GroundPoint.h"

#include <array>
#include <cmath>

namespace {

// Every intermediate is double; each entry is rounded to single once, when stored.
using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>; // rows

Mat3 operator*(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

Vec3 operator*(const Mat3& a, const Vec3& v) {
    return {a[0][0] * v[0] + a[0][1] * v[1] + a[0][2] * v[2],
            a[1][0] * v[0] + a[1][1] * v[1] + a[1][2] * v[2],
            a[2][0] * v[0] + a[2][1] * v[1] + a[2][2] * v[2]};
}

Mat3 Rx(double a) { return {{{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}}; }
Mat3 Ry(double b) { return {{{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}}}; }
Mat3 Rz(double c) { return {{{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}}}; }

Mat3 dRx(double a) { return {{{0, 0, 0}, {0, -std::sin(a), -std::cos(a)}, {0, std::cos(a), -std::sin(a)}}}; }
Mat3 dRy(double b) { return {{{-std::sin(b), 0, std::cos(b)}, {0, 0, 0}, {-std::cos(b), 0, -std::sin(b)}}}; }
Mat3 dRz(double c) { return {{{-std::sin(c), -std::cos(c), 0}, {std::cos(c), -std::sin(c), 0}, {0, 0, 0}}}; }

void storeColumn(Matrix& jacobian, std::uint32_t col, const Vec3& column) {
    for (std::uint32_t row = 0; row < 3; ++row)
        jacobian(row, col) = static_cast<float>(column[row]);
}

} // namespace

void FillJacobian(const ObservationSet& set, Matrix& jacobian) {
    auto value = [&set](ObservationIndex i) { return static_cast<double>(set.values[i]); };
    const double oo = value(OBS_Oo), po = value(OBS_Po), ko = value(OBS_Ko);
    const double a = value(OBS_A), b = value(OBS_B), d = value(OBS_D);
    const double rOO = value(OBS_OO), rOP = value(OBS_OP), rOK = value(OBS_OK);

    const Mat3 rIns = Rx(oo) * Ry(po) * Rz(ko);
    const Mat3 rRot = Rx(rOO) * Ry(rOP) * Rz(rOK);
    const Mat3 m = rIns * rRot;
    const Vec3 beam = {-d * std::sin(b), d * std::sin(a) * std::cos(b),
                       -d * std::cos(a) * std::cos(b)};
    const Vec3 v = {value(OBS_OX) + beam[0], value(OBS_OY) + beam[1], value(OBS_OZ) + beam[2]};
    const Vec3 rotV = rRot * v;

    for (std::uint32_t col = OBS_Xo; col <= OBS_Zo; ++col)
        for (std::uint32_t row = 0; row < 3; ++row)
            jacobian(row, col) = row == col ? 1.0f : 0.0f;

    const Vec3 dOo = dRx(oo) * Ry(po) * Rz(ko) * rotV;
    jacobian(0, OBS_Oo) = 0.0f; // rotation about x never moves the point along x
    jacobian(1, OBS_Oo) = static_cast<float>(dOo[1]);
    jacobian(2, OBS_Oo) = static_cast<float>(dOo[2]);
    storeColumn(jacobian, OBS_Po, Rx(oo) * dRy(po) * Rz(ko) * rotV);
    storeColumn(jacobian, OBS_Ko, Rx(oo) * Ry(po) * dRz(ko) * rotV);

    storeColumn(jacobian, OBS_A, m * Vec3{0, d * std::cos(a) * std::cos(b), d * std::sin(a) * std::cos(b)});
    storeColumn(jacobian, OBS_B, m * Vec3{-d * std::cos(b), -d * std::sin(a) * std::sin(b), d * std::cos(a) * std::sin(b)});
    storeColumn(jacobian, OBS_D, m * Vec3{-std::sin(b), std::sin(a) * std::cos(b), -std::cos(a) * std::cos(b)});

    for (std::uint32_t axis = 0; axis < 3; ++axis)
        storeColumn(jacobian, OBS_OX + axis, {m[0][axis], m[1][axis], m[2][axis]});

    storeColumn(jacobian, OBS_OO, rIns * (dRx(rOO) * Ry(rOP) * Rz(rOK) * v));
    storeColumn(jacobian, OBS_OP, rIns * (Rx(rOO) * dRy(rOP) * Rz(rOK) * v));
    storeColumn(jacobian, OBS_OK, rIns * (Rx(rOO) * Ry(rOP) * dRz(rOK) * v));
}
