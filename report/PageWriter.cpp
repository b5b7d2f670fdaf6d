#include "report/PageWriter.h"

#include <QFontMetricsF>

namespace report
{

namespace
{
constexpr double kMargin = 48.0;
} // namespace

PageWriter::PageWriter(QPainter &painter, QSizeF pagePoints, double dpi,
                       std::function<bool()> newPage)
    : m_painter(painter),
      m_area(kMargin, kMargin, pagePoints.width() - 2 * kMargin, pagePoints.height() - 2 * kMargin),
      m_newPage(std::move(newPage)), m_y(m_area.top())
{
    m_painter.scale(dpi / 72.0, dpi / 72.0);
    m_painter.setRenderHint(QPainter::Antialiasing);
}

bool PageWriter::reserve(double height)
{
    if (m_stopped)
        return false;
    if (m_y + height <= m_area.bottom() || m_y == m_area.top())
        return true;
    if (!m_newPage()) {
        m_stopped = true;
        return false;
    }
    ++m_page;
    m_y = m_area.top();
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
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
}

double PageWriter::drawText(const QFont &font, const QString &text, double x, double width,
                            int flags)
{
    const double height = textHeight(font, text, width);
    m_painter.setFont(font);
    m_painter.setPen(Qt::black);
    m_painter.drawText(QRectF(m_area.left() + x, m_y, width, height), flags | Qt::TextWordWrap,
                       text);
    return height;
}

} // namespace report
