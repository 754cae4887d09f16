// SPDX-License-Identifier: MIT
// quorvel-cli swaths: the separation of overlapping flight lines, and with a survey's output,
// that separation against the uncertainty the error model predicts for it.
#pragma once

#include "Console.h"
#include "Swaths.h"

#include <CLI/CLI.hpp> // command-line parsing

#include <string>

struct SwathsArguments {
    survey::SwathOptions options;
    std::string cell, roughness, format = "text";
};
CLI::App* describeSwaths(CLI::App& parent, SwathsArguments& a);
int runSwathsCommand(SwathsArguments& a, const Console& console);
