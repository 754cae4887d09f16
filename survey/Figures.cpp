// SPDX-License-Identifier: MIT
#include "Figures.h"

namespace survey {

std::string unitText(FigureUnit unit, const std::string& length) {
    switch (unit) {
    case FigureUnit::SquareLength:
        return length + "^2";
    case FigureUnit::Length:
        return length;
    case FigureUnit::Degrees:
        break;
    }
    return "deg";
}

} // namespace survey
