// SPDX-License-Identifier: MIT
// quorvel-cli's subcommands for real survey data: info (what to check first of a point cloud
// or a trajectory) and survey (every point's uncertainty).
#pragma once

#include "Console.h"
#include "SurveyOptions.h"

#include <CLI/CLI.hpp> // command-line parsing

#include <string>

struct InfoArguments {
    std::string file, angles = "deg", gap;
};
CLI::App* describeInfo(CLI::App& parent, InfoArguments& a);
int runInfo(const InfoArguments& a, const Console& console);

struct SurveyArguments {
    survey::SurveyOptions options;
    std::string format = "las", angles = "deg", week, jobs, gap, heading = "true", normalRadius;
    std::string raster, cell, target, png;
    bool noFootprint = false;
};
CLI::App* describeSurvey(CLI::App& parent, SurveyArguments& a);
int runSurvey(SurveyArguments& a, const Console& console);
