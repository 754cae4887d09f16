// SPDX-License-Identifier: MIT
#include "Text.h"

#include <charconv>
#include <cmath>

namespace analysis {

namespace {

constexpr std::size_t kShown = 60;

// The length of the UTF-8 sequence starting at s[i], or 0 if none starts there.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || i + length > s.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2)
            return 0;
    return length;
}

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

std::string quotedText(std::string_view text) { return "'" + shortened(text) + "'"; }

std::string shortened(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    std::size_t shown = 0, i = 0;
    while (i < text.size() && shown < kShown) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = sequenceLength(text, i);
        if (length == 0 || c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xF];
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
        ++shown;
    }
    if (i < text.size())
        out += "…";
    return out;
}

std::string fileName(std::string_view path) {
    if (path.empty() || path.size() > 200)
        return quotedText(path);
    for (char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("._/+-,:@=~%").find(c) != std::string_view::npos;
        if (!plain)
            return quotedText(path);
    }
    return std::string(path);
}

} // namespace analysis
