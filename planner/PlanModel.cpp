// SPDX-License-Identifier: MIT
#include "PlanModel.h"

#include "FlightPlan.h"

#include <algorithm>

PlanModel::PlanModel(QObject* parent) : QObject(parent) {}

void PlanModel::setDocument(analysis::SetDocument document) {
    m_document = std::move(document);
    m_problem.clear();
    const std::vector<double>& heights = m_document->planner->heights;
    if (std::find(heights.begin(), heights.end(), m_height) == heights.end())
        m_height = heights.front();
    recompute();
}

void PlanModel::setProblem(const QString& problem) {
    m_problem = problem;
    m_report.reset();
    emit changed();
}

void PlanModel::setFocus(double height, double angle, std::size_t designObservation) {
    m_height = height;
    m_angle = angle;
    m_design = designObservation;
    if (m_problem.isEmpty() && m_document)
        recompute();
}

QString PlanModel::problemField() const {
    // Problems read "field: what is wrong".
    const qsizetype colon = m_problem.indexOf(QLatin1String(": "));
    return colon > 0 ? m_problem.left(colon) : m_problem;
}

double PlanModel::focusAngle() const {
    if (!m_document)
        return m_angle;
    const double half = m_document->planner->halfFieldOfView;
    return std::clamp(m_angle, -half, half);
}

void PlanModel::recompute() {
    analysis::PlanRequest request;
    request.sensors = m_document->set;
    request.correlations = m_document->correlations;
    request.settings = *m_document->planner;
    request.focusHeight = m_height;
    request.focusAngle = focusAngle();
    request.designObservation = m_design;
    try {
        m_report = analysis::evaluatePlan(request);
        m_problem.clear();
    } catch (const analysis::CorrelationError& e) {
        m_report.reset();
        m_problem = tr("Correlations: %1").arg(QString::fromStdString(e.what()));
    }
    emit changed();
}
