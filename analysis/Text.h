// SPDX-License-Identifier: MIT
// Putting outside text into a message safely.
#pragma once

#include <string>
#include <string_view>

namespace analysis {

// The text in single quotes for a message: at most about 60 characters (then "…"), with
// control characters and bytes that are not UTF-8 written as \xNN, so that a message is
// short and can do nothing to a terminal.
std::string quotedText(std::string_view text);

// The same without the quotes: for a JSON path.
std::string shortened(std::string_view text);

// The shortest text that reads back to the same double or float; a NaN is "nan" whatever its
// sign bit, which is the processor's business.
std::string shortestText(double value);
std::string shortestText(float value);
// The same, appended: for output written number by number.
void appendShortestText(std::string& out, double value);
void appendShortestText(std::string& out, float value);

// A file name for a message: as it is when it holds only plain characters, else quoted.
std::string fileName(std::string_view path);

} // namespace analysis
