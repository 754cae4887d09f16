#include "Quantity.h"

#include "ObservationSet.h"

#include <cctype>
#include <charconv>
#include <span>
#include <cmath>

namespace {

struct Unit {
    std::string_view suffix;
    double factor; // to degrees or metres
};

constexpr double kPi = 3.141592653589793;
constexpr Unit kAngleUnits[] = {{"deg", 1.0}, {"rad", 180.0 / kPi}, {"mrad", 0.18 / kPi}, {"arcsec", 1.0 / 3600.0}};
constexpr Unit kLengthUnits[] = {{"m", 1.0}, {"cm", 0.01}, {"mm", 0.001}};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
}

// The numeric prefix: digits, point, signs and exponent letters, ending where a unit starts.
std::size_t numberEnd(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isNumberChar(s[i])) {
        // An 'e' starts a unit, not an exponent, unless a digit or sign follows it.
        if ((s[i] == 'e' || s[i] == 'E') &&
            (i + 1 >= s.size() || !(std::isdigit(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '+' || s[i + 1] == '-')))
            break;
        ++i;
    }
    return i;
}

std::string unitList(QuantityKind kind) {
    return kind == QuantityKind::Angle ? "deg, rad, mrad, arcsec" : "m, cm, mm";
}

} // namespace

QuantityKind KindOf(std::size_t observationIndex) {
    return IsAngular(observationIndex) ? QuantityKind::Angle : QuantityKind::Length;
}

std::variant<float, QuantityError> ParseQuantity(std::string_view text, QuantityKind kind) {
    const std::string_view s = trim(text);
    std::string_view number = s.substr(0, numberEnd(s));
    const std::string_view suffix = trim(s.substr(number.size()));
    if (!number.empty() && number.front() == '+')
        number.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || ec == std::errc::invalid_argument || end != number.data() + number.size())
        return QuantityError{"'" + std::string(text) + "' is not a number"};
    double factor = 1.0;
    if (!suffix.empty()) {
        bool known = false;
        for (const Unit& unit : kind == QuantityKind::Angle ? std::span<const Unit>(kAngleUnits) : std::span<const Unit>(kLengthUnits))
            if (unit.suffix == suffix) {
                factor = unit.factor;
                known = true;
            }
        if (!known)
            return QuantityError{"'" + std::string(text) + "' has an unknown unit '" + std::string(suffix) + "' (use " +
                                 unitList(kind) + ")"};
    }
    const double scaled = ec == std::errc::result_out_of_range ? HUGE_VAL : value * factor;
    if (!(std::fabs(scaled) <= 3.4028234663852886e38))
        return QuantityError{"'" + std::string(text) + "' is out of range"};
    return static_cast<float>(scaled);
}
