// SPDX-License-Identifier: MIT
#include "QuantityField.h"

#include "DecimalScan.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QWheelEvent>

#include <cmath>
#include <span>

namespace {

// A wheel over the form scrolls it: a unit changes by the wheel only once its chooser was
// chosen (clicked or tabbed to).
class UnitChooser : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent* event) override {
        if (hasFocus())
            QComboBox::wheelEvent(event);
        else
            event->ignore(); // on to the scroll area
    }
};

struct UnitChoice {
    const char* name;
    double factor; // to metres or degrees
};

constexpr UnitChoice kLengths[] = {{"m", 1.0}, {"cm", 0.01}, {"mm", 0.001}};
constexpr UnitChoice kAngles[] = {{"deg", 1.0}, {"arcsec", 1.0 / 3600.0}, {"mrad", 0.18 / kPi}};

std::span<const UnitChoice> unitsOf(analysis::QuantityKind kind) {
    if (kind == analysis::QuantityKind::Angle)
        return kAngles;
    return kLengths;
}

} // namespace

QString numberText(double value) {
    QString text = QString::number(value, 'g', 10);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QuantityField::QuantityField(analysis::QuantityKind kind, const QString& defaultUnit, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_edit(new QLineEdit(this)), m_unit(new UnitChooser(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_unit);
    for (const UnitChoice& u : unitsOf(kind))
        m_unit->addItem(QString::fromLatin1(u.name));
    m_unit->setCurrentText(defaultUnit);
    m_previousUnit = m_unit->currentIndex();
    m_unit->setFocusPolicy(Qt::StrongFocus);
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("0.000000")) + 12);
    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &QuantityField::changed);
    connect(m_edit, &QLineEdit::editingFinished, this, &QuantityField::takeTypedUnit);
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this](int index) {
        convertToUnit(index);
        emit changed();
    });
}

namespace {

// Whatever follows the number in a typed text: the user's own unit, or what makes it no number.
QString typedUnit(const QString& typed) {
    const std::string s = typed.toStdString();
    return QString::fromStdString(s.substr(analysis::scanDecimal(s).length)).trimmed();
}

} // namespace

QString QuantityField::quantityText() const {
    // A unit typed with the number is the user's own, and a message quotes it as typed; the
    // chooser's unit is added only to a bare number.
    const QString typed = m_edit->text().trimmed();
    if (typed.isEmpty() || !typedUnit(typed).isEmpty())
        return typed;
    return typed + QLatin1Char(' ') + m_unit->currentText();
}

void QuantityField::takeTypedUnit() {
    // "5 mm" typed beside "cm": the number stays, the chooser shows the unit typed.
    const QString typed = m_edit->text().trimmed();
    const QString unit = typedUnit(typed);
    if (!unit.isEmpty() && m_unit->findText(unit) >= 0)
        setQuantityText(typed);
}

void QuantityField::clear() { m_edit->clear(); }

void QuantityField::setQuantityText(const QString& text) {
    const QSignalBlocker blockUnit(m_unit);
    const std::string s = text.trimmed().toStdString();
    if (s.empty()) { // nothing to show: the unit chosen stays
        m_edit->clear();
        return;
    }
    const analysis::DecimalScan scan = analysis::scanDecimal(s);
    const QString number = QString::fromStdString(s.substr(0, scan.length));
    const QString unit = QString::fromStdString(s.substr(scan.length)).trimmed();
    if (unit.isEmpty() || m_unit->findText(unit) >= 0) {
        if (!unit.isEmpty())
            m_unit->setCurrentText(unit);
        else
            m_unit->setCurrentIndex(0); // a plain number is in metres or degrees
        m_edit->setText(s.empty() ? QString() : number);
    } else { // a unit the chooser lacks (rad): shown in the first unit
        float value = 0;
        m_unit->setCurrentIndex(0);
        m_edit->setText(analysis::readQuantity(s, m_kind, value) ? numberText(value) : QString::fromStdString(s));
    }
    m_previousUnit = m_unit->currentIndex();
}

void QuantityField::convertToUnit(int index) {
    const auto units = unitsOf(m_kind);
    bool ok = false;
    const double number = m_edit->text().trimmed().toDouble(&ok);
    if (ok && index >= 0 && m_previousUnit >= 0)
        m_edit->setText(numberText(number * units[m_previousUnit].factor / units[index].factor));
    m_previousUnit = index;
}

void QuantityField::setProblem(const QString& problem) {
    if (m_tooltip.isNull())
        m_tooltip = m_edit->toolTip();
    if (problem.isEmpty()) {
        delete m_problemMark;
        m_problemMark = nullptr;
        m_edit->setToolTip(m_tooltip);
        return;
    }
    if (!m_problemMark)
        m_problemMark =
            m_edit->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning), QLineEdit::TrailingPosition);
    m_problemMark->setToolTip(problem);
    m_edit->setToolTip(problem);
}
