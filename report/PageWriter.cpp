/*
 * Implements the paged layout that PageWriter's declaration describes. A cursor m_y moves down the
 * area inside fixed margins. reserve() decides whether a block fits or a new page begins, and
 * startPage() resets the cursor and draws the page foot and any page header. While measuring,
 * drawing() is false, so the same calls only move the cursor and count pages in m_page.
 */
#include "report/PageWriter.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace report
{

namespace
{
constexpr double kMargin = 48.0;
constexpr double kFootSize = 7.0;
} // namespace

// The area is the page less a 48-point margin on every side: a 595 by 842 point page gives a 499
// by 746 area whose top left is at (48, 48).
PageWriter::PageWriter(QPainter &painter, QSizeF pagePoints, double dpi, int pageCount,
                       std::function<bool()> newPage)
    : m_painter(painter), m_pagePoints(pagePoints),
      m_area(kMargin, kMargin, pagePoints.width() - 2 * kMargin, pagePoints.height() - 2 * kMargin),
      m_pageCount(pageCount), m_newPage(std::move(newPage)), m_y(m_area.top())
{
    // Scaling by dpi/72 makes one painter unit one point on any device; at 300 dpi a unit is about
    // 4.17 device pixels.
    m_painter.setWorldTransform(QTransform::fromScale(dpi / 72.0, dpi / 72.0));
    m_painter.setRenderHint(QPainter::Antialiasing);
    startPage();
}

void PageWriter::startPage()
{
    m_y = m_area.top();
    if (drawing()) {
        m_painter.setFont(font(kFootSize));
        m_painter.setPen(Qt::black);
        // The foot is centred in a band twice the foot size high, around the middle of the bottom
        // margin: top at bottom + 24 - 7, 14 points high.
        m_painter.drawText(
            QRectF(m_area.left(), m_area.bottom() + kMargin / 2 - kFootSize, m_area.width(),
                   2 * kFootSize),
            Qt::AlignHCenter | Qt::AlignVCenter,
            QStringLiteral("Quorvel report, page %1 of %2").arg(m_page).arg(m_pageCount));
    }
    if (m_pageHeader)
        m_pageHeader();
}

bool PageWriter::stopRequested()
{
    // The request is asked only until it first says true, after which the stop sticks.
    // m_interrupted tells such a stop apart from a stop because no more pages are wanted.
    if (!m_stopped && m_stopRequest && m_stopRequest())
        m_stopped = m_interrupted = true;
    return m_interrupted;
}

bool PageWriter::reserve(double height)
{
    if (m_stopped || stopRequested())
        return false;
    // A block that starts at the top of a page is let through even when it is taller than the
    // area. Otherwise a blank page would be left before it, and the block now overflows the bottom
    // instead.
    if (m_y + height <= m_area.bottom() || m_y == m_area.top())
        return true;
    // While measuring, newPage is never called, but m_page still counts up; this is how the first
    // pass counts pages. When drawing and newPage says false, the layout ends without
    // interrupted().
    if (drawing() && !m_newPage()) {
        m_stopped = true;
        return false;
    }
    ++m_page;
    startPage();
    return true;
}

QFont PageWriter::font(double size, bool bold)
{
    // A pixel size, not a point size: the painter's scale already makes a
    // pixel a point on every device, which the device's resolution must not
    // scale again.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(qRound(size));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    // No ligatures: "fi" stays two letters, so that the PDF's text is found
    // by a search for "figures".
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

double PageWriter::textHeight(const QFont &font, const QString &text, double width) const
{
    const QFontMetricsF metrics(font, m_painter.device());
    // The height of the text wrapped into a box of the given width and practically unlimited
    // height.
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
}

double PageWriter::textWidth(const QFont &font, const QString &text) const
{
    const QFontMetricsF metrics(font, m_painter.device());
    return metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), 0, text).width();
}

double PageWriter::drawText(const QFont &font, const QString &text, double x, double width,
                            int flags)
{
    const double height = textHeight(font, text, width);
    if (drawing()) {
        m_painter.setFont(font);
        m_painter.setPen(Qt::black);
        m_painter.drawText(QRectF(m_area.left() + x, m_y, width, height), flags | Qt::TextWordWrap,
                           text);
    }
    return height;
}

bool PageWriter::drawFlowingText(const QFont &font, const QString &text, double x, double width)
{
    // Every line is laid out first, then each reserves its own height. This is what lets a
    // paragraph break between lines across pages.
    QTextLayout layout(text, font, m_painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (double top = 0.0;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0.0, top));
        top += line.height();
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (!reserve(line.height()))
            return false;
        if (drawing()) {
            m_painter.setPen(Qt::black);
            // QTextLine::draw adds the line's own position, so subtracting its y puts each line at
            // the cursor on whatever page it lands.
            line.draw(&m_painter, QPointF(m_area.left() + x, m_y - line.position().y()));
        }
        m_y += line.height();
    }
    return true;
}

void PageWriter::drawRule(const QPen &pen, double offset)
{
    // Nothing is drawn while measuring, and the cursor never moves here in either pass.
    if (!drawing())
        return;
    m_painter.setPen(pen);
    m_painter.drawLine(QPointF(m_area.left(), m_y + offset), QPointF(m_area.right(), m_y + offset));
}

} // namespace report
