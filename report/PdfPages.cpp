// SPDX-License-Identifier: MIT
#include "PdfPages.h"

#include <QAbstractTextDocumentLayout>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLegend>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace report {
namespace {

constexpr double kTextPoints = 8.5;
constexpr double kGap = 0.01; // between blocks, as a share of the page's height

} // namespace

PdfPages::PdfPages(const QString& title, const QString& creator) : m_buffer(&m_bytes), m_pdf(&m_buffer) {
    m_buffer.open(QIODevice::WriteOnly);
    m_pdf.setPageSize(QPageSize(QPageSize::A4));
    m_pdf.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    m_pdf.setResolution(300);
    m_pdf.setTitle(title);
    m_pdf.setCreator(creator);
    m_painter.begin(&m_pdf);
    m_page = m_painter.viewport();
}

void PdfPages::room(double height) {
    if (m_top > 0 && m_top + height > m_page.height()) {
        m_pdf.newPage();
        m_top = 0;
    }
}

void PdfPages::text(const QString& html) {
    QTextDocument text;
    QFont font = text.defaultFont();
    font.setPointSizeF(kTextPoints);
    text.setDefaultFont(font);
    text.setHtml(html);
    text.setTextWidth(m_page.width() / m_painter.device()->logicalDpiX() * 96); // laid out at screen scale
    const double scale = m_page.width() / text.textWidth();
    const double height = text.size().height() * scale;
    if (height <= m_page.height()) { // whole, on this page or the next
        room(height);
        m_painter.save();
        m_painter.translate(m_page.left(), m_top);
        m_painter.scale(scale, scale);
        text.drawContents(&m_painter);
        m_painter.restore();
        m_top += height + m_page.height() * kGap;
        return;
    }
    // Longer than a page: the document paginates itself, breaking between lines.
    room(m_page.height());
    const double pageText = m_page.height() / scale;
    text.setPageSize(QSizeF(text.textWidth(), pageText));
    const int pages = text.pageCount();
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            m_pdf.newPage();
        m_painter.save();
        m_painter.translate(m_page.left(), 0);
        m_painter.scale(scale, scale);
        m_painter.translate(0, -p * pageText);
        text.drawContents(&m_painter, QRectF(0, p * pageText, text.textWidth(), pageText));
        m_painter.restore();
    }
    // Where the last page's text ends.
    const QRectF last = text.documentLayout()->blockBoundingRect(text.lastBlock());
    m_top = (last.bottom() - (pages - 1) * pageText) * scale + m_page.height() * kGap;
}

void PdfPages::chart(QChartView& view, double widthShare) {
    const double width = m_page.width() * widthShare;
    const double height = width * kPrintedChart.height() / kPrintedChart.width();
    room(height);
    QChart* chart = view.chart();
    const QSizeF shown = chart->size();
    const bool legend = chart->legend()->isVisible();
    chart->legend()->show();      // on screen charts may share one legend; on paper each has its own
    chart->resize(kPrintedChart); // the same proportions whatever the window's size
    view.scene()->render(&m_painter, QRectF(m_page.left(), m_top, width, height).adjusted(4, 4, -4, -4),
                         chart->geometry());
    chart->resize(shown);
    chart->legend()->setVisible(legend);
    m_top += height;
}

void PdfPages::image(const QImage& image) {
    const double most = m_pdf.resolution() / 150.0;
    const double scale = std::min({m_page.width() / image.width(), m_page.height() / image.height(), most});
    const QSizeF size(image.width() * scale, image.height() * scale);
    room(size.height());
    m_painter.drawImage(QRectF(QPointF(m_page.left() + (m_page.width() - size.width()) / 2, m_top), size), image);
    m_top += size.height() + m_page.height() * kGap;
}

void PdfPages::newPage() {
    if (m_top > 0) {
        m_pdf.newPage();
        m_top = 0;
    }
}

QByteArray PdfPages::finish() {
    if (!m_painter.end())
        return {};
    return m_bytes;
}

} // namespace report
