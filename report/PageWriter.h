#pragma once

// Lays a report out on pages, top to bottom, in points (1/72 inch) whatever
// the device: a PDF writer or the image of the first page. A block that does
// not fit on what is left of the page starts the next one, so a block is
// never split.

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <functional>

namespace report
{

class PageWriter
{
public:
    // The painter is active on the device; dpi is the device's resolution.
    // newPage starts the next page, or says false when no more are wanted
    // (the image of the first page); drawing then stops.
    PageWriter(QPainter &painter, QSizeF pagePoints, double dpi, std::function<bool()> newPage);

    QPainter &painter() { return m_painter; }
    // The area inside the margins, in points.
    QRectF area() const { return m_area; }
    double width() const { return m_area.width(); }
    // The top of what is left of the page.
    double y() const { return m_y; }
    void advance(double points) { m_y += points; }
    // Room for a block of `height` points: on this page or the next. False
    // when no next page is wanted.
    bool reserve(double height);
    bool stopped() const { return m_stopped; }
    int page() const { return m_page; }

    // A font of `size` points.
    static QFont font(double size, bool bold = false);
    // The height of text wrapped to width.
    double textHeight(const QFont &font, const QString &text, double width) const;
    // Draws text wrapped to width at (x from the left margin, y()), returns its height.
    double drawText(const QFont &font, const QString &text, double x, double width,
                    int flags = Qt::AlignLeft);

private:
    QPainter &m_painter;
    QRectF m_area;
    std::function<bool()> m_newPage;
    double m_y = 0.0;
    int m_page = 1;
    bool m_stopped = false;
};

} // namespace report
