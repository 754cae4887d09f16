// SPDX-License-Identifier: MIT
// One point of a survey: from the sensor's pose and the point's coordinates to the beam that
// made it and the covariance of the point, in the points' CRS.
//
// The geometry is solved in the local level frame (NED) at the sensor, on the ellipsoid of the
// points' CRS: both the sensor (latitude, longitude, ellipsoidal height) and the point (its
// grid coordinates taken back to latitude and longitude by PROJ; its Z taken as ellipsoidal
// height) go to Earth-centred coordinates, and their difference to NED. So the earth's
// curvature and the projection's scale and convergence never enter the beam. The covariance,
// found in NED at the sensor, is turned to the local east-north-up frame at the point and then
// to the grid's axes by the projection's own derivatives there (its convergence and scale).
#pragma once

#include "Crs.h"
#include "PointGeometry.h"

namespace survey {

// The conventions of the model, in words, for every summary.
inline constexpr const char* kConvention =
    "attitude roll, pitch, heading in NED, R = Rz(heading) Ry(pitch) Rx(roll), heading from true north; body "
    "forward-right-down; lever arm and boresight in the body frame, boresight R_b = Rz(yaw) Ry(pitch) Rx(roll); "
    "linear scanner, scan angle about the forward axis, positive to starboard; geometry solved in the local level "
    "frame at the sensor on the points' CRS ellipsoid; covariance given in the points' CRS axes (east, north, up)";

// The sensor at one moment: geodetic position (degrees, metres) and attitude (radians; the
// heading from true north).
struct SensorPose {
    double longitude = 0, latitude = 0, height = 0;
    double roll = 0, pitch = 0, heading = 0;
};

struct PointSolution {
    bool solved = false;                               // false where PROJ cannot place the point
    Observations observations{};                       // with the recovered range and angles; S at the origin
    double residual = 0;                               // |model(recovered) - measured offset|, m
    std::array<std::array<double, 3>, 3> covariance{}; // grid east, north, up; m^2
};

class PointSolver {
public:
    // `grid` from the points' CRS's geodetic base to the CRS (CoordinateTransform::fromGeodeticOf).
    explicit PointSolver(const CoordinateTransform& grid);

    // `lever` (m, forward right down) and `boresight` (rad, roll pitch yaw) from the sensor
    // file; `sigmas` the fifteen one-sigma figures in the observations' order and units, the
    // position's as north, east, down.
    PointSolution solve(const SensorPose& sensor, const Vector3& point, const Vector3& lever, const Vector3& boresight,
                        const Observations& sigmas) const;

    Vector3 ecef(double longitudeDeg, double latitudeDeg, double height) const;

private:
    const CoordinateTransform& m_grid;
    double m_a, m_e2;
};

} // namespace survey
