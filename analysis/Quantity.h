// SPDX-License-Identifier: MIT
// The one number reader of quorvel-cli, for options, JSON and CSV alike: a decimal number
// with an optional unit, as datasheets write them.
#pragma once

#include "DecimalScan.h"
#include "ObservationSet.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace analysis {

enum class QuantityKind { Length, Angle };

// The quantity kind of each observation and its sigma: angles for the eight angular ones.
inline QuantityKind kindOf(std::size_t observationIndex) {
    return IsAngular(observationIndex) ? QuantityKind::Angle : QuantityKind::Length;
}

// Reads "12.5", "-0.8 deg", "20arcsec", "2 cm" into the dialog's units (degrees, metres),
// rounded to single precision as the dialog rounds a typed number. No unit means degrees or
// metres. Range: a number beyond the single-precision range (about 3.4e38) after its unit is
// refused; one too small for it (below about 1.4e-45) becomes 0, as the dialog reads it.
// False for text that is not such a quantity; quantityProblem then says why.
inline bool readQuantity(std::string_view text, QuantityKind kind, float& value);
std::string quantityProblem(std::string_view text, QuantityKind kind);

// A plain decimal number without a unit, by the same rules, in double (a correlation).
bool readPlainNumber(std::string_view text, double& value);

// The same quantity unrounded, in double, within the same range (a sweep's start and step).
bool readQuantityInDouble(std::string_view text, QuantityKind kind, double& value);

// readQuantity for texts with blanks, a unit or many digits.
bool readQuantitySlowly(std::string_view text, QuantityKind kind, float& value);

inline bool readQuantity(std::string_view text, QuantityKind kind, float& value) {
    // Most fields are a plain short number, which needs no more than the scan.
    const DecimalScan number = scanDecimal(text);
    if (number.exact && number.length == text.size() && number.value < 0x1.ffffffp+127 &&
        number.value > -0x1.ffffffp+127) {
        value = static_cast<float>(number.value);
        return true;
    }
    return readQuantitySlowly(text, kind, value);
}

} // namespace analysis
