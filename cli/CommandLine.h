// SPDX-License-Identifier: MIT
// What every quorvel-cli command reads from its command line the same way, and says the same way.
#pragma once

#include "Console.h"

#include <cstdint>
#include <string>

// The exit status of a run whose output was written but holds results that are not finite, or
// points that could not be computed.
inline constexpr int kNotFinite = 3;

// An option given an empty value ("--D ''") is refused, as an empty CSV or JSON field is, not
// taken as not given.
inline std::string notEmpty(const std::string& value) { return value.empty() ? "an empty value" : std::string(); }

// A whole number from `least` to 2^64 - 1, for --jobs and --seed.
std::uint64_t wholeNumber(const std::string& option, const std::string& text, std::uint64_t least,
                          const std::string& expected);

// A finite number above 0 (seconds, metres: `unit` says which in the message); CLI::ValidationError
// naming `option` otherwise.
double positiveNumber(const std::string& option, const std::string& text, const std::string& unit);

// "quorvel-cli: warning: ..." on the console's standard error.
void warn(const Console& console, const std::string& what);
