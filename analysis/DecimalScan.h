// SPDX-License-Identifier: MIT
// The decimal numbers of the input fields: a scan that converts the common short ones
// exactly on the spot. Inline, since a batch reads thirty per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace analysis {

inline bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten that a double holds exactly.
inline constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

struct DecimalScan {
    std::size_t length = 0; // of the number at the start of the text; 0 if there is none
    double value = 0;
    bool exact = false; // value holds it; else a full conversion must read it
};

// The decimal number at the start of s: sign, digits with an optional point, an optional
// exponent. No hexadecimal, no words for infinity or not-a-number. Most numbers in
// practice have a few digits and a small exponent: their value is an integer times or over
// a power of ten, both exact in a double, so one correctly rounded operation gives exactly
// what a full conversion gives (Clinger's fast path).
[[gnu::always_inline]] inline DecimalScan scanDecimal(std::string_view s) {
    DecimalScan out;
    const char* p = s.data();
    const char* const end = p + s.size();
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    std::uint64_t mantissa = 0; // exact while there are at most 19 digits
    // Counts as wide as a text can be long: a number of 2^31 digits is still a number.
    std::size_t digits = 0;
    std::ptrdiff_t scale = 0;
    for (; p < end && isDecimalDigit(*p); ++p, ++digits)
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    if (p < end && *p == '.')
        for (++p; p < end && isDecimalDigit(*p); ++p, ++digits, --scale)
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    if (digits == 0)
        return out;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        const bool minus = e < end && *e == '-';
        if (e < end && (*e == '+' || *e == '-'))
            ++e;
        const char* const start = e;
        std::ptrdiff_t exponent = 0; // saturates: beyond it every number is 0 or out of range
        for (; e < end && isDecimalDigit(*e); ++e)
            exponent = exponent < 100000 ? exponent * 10 + (*e - '0') : exponent;
        if (e > start) { // else the 'e' begins a unit
            p = e;
            scale += minus ? -exponent : exponent;
        }
    }
    out.length = static_cast<std::size_t>(p - s.data());
    if (digits <= 19 && mantissa <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
        const double m = static_cast<double>(mantissa);
        const double value = scale < 0 ? m / kPowersOfTen[-scale] : m * kPowersOfTen[scale];
        out.value = negative ? -value : value;
        out.exact = true;
    }
    return out;
}

} // namespace analysis
