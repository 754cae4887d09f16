// SPDX-License-Identifier: MIT
// The sensor's position and attitude at any time within a trajectory: positions linear between
// the two epochs around it, angles along the shorter way round the circle (a heading passes
// from 359.9 to 0.1 degrees through north). Outside the trajectory or inside a gap wider than
// the tolerance, nothing is made up: the caller is told which.
#pragma once

#include "Trajectory.h"

namespace survey {

struct Pose {
    enum class Status { Inside, Before, After, InGap } status = Status::Inside;
    double x = 0, y = 0, z = 0, roll = 0, pitch = 0, heading = 0;
};

class TrajectoryInterpolator {
public:
    // `gapTolerance` in seconds: two epochs further apart than this bound a gap.
    TrajectoryInterpolator(const Trajectory& trajectory, double gapTolerance);
    Pose at(double time) const;

private:
    const Trajectory& m_trajectory;
    double m_gap;
};

// a + f (b - a) for angles: along the shorter arc, the result in (-pi, pi].
double interpolateAngle(double a, double b, double f);

} // namespace survey
