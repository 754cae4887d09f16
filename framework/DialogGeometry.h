// Plain arithmetic of dialog layout: dialog units and the minimised icon.
#pragma once

struct DialogBaseUnits {
    int x; // horizontal base unit: 4 dialog units
    int y; // vertical base unit: 8 dialog units
};

// From the dialog font: the advance of the 52 letters A-Z a-z and the line height.
DialogBaseUnits BaseUnitsFromFont(int advanceOfAlphabet, int lineHeight);

// units * base / divisor, rounded half away from zero.
int MulDiv(int units, int base, int divisor);
inline int DialogUnitsToPixelsX(int units, DialogBaseUnits base) { return MulDiv(units, base.x, 4); }
inline int DialogUnitsToPixelsY(int units, DialogBaseUnits base) { return MulDiv(units, base.y, 8); }

struct IconOrigin {
    int x, y;
};

// Top left corner that centres an icon in a client area; may be negative.
IconOrigin CenteredIconOrigin(int clientWidth, int clientHeight, int iconWidth, int iconHeight);
