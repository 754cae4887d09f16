// SPDX-License-Identifier: MIT
#include "LinesModel.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

using Outcome = std::variant<survey::LinesReport, QString>;

Outcome layOut(const analysis::SetDocument& document, const survey::LinesOptions& options) {
    try {
        return survey::planLines(document, "the profile", options);
    } catch (const std::exception& e) { // SurveyError, FileError, PROJ's and GDAL's refusals alike
        return QString::fromStdString(e.what());
    }
}

} // namespace

LinesModel::LinesModel(const PlanModel& plan, QObject* parent) : QObject(parent), m_plan(plan) {
    connect(&plan, &PlanModel::changed, this, &LinesModel::recompute);
    connect(&m_watcher, &QFutureWatcher<Outcome>::finished, this, &LinesModel::taken);
    recompute();
}

LinesModel::~LinesModel() { m_watcher.waitForFinished(); }

void LinesModel::setArea(const QString& path) {
    m_area = path;
    recompute();
}

void LinesModel::setDem(const QString& path) {
    m_dem = path;
    recompute();
}

void LinesModel::setHeading(std::optional<double> deg) {
    m_heading = deg;
    recompute();
}

void LinesModel::setRunIn(double metres) {
    m_runIn = metres;
    recompute();
}

void LinesModel::finish() {
    // Its outcome taken here even where the watcher's signal is still to come.
    for (;;) {
        m_watcher.waitForFinished();
        taken();
        if (!m_stale && !m_watcher.future().isRunning())
            return;
    }
}

void LinesModel::recompute() {
    m_lines.reset();
    if (m_watcher.future().isRunning()) {
        m_stale = true; // laid out again when this one ends
        m_problem = tr("Laying out the lines…");
        emit changed();
        return;
    }
    m_stale = false;
    if (m_area.isEmpty())
        m_problem = tr("Open an area (a polygon in GeoJSON, KML, GeoPackage or shapefile) to lay out its lines.");
    else if (!m_plan.current())
        m_problem = tr("No lines while the plan is not current: %1").arg(m_plan.problemField());
    else if (!m_plan.document()->planner->coverage)
        m_problem = tr("No lines without the coverage (pulse rate, scan rate, ground speed, side overlap): the "
                       "spacing comes from them.");
    else {
        survey::LinesOptions o;
        o.area = m_area.toStdString();
        o.dem = m_dem.toStdString();
        o.height = m_plan.focusHeight();
        o.heading = m_heading;
        o.runIn = m_runIn;
        m_problem = tr("Laying out the lines…");
        m_taken = false;
        m_watcher.setFuture(QtConcurrent::run(layOut, *m_plan.document(), o));
    }
    emit changed();
}

void LinesModel::taken() {
    // The future's own state: the watcher's says finished only once its signal was delivered.
    // Its result is copied, not taken: a future whose result is taken is waited for forever.
    const QFuture<Outcome> future = m_watcher.future();
    if (m_taken || !future.isFinished() || future.resultCount() == 0)
        return;
    m_taken = true;
    Outcome outcome = future.result();
    if (m_stale) {
        recompute();
        return;
    }
    if (auto* lines = std::get_if<survey::LinesReport>(&outcome)) {
        m_lines = std::move(*lines);
        m_problem.clear();
    } else
        m_problem = std::get<QString>(outcome);
    emit changed();
}
