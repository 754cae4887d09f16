// SPDX-License-Identifier: MIT
// Accuracy targets a contract may name, and the example profiles that come with the planner.
#pragma once

#include <QString>

#include <optional>
#include <vector>

struct TargetPreset {
    QString name;                       // as saved in a profile's "preset"
    std::optional<double> rmseH, rmseV; // m
    std::optional<double> density;      // aggregate nominal pulse density, pulses per m^2
    QString source;

    // Whether these targets are the preset's own: a name alone (a profile's "preset") is not
    // trusted to stand for figures it does not hold.
    bool holds(std::optional<double> h, std::optional<double> v, std::optional<double> d) const;
};

// "Custom" first, then the USGS 3DEP lidar quality levels by their absolute vertical accuracy.
const std::vector<TargetPreset>& TargetPresets();

struct ExampleProfile {
    QString title;
    QString resource; // a Qt resource path to the profile's JSON
};
const std::vector<ExampleProfile>& ExampleProfiles();
