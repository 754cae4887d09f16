// SPDX-License-Identifier: MIT
#include "GroundPoint.h"

#include "Rotation.h"

#include <array>
#include <cmath>

namespace {

// Every intermediate is double; each entry is rounded to single once, when stored.
using Vec3 = rotation::Vector3;
using Mat3 = rotation::Matrix3;
using rotation::Angle;
using rotation::operator*;
using rotation::Rx, rotation::Ry, rotation::Rz, rotation::dRx, rotation::dRy, rotation::dRz;

// Writes every entry, unrounded, through store(row, col, value), column by column, rows 0 to 2.
template <typename Store> void fillJacobian(const std::array<double, OBSERVATION_COUNT>& values, Store store) {
    const auto storeColumn = [&store](std::uint32_t col, const Vec3& column) {
        for (std::uint32_t row = 0; row < 3; ++row)
            store(row, col, column[row]);
    };
    auto value = [&values](ObservationIndex i) { return values[i]; };
    const Angle oo(value(OBS_Oo)), po(value(OBS_Po)), ko(value(OBS_Ko));
    const Angle a(value(OBS_A)), b(value(OBS_B));
    const Angle rOO(value(OBS_OO)), rOP(value(OBS_OP)), rOK(value(OBS_OK));
    const double d = value(OBS_D);

    const Mat3 rIns = Rx(oo) * Ry(po) * Rz(ko);
    const Mat3 rRot = Rx(rOO) * Ry(rOP) * Rz(rOK);
    const Mat3 m = rIns * rRot;
    const Vec3 beam = {-d * b.s, d * a.s * b.c, -d * a.c * b.c};
    const Vec3 v = {value(OBS_OX) + beam[0], value(OBS_OY) + beam[1], value(OBS_OZ) + beam[2]};
    const Vec3 rotV = rRot * v;

    for (std::uint32_t col = OBS_Xo; col <= OBS_Zo; ++col)
        for (std::uint32_t row = 0; row < 3; ++row)
            store(row, col, row == col ? 1.0 : 0.0);

    const Vec3 dOo = dRx(oo) * Ry(po) * Rz(ko) * rotV;
    store(0, OBS_Oo, 0.0); // rotation about x never moves the point along x
    store(1, OBS_Oo, dOo[1]);
    store(2, OBS_Oo, dOo[2]);
    storeColumn(OBS_Po, Rx(oo) * dRy(po) * Rz(ko) * rotV);
    storeColumn(OBS_Ko, Rx(oo) * Ry(po) * dRz(ko) * rotV);

    storeColumn(OBS_A, m * Vec3{0, d * a.c * b.c, d * a.s * b.c});
    storeColumn(OBS_B, m * Vec3{-d * b.c, -d * a.s * b.s, d * a.c * b.s});
    storeColumn(OBS_D, m * Vec3{-b.s, a.s * b.c, -a.c * b.c});

    for (std::uint32_t axis = 0; axis < 3; ++axis)
        storeColumn(OBS_OX + axis, {m[0][axis], m[1][axis], m[2][axis]});

    storeColumn(OBS_OO, rIns * (dRx(rOO) * Ry(rOP) * Rz(rOK) * v));
    storeColumn(OBS_OP, rIns * (Rx(rOO) * dRy(rOP) * Rz(rOK) * v));
    storeColumn(OBS_OK, rIns * (Rx(rOO) * Ry(rOP) * dRz(rOK) * v));
}

// The set's single-precision values, widened exactly.
std::array<double, OBSERVATION_COUNT> widened(const ObservationSet& set) {
    std::array<double, OBSERVATION_COUNT> values{};
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i)
        values[i] = set.values[i];
    return values;
}

} // namespace

// Each entry is rounded to single precision once, as it is stored.
void FillJacobian(const ObservationSet& set, Matrix& jacobian) {
    fillJacobian(widened(set), [&jacobian](std::uint32_t row, std::uint32_t col, double value) {
        jacobian(row, col) = static_cast<float>(value);
    });
}

void FillJacobian(const ObservationSet& set, JacobianArray& jacobian) {
    fillJacobian(widened(set), [&jacobian](std::uint32_t row, std::uint32_t col, double value) {
        jacobian[row][col] = static_cast<float>(value);
    });
}

JacobianArrayD GroundPointJacobian(const std::array<double, OBSERVATION_COUNT>& values) {
    JacobianArrayD jacobian{};
    fillJacobian(values,
                 [&jacobian](std::uint32_t row, std::uint32_t col, double value) { jacobian[row][col] = value; });
    return jacobian;
}
