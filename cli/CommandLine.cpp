// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include "Text.h"

#include <CLI/CLI.hpp> // command-line parsing

#include <array>
#include <charconv>
#include <cmath>

using analysis::quotedText;

// A whole number from `least` to 2^64 - 1, for --jobs and --seed.
std::uint64_t wholeNumber(const std::string& option, const std::string& text, std::uint64_t least,
                          const std::string& expected) {
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < least)
        throw CLI::ValidationError(option, "expected " + expected + ", not " + quotedText(text));
    return n;
}

double positiveNumber(const std::string& option, const std::string& text, const std::string& unit) {
    double s = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), s);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(s > 0) || !std::isfinite(s))
        throw CLI::ValidationError(option, "expected " + unit + " above 0, not " + quotedText(text));
    return s;
}

std::pair<double, std::string> verticalTarget(const std::string& option, const std::string& text,
                                              const std::string& form) {
    // The USGS Lidar Base Specification's non-vegetated vertical accuracy (RMSEz) per quality level.
    static const std::array<std::pair<const char*, double>, 4> levels = {
        {{"QL0", 0.05}, {"QL1", 0.10}, {"QL2", 0.10}, {"QL3", 0.20}}};
    const double scale = form == "tvu95" ? 1.96 : 1.0;
    for (const auto& [name, rmse] : levels)
        if (text == name)
            return {rmse * scale, "USGS " + text};
    if (text.rfind(form + "=", 0) == 0)
        return {positiveNumber(option, text.substr(form.size() + 1), "metres"), text};
    throw CLI::ValidationError(option, "expected QL0, QL1, QL2, QL3 or " + form + "=METRES, not " + quotedText(text));
}

void warn(const Console& console, const std::string& what) { console.error("quorvel-cli: warning: " + what + "\n"); }
