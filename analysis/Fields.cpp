// SPDX-License-Identifier: MIT
#include "Fields.h"

#include "Quantity.h"
#include "Text.h"

namespace analysis {

std::string valueName(std::size_t index) { return std::string(kObservationSymbols[index]); }
std::string sigmaName(std::size_t index) { return "sigma-" + valueName(index); }

std::optional<Field> fieldNamed(std::string_view name) {
    const bool sigma = name.substr(0, 6) == "sigma-";
    if (sigma)
        name.remove_prefix(6);
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i)
        if (name == kObservationSymbols[i])
            return Field{i, sigma};
    return std::nullopt;
}

std::string fieldProblem(Field field, std::string_view text) {
    std::string problem = quantityProblem(text, kindOf(field.index));
    return problem.empty() ? quotedText(text) + " is negative; a standard deviation must not be" : problem;
}

void throwFieldError(const std::string& where, const std::string& what) { throw InputError(where + ": " + what); }

void storeField(ObservationSet& set, Field field, std::string_view text, const std::string& where) {
    storeField(set, field, text, [&where] { return where; });
}

Correlation parseCorrelation(std::string_view text, const std::string& where) {
    const std::size_t equals = text.find('='), comma = text.find(',');
    double r = 0;
    if (equals == std::string_view::npos || comma == std::string_view::npos || comma > equals)
        throw InputError(where + ": " + quotedText(text) + " is not of the form A,B=r (such as Xo,Yo=0.3)");
    const auto trimmed = [](std::string_view s) {
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
        return s;
    };
    const auto first = fieldNamed(trimmed(text.substr(0, comma))),
               second = fieldNamed(trimmed(text.substr(comma + 1, equals - comma - 1)));
    if (!first || first->sigma || !second || second->sigma)
        throw InputError(where + ": " + quotedText(text) +
                         " names an unknown observation (use Xo, Yo, Zo, Oo, Po, Ko, A, B, D, OX, OY, OZ, OO, OP, OK)");
    if (!readPlainNumber(text.substr(equals + 1), r))
        throw InputError(where + ": " + quotedText(text.substr(equals + 1)) + " is not a number");
    return {first->index, second->index, r};
}

} // namespace analysis
