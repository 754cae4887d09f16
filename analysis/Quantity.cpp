// SPDX-License-Identifier: MIT
#include "Quantity.h"

#include "DecimalScan.h"
#include "ObservationSet.h"
#include "Text.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <span>

namespace analysis {

namespace {

struct Unit {
    std::string_view suffix;
    double factor; // to degrees or metres
};

constexpr Unit kAngleUnits[] = {{"deg", 1.0}, {"rad", 180.0 / kPi}, {"mrad", 0.18 / kPi}, {"arcsec", 1.0 / 3600.0}};
constexpr Unit kLengthUnits[] = {{"m", 1.0}, {"cm", 0.01}, {"mm", 0.001}};

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The value of a valid decimal number beyond the fast path; beyond the range of a double it
// is an infinity or a zero, as strtod rounds it (in the C locale, whatever the process's).
double decimalValue(std::string_view number) {
    if (number.front() == '+')
        number.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc::result_out_of_range)
        return value;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(std::string(number).c_str(), nullptr, cLocale);
}

std::string unitList(QuantityKind kind) { return kind == QuantityKind::Angle ? "deg, rad, mrad, arcsec" : "m, cm, mm"; }

} // namespace

namespace {

enum class Verdict { Read, NotANumber, UnknownUnit, OutOfRange };

Verdict scanQuantity(std::string_view text, QuantityKind kind, double& value, double& factor) {
    const std::string_view s = trim(text);
    const DecimalScan number = scanDecimal(s);
    if (number.length == 0)
        return Verdict::NotANumber;
    factor = 1.0;
    if (number.length < s.size()) {
        const std::string_view suffix = trim(s.substr(number.length));
        const auto units =
            kind == QuantityKind::Angle ? std::span<const Unit>(kAngleUnits) : std::span<const Unit>(kLengthUnits);
        const auto unit = std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.suffix == suffix; });
        if (unit == units.end()) {
            const bool numberLike = isDecimalDigit(suffix.front()) || suffix.front() == '.' || suffix.front() == '+' ||
                                    suffix.front() == '-';
            return numberLike ? Verdict::NotANumber : Verdict::UnknownUnit;
        }
        factor = unit->factor;
    }
    const double decimal = number.exact ? number.value : decimalValue(s.substr(0, number.length));
    const double scaled = factor == 1.0 ? decimal : decimal * factor;
    // Up to the largest float plus half a unit in its last place rounds to the largest float.
    if (!(std::fabs(scaled) < 0x1.ffffffp+127))
        return Verdict::OutOfRange;
    value = scaled;
    return Verdict::Read;
}

} // namespace

bool readPlainNumber(std::string_view text, double& value) {
    const std::string_view s = trim(text);
    const DecimalScan number = scanDecimal(s);
    if (number.length == 0 || number.length != s.size())
        return false;
    value = number.exact ? number.value : decimalValue(s);
    return std::isfinite(value);
}

bool readQuantitySlowly(std::string_view text, QuantityKind kind, float& value) {
    double factor = 1.0, scaled = 0;
    if (scanQuantity(text, kind, scaled, factor) != Verdict::Read)
        return false;
    value = static_cast<float>(scaled);
    return true;
}

bool readQuantityInDouble(std::string_view text, QuantityKind kind, double& value) {
    double factor = 1.0;
    return scanQuantity(text, kind, value, factor) == Verdict::Read;
}

std::string quantityProblem(std::string_view text, QuantityKind kind) {
    double value = 0, factor = 1.0;
    switch (scanQuantity(text, kind, value, factor)) {
    case Verdict::Read:
        return {};
    case Verdict::NotANumber:
        return quotedText(text) + " is not a number";
    case Verdict::UnknownUnit:
        return quotedText(text) + " has an unknown unit " +
               quotedText(trim(trim(text).substr(scanDecimal(trim(text)).length))) + " (use " + unitList(kind) + ")";
    case Verdict::OutOfRange:
        return quotedText(text) + " is out of range (beyond 3.4e38" + (factor == 1.0 ? "" : " after its unit") + ")";
    }
    return {};
}

} // namespace analysis
