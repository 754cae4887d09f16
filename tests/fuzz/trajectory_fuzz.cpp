// SPDX-License-Identifier: MIT
// Fuzzes the trajectory readers (SBET and ASCII) and what uses them: whatever the bytes, a
// SurveyError or a trajectory whose times increase, summarised and interpolated anywhere.
#include "FileError.h"
#include "Interpolation.h"
#include "SurveyError.h"
#include "Trajectory.h"

#include <cmath>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int form = 0; form < 3; ++form) {
        try {
            const survey::Trajectory t =
                form == 0 ? survey::parseSbet(bytes, "fuzz")
                          : survey::parseAsciiTrajectory(
                                bytes, "fuzz", form == 1 ? survey::AngleUnit::Degrees : survey::AngleUnit::Radians);
            for (std::size_t i = 1; i < t.epochs.size(); ++i)
                if (!(t.epochs[i].time > t.epochs[i - 1].time))
                    __builtin_trap();
            const survey::TrajectorySummary s = survey::summarise(t);
            const survey::TrajectoryInterpolator at(t, s.gapTolerance);
            for (double f : {-0.5, 0.0, 0.25, 0.5, 1.0, 1.5}) {
                const survey::Pose p = at.at(s.first + f * (s.last - s.first));
                if (p.status == survey::Pose::Status::Inside && std::isfinite(p.heading) && std::fabs(p.heading) > 3.2)
                    __builtin_trap(); // interpolated headings stay within (-pi, pi]
            }
        } catch (const survey::SurveyError&) {
        } catch (const io::FileError&) {
        }
    }
    return 0;
}
