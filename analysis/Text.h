// SPDX-License-Identifier: MIT
// Numbers as the shortest text that reads back to them, and outside text put into messages.
#pragma once

#include "SafeText.h"

#include <string>
#include <string_view>

namespace analysis {

// Outside text in messages, as the file messages put it.
using io::quotedText;
using io::shortened;

// The shortest text that reads back to the same double or float; a NaN is "nan" whatever its
// sign bit, which is the processor's business.
std::string shortestText(double value);
std::string shortestText(float value);
// The same, appended: for output written number by number.
void appendShortestText(std::string& out, double value);
void appendShortestText(std::string& out, float value);

} // namespace analysis
