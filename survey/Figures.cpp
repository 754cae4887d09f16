// SPDX-License-Identifier: MIT
#include "Figures.h"

#include <cmath>
#include <limits>

namespace survey {

bool representable(const FigureRow& figures) {
    for (std::size_t f = 0; f < kFigureCount; ++f) {
        const double v = figures[f];
        if (!std::isfinite(v) ||
            (kFigureColumns[f].type == ExtraType::F32 && std::fabs(v) > std::numeric_limits<float>::max()))
            return false;
    }
    return true;
}

std::string unitText(FigureUnit unit, const std::string& length) {
    switch (unit) {
    case FigureUnit::SquareLength:
        return length + "^2";
    case FigureUnit::Length:
        return length;
    case FigureUnit::Metres:
        return "m";
    case FigureUnit::Degrees:
        break;
    }
    return "deg";
}

} // namespace survey
