// SPDX-License-Identifier: MIT
#include "InputPanel.h"

#include "Coverage.h"
#include "Fields.h"
#include "Observations.h"
#include "Presets.h"
#include "Quantity.h"
#include "QuantityField.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// What was typed, as a message quotes it: a long paste is cut, so that no message is wider than
// a screen can show.
QString typed(const QString& text) {
    constexpr qsizetype kMost = 40;
    return text.size() <= kMost ? text : text.left(kMost) + QStringLiteral("…");
}

// An optional figure: empty is none; the field's name says which is not a number.
bool readOptional(const QLineEdit* edit, std::optional<double>& figure, QString& problem) {
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return true;
    double value = 0;
    if (!analysis::readPlainNumber(text.toStdString(), value)) {
        problem = InputPanel::tr("%1: '%2' is not a number").arg(edit->accessibleName(), typed(text));
        return false;
    }
    figure = value;
    return true;
}

// Which fixed value a surveyor sets for each observation: none for the GNSS position (it does
// not change the accuracy), none for A and D (the geometry sets them).
bool hasValueField(std::size_t i) { return i != OBS_Xo && i != OBS_Yo && i != OBS_Zo && i != OBS_A && i != OBS_D; }

struct Row {
    std::size_t observation;
    const char* words;   // in the form
    const char* meaning; // the tooltip
};

struct Group {
    const char* title;
    std::vector<Row> rows;
};

const std::vector<Group>& groups() {
    static const std::vector<Group> g = {
        {"GNSS position",
         {{OBS_Xo, "Easting", "The GNSS antenna's position error in X (east), one standard deviation."},
          {OBS_Yo, "Northing", "The GNSS antenna's position error in Y (north), one standard deviation."},
          {OBS_Zo, "Height", "The GNSS antenna's height error, one standard deviation."}}},
        {"INS attitude",
         {{OBS_Oo, "Roll", "The aircraft's roll (about X) from the INS; the value is the attitude flown (0: level)."},
          {OBS_Po, "Pitch", "The aircraft's pitch (about Y) from the INS; the value is the attitude flown (0: level)."},
          {OBS_Ko, "Heading", "The aircraft's heading (about Z) from the INS; the value is the heading flown."}}},
        {"Scanner swing angles",
         {{OBS_A, "Scan angle A", "The angle across the swath, read by the scanner's encoder; the geometry sweeps it."},
          {OBS_B, "Second angle B", "The scanner's second swing angle (along the track); usually 0."}}},
        {"Laser range", {{OBS_D, "Range D", "The laser range error; the range itself follows from height and angle."}}},
        {"Lever arm",
         {{OBS_OX, "X offset", "The scanner's offset from the INS in X, as surveyed, and its uncertainty."},
          {OBS_OY, "Y offset", "The scanner's offset from the INS in Y, as surveyed, and its uncertainty."},
          {OBS_OZ, "Z offset", "The scanner's offset from the INS in Z, as surveyed, and its uncertainty."}}},
        {"Boresight",
         {{OBS_OO, "About X", "The scanner's mounting angle about X, from the boresight calibration."},
          {OBS_OP, "About Y", "The scanner's mounting angle about Y, from the boresight calibration."},
          {OBS_OK, "About Z", "The scanner's mounting angle about Z, from the boresight calibration."}}},
    };
    return g;
}

QString symbolOf(std::size_t i) {
    return QString::fromLatin1(kObservationSymbols[i].data(), kObservationSymbols[i].size());
}

} // namespace

// An optional figure's row: its label (with a mnemonic), its name for a screen reader, its tooltip.
struct InputPanel::FigureWords {
    const char* label;
    const char* name;
    const char* tip;
};

InputPanel::InputPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    m_description = new QLineEdit(this);
    m_description->setPlaceholderText(tr("What this profile describes"));
    m_description->setAccessibleName(tr("Profile description"));
    auto* top = new QFormLayout;
    top->addRow(tr("&Profile:"), m_description);
    m_sourcesLabel = new QLabel(this);
    m_sourcesLabel->setWordWrap(true);
    m_sourcesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addRow(tr("Sources:"), m_sourcesLabel);
    layout->addLayout(top);
    layout->addWidget(sensorsBox());
    layout->addWidget(geometryBox());
    layout->addWidget(coverageBox());
    layout->addWidget(targetsBox());
    layout->addWidget(missionBox());
    layout->addStretch(1);
    connect(m_description, &QLineEdit::textChanged, this, &InputPanel::changed);
    // A typed value is complete when its field is left or Enter pressed; a choice at once.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::editingFinished, this, &InputPanel::completed);
    for (QComboBox* box : findChildren<QComboBox*>())
        connect(box, &QComboBox::activated, this, &InputPanel::completed);
    m_scanAngles->setKeyboardTracking(false);
    connect(m_scanAngles, &QSpinBox::valueChanged, this, &InputPanel::completed);
}

QWidget* InputPanel::sensorsBox() {
    auto* box = new QGroupBox(tr("Sensors: standard deviations (one sigma) and fixed values"), this);
    auto* grid = new QGridLayout(box);
    // Plain labels with a styled font: rich text would cost a text document each.
    QFont bold = font(), italic = font();
    bold.setBold(true);
    italic.setItalic(true);
    const auto label = [box](const QString& text, const QFont& font) {
        auto* l = new QLabel(text, box);
        l->setTextFormat(Qt::PlainText);
        l->setFont(font);
        return l;
    };
    grid->addWidget(label(tr("Observation"), bold), 0, 0);
    grid->addWidget(label(tr("Standard deviation"), bold), 0, 1);
    grid->addWidget(label(tr("Value"), bold), 0, 2);
    int row = 1;
    for (const Group& g : groups()) {
        grid->addWidget(label(tr(g.title), italic), row++, 0, 1, 3);
        for (const Row& r : g.rows) {
            const std::size_t i = r.observation;
            const bool angle = IsAngular(i);
            const auto kind = angle ? analysis::QuantityKind::Angle : analysis::QuantityKind::Length;
            const QString name = QStringLiteral("%1 (%2)").arg(tr(r.words), symbolOf(i));
            auto* label = new QLabel(QStringLiteral("  ") + name, box);
            m_sigma[i] = new QuantityField(kind, angle ? QStringLiteral("deg") : QStringLiteral("cm"), box);
            m_sigma[i]->edit()->setAccessibleName(tr("Standard deviation of %1").arg(name));
            m_sigma[i]->unit()->setAccessibleName(tr("Unit of the standard deviation of %1").arg(name));
            m_sigma[i]->edit()->setToolTip(tr(r.meaning) + QStringLiteral(" σ%1").arg(symbolOf(i)));
            m_sigma[i]->edit()->setPlaceholderText(QStringLiteral("0"));
            label->setBuddy(m_sigma[i]->edit());
            label->setToolTip(tr(r.meaning));
            grid->addWidget(label, row, 0);
            grid->addWidget(m_sigma[i], row, 1);
            connect(m_sigma[i], &QuantityField::changed, this, &InputPanel::changed);
            if (hasValueField(i)) {
                m_value[i] = new QuantityField(kind, angle ? QStringLiteral("deg") : QStringLiteral("m"), box);
                m_value[i]->edit()->setAccessibleName(tr("Value of %1").arg(name));
                m_value[i]->unit()->setAccessibleName(tr("Unit of the value of %1").arg(name));
                m_value[i]->edit()->setToolTip(tr(r.meaning));
                m_value[i]->edit()->setPlaceholderText(QStringLiteral("0"));
                grid->addWidget(m_value[i], row, 2);
                connect(m_value[i], &QuantityField::changed, this, &InputPanel::changed);
            } else {
                auto* note = new QLabel(i == OBS_A || i == OBS_D ? tr("from the geometry") : tr("—"), box);
                note->setEnabled(false);
                grid->addWidget(note, row, 2);
            }
            ++row;
        }
    }
    auto* correlationsLabel = new QLabel(tr("&Correlations:"), box);
    m_correlations = new QLineEdit(box);
    m_correlations->setPlaceholderText(tr("none; for example Xo,Yo=0.3; Oo,Po=-0.2"));
    m_correlations->setToolTip(tr("Correlation coefficients between pairs of observations, A,B=r, separated by ';'."));
    m_correlations->setAccessibleName(tr("Correlations"));
    correlationsLabel->setBuddy(m_correlations);
    grid->addWidget(correlationsLabel, row, 0);
    grid->addWidget(m_correlations, row, 1, 1, 2);
    connect(m_correlations, &QLineEdit::textChanged, this, &InputPanel::changed);
    return box;
}

QWidget* InputPanel::geometryBox() {
    auto* box = new QGroupBox(tr("Flight geometry"), this);
    auto* form = new QFormLayout(box);
    m_heights = new QLineEdit(box);
    m_heights->setToolTip(tr("Flying heights above the ground straight below the aircraft, in metres, separated by "
                             "commas (up to 12)."));
    m_heights->setAccessibleName(tr("Flying heights in metres"));
    form->addRow(tr("Flying hei&ghts (m):"), m_heights);
    m_halfField = new QLineEdit(box);
    m_halfField->setToolTip(tr("The scan angle runs from minus this to plus this (half the field of view)."));
    m_halfField->setAccessibleName(tr("Half field of view in degrees"));
    form->addRow(tr("Half fiel&d of view (deg):"), m_halfField);
    m_scanAngles = new QSpinBox(box);
    m_scanAngles->setRange(3, static_cast<int>(analysis::PlannerSettings::kMostScanAngles));
    m_scanAngles->setToolTip(tr("How many scan angles across the swath are computed."));
    m_scanAngles->setAccessibleName(tr("Scan angles across the swath"));
    form->addRow(tr("Sca&n angles across the swath:"), m_scanAngles);
    // The terrain: the range follows from the height, the scan angle, the attitude and the slope.
    const FigureWords terrain[TerrainFields] = {
        {QT_TR_NOOP("Slope across the track (deg):"), QT_TR_NOOP("Terrain slope across the track in degrees"),
         QT_TR_NOOP("The ground rises by this angle toward positive scan angles (negative: it falls); empty: "
                    "flat.")},
        {QT_TR_NOOP("Slope along the track (deg):"), QT_TR_NOOP("Terrain slope along the track in degrees"),
         QT_TR_NOOP("The ground rises by this angle ahead of the aircraft (negative: it falls); empty: flat.")},
        {QT_TR_NOOP("Ground above the ellipsoid (m):"), QT_TR_NOOP("Ground elevation above the ellipsoid in metres"),
         QT_TR_NOOP("The ground's ellipsoidal height below the aircraft, to show the flying heights as the "
                    "aircraft's GNSS flies them (empty: not shown).")},
    };
    for (std::size_t i = 0; i < m_terrain.size(); ++i) {
        m_terrain[i] = addFigure(*form, terrain[i]);
        m_terrain[i]->setPlaceholderText(i == GroundElevation ? tr("not given") : tr("flat"));
    }
    connect(m_heights, &QLineEdit::textChanged, this, &InputPanel::changed);
    connect(m_halfField, &QLineEdit::textChanged, this, &InputPanel::changed);
    connect(m_scanAngles, &QSpinBox::valueChanged, this, &InputPanel::changed);
    return box;
}

QWidget* InputPanel::coverageBox() {
    auto* box = new QGroupBox(tr("Coverage and the sensor's reach (empty: not planned)"), this);
    auto* form = new QFormLayout(box);
    const FigureWords fields[CoverageFields] = {
        {QT_TR_NOOP("Pulse rate (kHz):"), QT_TR_NOOP("Pulse rate in kilohertz"),
         QT_TR_NOOP("Laser pulses per second, in thousands.")},
        {QT_TR_NOOP("Scan rate (lines/s):"), QT_TR_NOOP("Scan rate in lines per second"),
         QT_TR_NOOP("Scan lines across the track per second.")},
        {QT_TR_NOOP("Ground speed (m/s):"), QT_TR_NOOP("Ground speed in metres per second"),
         QT_TR_NOOP("The aircraft's speed over the ground.")},
        {QT_TR_NOOP("Side overlap (%):"), QT_TR_NOOP("Side overlap in percent"),
         QT_TR_NOOP("The share of a swath that the next flight line covers again (0 to 90 %).")},
        {QT_TR_NOOP("Area across the lines (km):"), QT_TR_NOOP("Area width in kilometres"),
         QT_TR_NOOP("The area's extent across the flight lines, for the number of lines (empty: no area).")},
        {QT_TR_NOOP("Area along the lines (km):"), QT_TR_NOOP("Area length in kilometres"),
         QT_TR_NOOP("The area's extent along the flight lines, for the flight time (empty: no area).")},
        {QT_TR_NOOP("Sensor's ma&ximum range (m):"), QT_TR_NOOP("Maximum range in metres"),
         QT_TR_NOOP("Points further than this are not measured (empty: no limit).")},
        {QT_TR_NOOP("Maximum incidence (deg):"), QT_TR_NOOP("Maximum incidence in degrees"),
         QT_TR_NOOP("Points met at a larger angle from the terrain's normal are not measured (empty: 85 deg, "
                    "where every beam grazes).")},
        {QT_TR_NOOP("Beam divergence (mrad):"), QT_TR_NOOP("Beam divergence in milliradians"),
         QT_TR_NOOP("The beam's full angle, for its footprint on the ground.")},
    };
    for (std::size_t i = 0; i < m_coverage.size(); ++i)
        m_coverage[i] = addFigure(*form, fields[i]);
    return box;
}

QWidget* InputPanel::missionBox() {
    auto* box = new QGroupBox(tr("Mission: flight lines over an area (empty: not costed)"), this);
    auto* form = new QFormLayout(box);
    const FigureWords fields[MissionFields] = {
        {QT_TR_NOOP("Turn time (s):"), QT_TR_NOOP("Turn time in seconds"),
         QT_TR_NOOP("From the end of one flight line to the start of the next.")},
        {QT_TR_NOOP("Ferry speed (m/s):"), QT_TR_NOOP("Ferry speed in metres per second"),
         QT_TR_NOOP("From the base airfield to the first line and back (empty: the ground speed).")},
        {QT_TR_NOOP("Cost per hour:"), QT_TR_NOOP("Cost per flight hour"),
         QT_TR_NOOP("The aircraft and crew per hour in the air, in your currency.")},
        {QT_TR_NOOP("Base-station limit (km):"), QT_TR_NOOP("Longest GNSS baseline in kilometres"),
         QT_TR_NOOP("The longest baseline from the GNSS base station that the trajectory's accuracy allows "
                    "(typically 30 to 50 km).")},
    };
    for (std::size_t i = 0; i < m_mission.size(); ++i)
        m_mission[i] = addFigure(*form, fields[i]);
    m_base = addFigure(*form, {QT_TR_NOOP("Base airfield (longitude, latitude):"),
                               QT_TR_NOOP("Base airfield longitude and latitude in degrees"),
                               QT_TR_NOOP("Where the aircraft flies from and back to: longitude, latitude in "
                                          "degrees (WGS 84).")});
    m_station = addFigure(*form, {QT_TR_NOOP("GNSS base station (longitude, latitude):"),
                                  QT_TR_NOOP("GNSS base station longitude and latitude in degrees"),
                                  QT_TR_NOOP("The reference station of the trajectory: longitude, latitude in "
                                             "degrees (WGS 84).")});
    m_base->setPlaceholderText(tr("e.g. -117.25, 36.5"));
    return box;
}

QLineEdit* InputPanel::addFigure(QFormLayout& form, const FigureWords& words) {
    auto* edit = new QLineEdit(form.parentWidget());
    edit->setAccessibleName(tr(words.name));
    edit->setToolTip(tr(words.tip));
    form.addRow(tr(words.label), edit);
    connect(edit, &QLineEdit::textChanged, this, &InputPanel::changed);
    return edit;
}

QWidget* InputPanel::targetsBox() {
    auto* box =
        new QGroupBox(tr("Accuracy targets (RMSE, as in the ASPRS Positional Accuracy Standards, Ed. 2)"), this);
    auto* form = new QFormLayout(box);
    m_preset = new QComboBox(box);
    for (const TargetPreset& p : TargetPresets())
        m_preset->addItem(p.name);
    m_preset->setAccessibleName(tr("Target preset"));
    form->addRow(tr("&Target preset:"), m_preset);
    m_rmseH = new QuantityField(analysis::QuantityKind::Length, QStringLiteral("cm"), box);
    m_rmseH->edit()->setPlaceholderText(tr("none"));
    m_rmseH->edit()->setToolTip(tr("Horizontal (radial) RMSE every point must meet; empty for none."));
    m_rmseH->edit()->setAccessibleName(tr("Target RMSE horizontal"));
    form->addRow(tr("RMSE hori&zontal:"), m_rmseH);
    m_rmseV = new QuantityField(analysis::QuantityKind::Length, QStringLiteral("cm"), box);
    m_rmseV->edit()->setPlaceholderText(tr("none"));
    m_rmseV->edit()->setToolTip(tr("Vertical RMSE every point must meet; empty for none."));
    m_rmseV->edit()->setAccessibleName(tr("Target RMSE vertical"));
    form->addRow(tr("RMSE &vertical:"), m_rmseV);
    m_density = new QLineEdit(box);
    m_density->setAccessibleName(tr("Target density in pulses per square metre"));
    m_density->setToolTip(tr("The least aggregate nominal pulse density (ANPD) the USGS quality levels state, judged "
                             "as the USGS assesses it: one swath's first returns within its usable centre (90 % of "
                             "its width); judged when the coverage is given."));
    form->addRow(tr("Densit&y (pulses/m²):"), m_density);
    connect(m_density, &QLineEdit::textChanged, this, &InputPanel::targetEdited);
    m_presetSource = new QLabel(box);
    m_presetSource->setWordWrap(true);
    form->addRow(m_presetSource);
    connect(m_preset, &QComboBox::currentIndexChanged, this, &InputPanel::presetChosen);
    connect(m_rmseH, &QuantityField::changed, this, &InputPanel::targetEdited);
    connect(m_rmseV, &QuantityField::changed, this, &InputPanel::targetEdited);
    return box;
}

void InputPanel::presetChosen(int index) {
    const TargetPreset& p = TargetPresets()[static_cast<std::size_t>(index)];
    m_presetSource->setText(p.source);
    if (m_loading || index == 0) {
        emit changed();
        return;
    }
    m_loading = true; // the preset's figures are not an edit of the targets
    m_rmseH->setQuantityText(p.rmseH ? numberText(*p.rmseH * 100) + QStringLiteral(" cm") : QString());
    m_rmseV->setQuantityText(p.rmseV ? numberText(*p.rmseV * 100) + QStringLiteral(" cm") : QString());
    m_density->setText(p.density ? numberText(*p.density) : QString());
    m_loading = false;
    emit changed();
}

void InputPanel::targetEdited() {
    if (!m_loading && m_preset->currentIndex() != 0) {
        const QSignalBlocker block(m_preset);
        m_preset->setCurrentIndex(0); // typed figures are the user's own
        m_presetSource->clear();
    }
    if (!m_loading)
        emit changed();
}

std::optional<analysis::SetDocument> InputPanel::document(QString& problem) const {
    analysis::SetDocument doc;
    doc.description = m_description->text().toStdString();
    const auto read = [&](QuantityField* field, analysis::Field which, const QString& what, std::string& text) -> bool {
        text = field->quantityText().toStdString();
        if (text.empty()) {
            field->setProblem(QString());
            return true;
        }
        if (!analysis::readField(doc.set, which, text)) {
            problem = what + QStringLiteral(": ") + QString::fromStdString(analysis::fieldProblem(which, text));
            field->setProblem(problem);
            return false;
        }
        field->setProblem(QString());
        return true;
    };
    bool ok = true;
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i) {
        const QString name = m_sigma[i]->edit()->accessibleName();
        ok = read(m_sigma[i], {i, true}, name, doc.sigmaTexts[i]) && ok;
        if (m_value[i])
            ok = read(m_value[i], {i, false}, m_value[i]->edit()->accessibleName(), doc.valueTexts[i]) && ok;
    }
    if (!ok)
        return std::nullopt;

    analysis::PlannerSettings settings;
    settings.heights.clear();
    for (const QString& part : m_heights->text().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        double h = 0;
        if (!analysis::readPlainNumber(part.toStdString(), h)) {
            problem = tr("Flying heights: '%1' is not a number of metres").arg(typed(part.trimmed()));
            return std::nullopt;
        }
        settings.heights.push_back(h);
    }
    if (!analysis::readPlainNumber(m_halfField->text().toStdString(), settings.halfFieldOfView)) {
        problem = tr("Half field of view: '%1' is not a number of degrees").arg(typed(m_halfField->text()));
        return std::nullopt;
    }
    settings.scanAngles = static_cast<unsigned>(m_scanAngles->value());
    for (auto [field, target, name] : {std::tuple{m_rmseH, &settings.rmseH, tr("Target RMSE horizontal")},
                                       std::tuple{m_rmseV, &settings.rmseV, tr("Target RMSE vertical")}}) {
        const std::string text = field->quantityText().toStdString();
        field->setProblem(QString());
        if (text.empty())
            continue;
        double value = 0;
        if (!analysis::readQuantityInDouble(text, analysis::QuantityKind::Length, value)) {
            problem = name + QStringLiteral(": ") +
                      QString::fromStdString(analysis::quantityProblem(text, analysis::QuantityKind::Length));
            field->setProblem(problem);
            return std::nullopt;
        }
        *target = value;
    }
    if (!m_density->text().trimmed().isEmpty()) {
        double density = 0;
        if (!analysis::readPlainNumber(m_density->text().toStdString(), density)) {
            problem =
                tr("Target density: '%1' is not a number of pulses per square metre").arg(typed(m_density->text()));
            return std::nullopt;
        }
        settings.density = density;
    }
    std::array<std::optional<double>, CoverageFields> coverage;
    for (std::size_t i = 0; i < m_coverage.size(); ++i)
        if (!readOptional(m_coverage[i], coverage[i], problem))
            return std::nullopt;
    std::array<std::optional<double>, TerrainFields> terrain;
    for (std::size_t i = 0; i < m_terrain.size(); ++i)
        if (!readOptional(m_terrain[i], terrain[i], problem))
            return std::nullopt;
    settings.slopeAcross = terrain[SlopeAcross].value_or(0);
    settings.slopeAlong = terrain[SlopeAlong].value_or(0);
    settings.groundElevation = terrain[GroundElevation];
    const bool rates = coverage[PulseRate] || coverage[ScanRate] || coverage[GroundSpeed];
    if (rates && !(coverage[PulseRate] && coverage[ScanRate] && coverage[GroundSpeed])) {
        problem = tr("Coverage: give the pulse rate, the scan rate and the ground speed together");
        return std::nullopt;
    }
    // The fields a profile counts in other units are judged as typed, so that a message quotes
    // what the user wrote ("-400 kHz"), not its conversion ("-4e+05" pulses per second).
    const struct {
        std::size_t field;
        double least, most;
        const char* words;
    } typedRanges[] = {{PulseRate, 0, analysis::CoverageSettings::kMostPulseRate / 1000,
                        QT_TR_NOOP("Pulse rate: %1 kHz is not "
                                   "a rate above 0 and up to %2")},
                       {SideOverlap, 0, 90, QT_TR_NOOP("Side overlap: %1 % is not from 0 to %2 %")},
                       {AreaWidth, 0, analysis::CoverageSettings::kMostArea / 1000,
                        QT_TR_NOOP("Area across the lines: %1 km is not from 0 to %2 km")},
                       {AreaLength, 0, analysis::CoverageSettings::kMostArea / 1000,
                        QT_TR_NOOP("Area along the lines: %1 km is not from 0 to %2 km")}};
    for (const auto& r : typedRanges)
        if (const auto& v = coverage[r.field];
            v && !(*v >= r.least && *v <= r.most && (r.field != PulseRate || *v > 0))) {
            problem = tr(r.words).arg(numberText(*v), numberText(r.most));
            return std::nullopt;
        }
    settings.maxRange = coverage[MaxRange];
    settings.maxIncidence = coverage[MaxIncidence];
    settings.beamDivergence = coverage[BeamDivergence];
    if (rates) {
        analysis::CoverageSettings c;
        c.pulseRate = *coverage[PulseRate] * 1000;
        c.scanRate = *coverage[ScanRate];
        c.groundSpeed = *coverage[GroundSpeed];
        c.sideOverlap = coverage[SideOverlap].value_or(0) / 100;
        c.areaWidth = coverage[AreaWidth].value_or(0) * 1000;
        c.areaLength = coverage[AreaLength].value_or(0) * 1000;
        settings.coverage = c;
    }
    if (!readMission(settings.mission, problem))
        return std::nullopt;
    // The ranges are the document's own, so that what is accepted here can be saved and opened.
    if (const auto wrong = analysis::checkPlannerSettings(settings)) {
        const QString where = QString::fromStdString(wrong->path);
        const std::pair<const char*, QString> labels[] = {
            {"/heights", tr("Flying heights")},
            {"/halfFieldOfView", tr("Half field of view")},
            {"/scanAngles", tr("Points across the swath")},
            {"/targets/rmseH", tr("Target RMSE horizontal")},
            {"/targets/rmseV", tr("Target RMSE vertical")},
            {"/targets/density", tr("Target density")},
            // The profile counts in pulses and metres per second, fractions and metres.
            {"/coverage/pulseRate", tr("Pulse rate (in pulses per second)")},
            {"/coverage/scanRate", tr("Scan rate")},
            {"/coverage/groundSpeed", tr("Ground speed")},
            {"/coverage/sideOverlap", tr("Side overlap (as a fraction)")},
            {"/coverage/areaWidth", tr("Area across the lines (in metres)")},
            {"/coverage/areaLength", tr("Area along the lines (in metres)")},
            {"/sensor/maxRange", tr("Maximum range")},
            {"/sensor/maxIncidence", tr("Maximum incidence")},
            {"/sensor/beamDivergence", tr("Beam divergence")},
            {"/terrain/slopeAcross", tr("Slope across the track")},
            {"/terrain/slopeAlong", tr("Slope along the track")},
            {"/terrain/elevation", tr("Ground above the ellipsoid")},
            {"/mission/turnTime", tr("Turn time")},
            {"/mission/ferrySpeed", tr("Ferry speed")},
            {"/mission/costPerHour", tr("Cost per hour")},
            {"/mission/baseStationLimit", tr("Base-station limit (in metres)")},
            {"/mission/baseStation", tr("GNSS base station")},
            {"/mission/base", tr("Base airfield")},
        };
        QString label = tr("Planner settings");
        for (const auto& [path, words] : labels)
            if (where.startsWith(QLatin1String(path)))
                label = words;
        problem = label + QStringLiteral(": ") + QString::fromStdString(wrong->what);
        if (where == QLatin1String("/targets/rmseH"))
            m_rmseH->setProblem(problem);
        else if (where == QLatin1String("/targets/rmseV"))
            m_rmseV->setProblem(problem);
        return std::nullopt;
    }
    if (const int chosen = m_preset->currentIndex();
        chosen > 0 &&
        TargetPresets()[static_cast<std::size_t>(chosen)].holds(settings.rmseH, settings.rmseV, settings.density))
        settings.targetPreset = m_preset->currentText().toStdString();
    // A figure typed since the profile's sources were written is not theirs: say so beside them,
    // in the window and in what is saved and printed.
    QStringList changedSince;
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i) {
        if (doc.set.sigmas[i] != m_sourcedSet.sigmas[i])
            changedSince << QStringLiteral("σ%1").arg(symbolOf(i));
        if (doc.set.values[i] != m_sourcedSet.values[i] && m_value[i])
            changedSince << symbolOf(i);
    }
    QString sources = m_sources;
    if (!m_sources.isEmpty() && !changedSince.isEmpty())
        sources +=
            QLatin1Char(' ') +
            tr("Changed here since, so not from these sources: %1.").arg(changedSince.join(QStringLiteral(", ")));
    m_sourcesLabel->setText(sources.isEmpty() ? tr("your own figures") : sources);
    settings.sources = sources.toStdString();
    doc.planner = settings;

    for (const QString& part : m_correlations->text().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        try {
            doc.correlations.push_back(analysis::parseCorrelation(part.trimmed().toStdString(), "Correlations"));
        } catch (const analysis::InputError& e) {
            problem = QString::fromStdString(e.what());
            return std::nullopt;
        }
    }
    return doc;
}

bool InputPanel::readMission(std::optional<analysis::MissionSettings>& mission, QString& problem) const {
    std::array<std::optional<double>, MissionFields> figures;
    for (std::size_t i = 0; i < m_mission.size(); ++i)
        if (!readOptional(m_mission[i], figures[i], problem))
            return false;
    std::array<std::optional<analysis::GeoPoint>, 2> points;
    for (std::size_t i = 0; i < 2; ++i) {
        const QLineEdit* edit = i == 0 ? m_base : m_station;
        const QString text = edit->text().trimmed();
        if (text.isEmpty())
            continue;
        const QStringList parts = text.split(QLatin1Char(','));
        analysis::GeoPoint p;
        if (parts.size() != 2 || !analysis::readPlainNumber(parts[0].trimmed().toStdString(), p.longitude) ||
            !analysis::readPlainNumber(parts[1].trimmed().toStdString(), p.latitude)) {
            problem = tr("%1: '%2' is not \"longitude, latitude\" in degrees").arg(edit->accessibleName(), typed(text));
            return false;
        }
        points[i] = p;
    }
    const bool any = std::any_of(figures.begin(), figures.end(), [](const auto& f) { return f.has_value(); }) ||
                     points[0] || points[1];
    if (!any) {
        mission.reset();
        return true;
    }
    analysis::MissionSettings m;
    m.turnTime = figures[TurnTime].value_or(0);
    m.ferrySpeed = figures[FerrySpeed];
    m.costPerHour = figures[CostPerHour];
    if (figures[BaselineLimit])
        m.baseStationLimit = *figures[BaselineLimit] * 1000;
    m.base = points[0];
    m.baseStation = points[1];
    mission = m;
    return true;
}

void InputPanel::setDocument(const analysis::SetDocument& doc) {
    m_loading = true;
    m_description->setText(QString::fromStdString(doc.description));
    for (std::size_t i = 0; i < OBSERVATION_COUNT; ++i) {
        const auto text = [&](const std::string& written, float value) {
            return written.empty() ? (value == 0 ? QString() : numberText(value)) : QString::fromStdString(written);
        };
        m_sigma[i]->setQuantityText(text(doc.sigmaTexts[i], doc.set.sigmas[i]));
        if (m_value[i])
            m_value[i]->setQuantityText(text(doc.valueTexts[i], doc.set.values[i]));
    }
    const analysis::PlannerSettings settings = doc.planner.value_or(analysis::PlannerSettings{});
    QStringList heights;
    for (double h : settings.heights)
        heights << numberText(h);
    m_heights->setText(heights.join(QStringLiteral(", ")));
    m_halfField->setText(numberText(settings.halfFieldOfView));
    m_scanAngles->setValue(static_cast<int>(settings.scanAngles));
    m_rmseH->setQuantityText(settings.rmseH ? numberText(*settings.rmseH * 100) + QStringLiteral(" cm") : QString());
    m_rmseV->setQuantityText(settings.rmseV ? numberText(*settings.rmseV * 100) + QStringLiteral(" cm") : QString());
    m_density->setText(settings.density ? numberText(*settings.density) : QString());
    for (QLineEdit* edit : m_coverage)
        edit->clear();
    if (const auto& c = settings.coverage) {
        const double shown[AreaLength + 1] = {c->pulseRate / 1000,  c->scanRate,         c->groundSpeed,
                                              c->sideOverlap * 100, c->areaWidth / 1000, c->areaLength / 1000};
        for (std::size_t i = 0; i < AreaLength + 1; ++i)
            if (shown[i] != 0 || i < SideOverlap)
                m_coverage[i]->setText(numberText(shown[i]));
    }
    for (const auto& [figure, field] : {std::pair{settings.maxRange, MaxRange},
                                        {settings.maxIncidence, MaxIncidence},
                                        {settings.beamDivergence, BeamDivergence}})
        if (figure)
            m_coverage[field]->setText(numberText(*figure));
    m_terrain[SlopeAcross]->setText(settings.slopeAcross != 0 ? numberText(settings.slopeAcross) : QString());
    m_terrain[SlopeAlong]->setText(settings.slopeAlong != 0 ? numberText(settings.slopeAlong) : QString());
    m_terrain[GroundElevation]->setText(settings.groundElevation ? numberText(*settings.groundElevation) : QString());
    for (QLineEdit* edit : m_mission)
        edit->clear();
    m_base->clear();
    m_station->clear();
    if (const auto& m = settings.mission) {
        m_mission[TurnTime]->setText(numberText(m->turnTime));
        if (m->ferrySpeed)
            m_mission[FerrySpeed]->setText(numberText(*m->ferrySpeed));
        if (m->costPerHour)
            m_mission[CostPerHour]->setText(numberText(*m->costPerHour));
        if (m->baseStationLimit)
            m_mission[BaselineLimit]->setText(numberText(*m->baseStationLimit / 1000));
        const auto pointText = [](const analysis::GeoPoint& p) {
            return QStringLiteral("%1, %2").arg(numberText(p.longitude), numberText(p.latitude));
        };
        if (m->base)
            m_base->setText(pointText(*m->base));
        if (m->baseStation)
            m_station->setText(pointText(*m->baseStation));
    }
    const int preset = m_preset->findText(QString::fromStdString(settings.targetPreset));
    const bool held = preset > 0 && TargetPresets()[static_cast<std::size_t>(preset)].holds(
                                        settings.rmseH, settings.rmseV, settings.density);
    m_preset->setCurrentIndex(held ? preset : 0);
    m_presetSource->setText(TargetPresets()[static_cast<std::size_t>(m_preset->currentIndex())].source);
    m_sources = QString::fromStdString(settings.sources);
    m_sourcedSet = doc.set;
    m_sourcesLabel->setText(m_sources.isEmpty() ? tr("your own figures") : m_sources);
    QStringList pairs;
    for (const analysis::Correlation& c : doc.correlations)
        pairs << QStringLiteral("%1,%2=%3").arg(symbolOf(c.first), symbolOf(c.second), numberText(c.r));
    m_correlations->setText(pairs.join(QStringLiteral("; ")));
    m_loading = false;
    emit changed();
}
