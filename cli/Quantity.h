// Numbers as datasheets write them: a decimal number with an optional unit suffix.
#pragma once

#include <string>
#include <string_view>
#include <variant>

enum class QuantityKind { Length, Angle };

// The quantity kind of each observation and its sigma: angles for the eight angular ones.
QuantityKind KindOf(std::size_t observationIndex);

struct QuantityError {
    std::string message; // what is wrong with the text, without naming where it came from
};

// Parses "12.5", "-0.8 deg", "20arcsec", "2 cm" into the dialog's units (degrees, metres),
// rounded once to single precision. No unit means degrees or metres.
std::variant<float, QuantityError> ParseQuantity(std::string_view text, QuantityKind kind);
