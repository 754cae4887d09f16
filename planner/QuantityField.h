// SPDX-License-Identifier: MIT
// A number and its unit, as a surveyor types them: "5" and "cm". Changing the unit converts
// the number, so the quantity stays what it was.
#pragma once

#include "Quantity.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

class QuantityField : public QWidget {
    Q_OBJECT
public:
    QuantityField(analysis::QuantityKind kind, const QString& defaultUnit, QWidget* parent = nullptr);

    // "5 cm": the number with the chosen unit, or as typed where the user typed a unit ("5 mm",
    // "2 parsecs"); empty when the field is empty.
    QString quantityText() const;
    // Shows a quantity as written ("5 cm", "0.05", "1e-3 rad"): its own unit where the chooser
    // has it, else converted to the default unit.
    void setQuantityText(const QString& text);
    void clear();

    QLineEdit* edit() const { return m_edit; }
    QComboBox* unit() const { return m_unit; }
    // Marks the field as refused (an icon and a tooltip, not colour alone) or accepted.
    void setProblem(const QString& problem);

signals:
    void changed();

private:
    analysis::QuantityKind m_kind;
    QLineEdit* m_edit;
    QComboBox* m_unit;
    QString m_tooltip;
    QAction* m_problemMark = nullptr;
    int m_previousUnit = 0;

    void convertToUnit(int index);
    void takeTypedUnit();
};

// A number for display: up to ten significant digits, without trailing zeros.
QString numberText(double value);
