// SPDX-License-Identifier: MIT
#include "Text.h"

#include <charconv>
#include <cmath>

namespace analysis {

namespace {

template <typename Number> void appendShortest(std::string& out, Number value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    char buffer[64];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

} // namespace

void appendShortestText(std::string& out, double value) { appendShortest(out, value); }
void appendShortestText(std::string& out, float value) { appendShortest(out, value); }

std::string shortestText(double value) {
    std::string text;
    appendShortest(text, value);
    return text;
}

std::string shortestText(float value) {
    std::string text;
    appendShortest(text, value);
    return text;
}

} // namespace analysis
