// SPDX-License-Identifier: MIT
#include "Mission.h"

#include <stdexcept>

namespace analysis {

MissionTime missionTime(const std::vector<double>& lineLengths, double groundSpeed, const MissionSettings& settings,
                        double ferryDistance) {
    if (!(groundSpeed > 0))
        throw std::invalid_argument("a mission needs a ground speed above 0");
    MissionTime t;
    t.lines = lineLengths.size();
    t.turns = t.lines > 1 ? t.lines - 1 : 0;
    for (double length : lineLengths)
        t.lineLength += length;
    t.onLines = t.lineLength / groundSpeed;
    t.turning = static_cast<double>(t.turns) * settings.turnTime;
    t.ferryDistance = ferryDistance;
    t.ferrying = ferryDistance / settings.ferrySpeed.value_or(groundSpeed);
    t.total = t.onLines + t.turning + t.ferrying;
    if (settings.costPerHour)
        t.cost = t.total / 3600 * *settings.costPerHour;
    return t;
}

} // namespace analysis
