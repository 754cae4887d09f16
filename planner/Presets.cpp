// SPDX-License-Identifier: MIT
#include "Presets.h"

const std::vector<TargetPreset>& TargetPresets() {
    // USGS Lidar Base Specification (Techniques and Methods 11-B4), absolute non-vegetated
    // vertical accuracy by quality level; summarised on
    // https://www.usgs.gov/3d-elevation-program/topographic-data-quality-levels-qls.
    // USGS sets no horizontal figure for these levels.
    static const QString usgs =
        QStringLiteral("USGS 3DEP Lidar Base Specification, absolute vertical accuracy (RMSEz) of the quality level");
    static const std::vector<TargetPreset> presets = {
        {QStringLiteral("Custom"), std::nullopt, std::nullopt, QString()},
        {QStringLiteral("USGS 3DEP QL0"), std::nullopt, 0.05, usgs},
        {QStringLiteral("USGS 3DEP QL1"), std::nullopt, 0.10, usgs},
        {QStringLiteral("USGS 3DEP QL2"), std::nullopt, 0.10, usgs},
        {QStringLiteral("USGS 3DEP QL3"), std::nullopt, 0.20, usgs},
    };
    return presets;
}

const std::vector<ExampleProfile>& ExampleProfiles() {
    static const std::vector<ExampleProfile> examples = {
        {QStringLiteral("Survey aircraft, navigation-grade INS"), QStringLiteral(":/profiles/survey-aircraft.json")},
        {QStringLiteral("Helicopter corridor, tactical-grade INS"),
         QStringLiteral(":/profiles/corridor-helicopter.json")},
        {QStringLiteral("UAV lidar, MEMS INS"), QStringLiteral(":/profiles/uav-mems.json")},
    };
    return examples;
}
