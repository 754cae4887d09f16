// SPDX-License-Identifier: MIT
#include "Presets.h"

#include <cmath>

const std::vector<TargetPreset>& TargetPresets() {
    // USGS Lidar Base Specification (Techniques and Methods 11-B4): absolute non-vegetated
    // vertical accuracy and aggregate nominal pulse density by quality level, as its Table 1
    // is summarised on https://www.usgs.gov/3d-elevation-program/topographic-data-quality-levels-qls
    // (QL0 and QL1 share the density, 8 pulses/m^2; QL2 2; QL3 0.5). USGS sets no horizontal
    // figure for these levels.
    static const QString usgs = QStringLiteral("USGS 3DEP Lidar Base Specification: the quality level's absolute "
                                               "vertical accuracy (RMSEz) and aggregate nominal pulse density");
    static const std::vector<TargetPreset> presets = {
        {QStringLiteral("Custom"), std::nullopt, std::nullopt, std::nullopt, QString()},
        {QStringLiteral("USGS 3DEP QL0"), std::nullopt, 0.05, 8.0, usgs},
        {QStringLiteral("USGS 3DEP QL1"), std::nullopt, 0.10, 8.0, usgs},
        {QStringLiteral("USGS 3DEP QL2"), std::nullopt, 0.10, 2.0, usgs},
        {QStringLiteral("USGS 3DEP QL3"), std::nullopt, 0.20, 0.5, usgs},
    };
    return presets;
}

bool TargetPreset::holds(std::optional<double> h, std::optional<double> v, std::optional<double> d) const {
    const auto same = [](std::optional<double> a, std::optional<double> b) {
        // The figures as typed and read back ("10 cm"), not only as stored.
        return a.has_value() == b.has_value() && (!a || std::fabs(*a - *b) <= 1e-9 * std::fabs(*b));
    };
    return same(h, rmseH) && same(v, rmseV) && same(d, density);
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
