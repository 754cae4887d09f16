// SPDX-License-Identifier: MIT
// A PDF laid out top to bottom on A4 pages: rich text that breaks between lines, charts and
// images at the page's width, a new page where the next does not fit. The planner's report and
// quorvel-report's share it.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QPdfWriter>
#include <QSizeF>
#include <QString>

class QChartView;
class QImage;

namespace report {

class PdfPages {
public:
    // A chart's size as laid out for paper: printed across the page's width, its text (about
    // 9 pt on screen) stays above 8 pt.
    static constexpr QSizeF kPrintedChart{600, 375};

    PdfPages(const QString& title, const QString& creator);
    ~PdfPages() = default;
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;
    PdfPages(PdfPages&&) = delete;
    PdfPages& operator=(PdfPages&&) = delete;

    void text(const QString& html);
    // The chart at kPrintedChart proportions, with its legend, as vectors.
    void chart(QChartView& view, double widthShare = 1.0);
    // At most the page's width, never enlarged beyond 150 dpi.
    void image(const QImage& image);
    // What follows starts a page of its own (a section whose heading should not be parted
    // from it).
    void newPage();
    // The PDF's bytes; empty where it could not be drawn.
    QByteArray finish();

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfWriter m_pdf;
    QPainter m_painter;
    QRectF m_page;
    double m_top = 0;
    void room(double height);
};

} // namespace report
