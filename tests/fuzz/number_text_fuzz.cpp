// SPDX-License-Identifier: MIT
// Fuzzes the number-field reader against a deliberately plain second reading of the same
// rules: one regular expression for the form, strtod for the value.
#include "NumberText.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>

namespace {

std::optional<float> referenceParse(std::string text) {
    text = text.substr(0, 31);
    static const std::regex form(R"(^[ \t]*([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eEdD][+-]?[0-9]+)?)[ \t]*$)");
    std::smatch match;
    if (!std::regex_match(text, match, form))
        return std::nullopt;
    std::string number = match[1];
    for (char& c : number)
        if (c == 'd' || c == 'D')
            c = 'e';
    const double value = std::strtod(number.c_str(), nullptr); // this process runs in the C locale
    if (value == 0.0 && number[0] != '0')
        return std::nullopt;
    return static_cast<float>(value); // IEEE conversion: overflow gives an infinity
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<float> got = ParseFloatText(text);
    const std::optional<float> want = referenceParse(text);
    if (got.has_value() != want.has_value() ||
        (got && std::bit_cast<std::uint32_t>(*got) != std::bit_cast<std::uint32_t>(*want)))
        std::abort();
    if (got) {
        // Whatever was read is written as text that reads back to the same number.
        const std::optional<float> again = ParseFloatText(FormatFloatText(*got));
        if (!again || FormatFloatText(*again) != FormatFloatText(*got))
            std::abort();
    }
    return 0;
}
