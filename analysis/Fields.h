// SPDX-License-Identifier: MIT
// The thirty input fields (fifteen observations and their standard deviations) by name, and
// the error that bad input raises.
#pragma once

#include "InputModel.h"
#include "ObservationSet.h"
#include "Quantity.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace analysis {

// Bad input or output: the message names where (option, or file, line and column, or JSON
// path) and what.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "Xo" and "sigma-Xo": the option names without dashes, and the CSV column names.
std::string valueName(std::size_t index);
std::string sigmaName(std::size_t index);

// One of the thirty fields: an observation's value or its standard deviation.
struct Field {
    std::size_t index;
    bool sigma;
};
std::optional<Field> fieldNamed(std::string_view name);

// "Xo,Yo=0.3": two observations and their correlation coefficient. Throws InputError whose
// message starts with `where`. The coefficient's range is InputModel's to check.
Correlation parseCorrelation(std::string_view text, const std::string& where);

// Reads `text` into the field; where() names the place, and is called only for an error,
// since batch rows are many. A standard deviation must not be negative.
template <typename Where> void storeField(ObservationSet& set, Field field, std::string_view text, Where where);
void storeField(ObservationSet& set, Field field, std::string_view text, const std::string& where);

// What storeField does without the message: false when the text is refused.
inline bool readField(ObservationSet& set, Field field, std::string_view text) {
    float value = 0;
    if (!readQuantity(text, kindOf(field.index), value) || (field.sigma && value < 0))
        return false;
    (field.sigma ? set.sigmas : set.values)[field.index] = value;
    return true;
}
// Why readField refused the text.
std::string fieldProblem(Field field, std::string_view text);
[[noreturn]] void throwFieldError(const std::string& where, const std::string& what);

template <typename Where> void storeField(ObservationSet& set, Field field, std::string_view text, Where where) {
    if (!readField(set, field, text))
        throwFieldError(where(), fieldProblem(field, text));
}

} // namespace analysis
