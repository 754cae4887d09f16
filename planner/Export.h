// SPDX-License-Identifier: MIT
// Files the planner writes: plots as PNG and SVG, the sweep as CSV, a one-page PDF report.
// Each is written whole or not at all; on failure `error` says why.
#pragma once

#include "PlanReport.h"
#include "SetDocument.h"

#include <QImage>
#include <QString>

#include <vector>

class QChartView;
class QWidget;

bool exportPng(QWidget& page, const QString& path, QString& error);
bool exportSvg(QWidget& page, const QString& path, const QString& title, QString& error);
// One row per flying height and scan angle, in metres and degrees.
bool exportCsv(const analysis::PlanReport& report, const QString& path, QString& error);

struct ReportContent {
    QString title;
    const analysis::SetDocument* document = nullptr;
    QString verdictHtml;
    QString monteCarloHtml;             // the Monte Carlo check's verdict, when one was run
    std::vector<QChartView*> charts;    // one per row at full width, over as many pages as they need
    QString linesHtml;                  // the flight lines' summary and table, where there are lines
    QImage linesMap;                    // and their map
    QChartView* linesProfile = nullptr; // the ground along the line chosen on screen
};
bool exportPdf(const ReportContent& content, const QString& path, QString& error);
