#include "DialogGeometry.h"

#include <cstdint>

DialogBaseUnits BaseUnitsFromFont(int advanceOfAlphabet, int lineHeight) {
    return {(advanceOfAlphabet / 26 + 1) / 2, lineHeight};
}

int MulDiv(int units, int base, int divisor) {
    const std::int64_t product = std::int64_t{units} * base;
    const std::int64_t half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

IconOrigin CenteredIconOrigin(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
    // Integer division truncates toward zero: (20 - 32 + 1) / 2 is -5.
    return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}
