#pragma once

// Lays a report out on pages, top to bottom, in points (1/72 inch) whatever
// the device: a PDF writer or the image of the first page. A block that does
// not fit on what is left of the page starts the next one, so a block is
// never split; a paragraph that flows breaks between its lines.
//
// The same layout runs twice: first measuring (nothing is drawn, the pages
// are only counted), then drawing, so that every page's foot can say
// "page 2 of 5".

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
    // pageCount is 0 while measuring, else the pages the measuring counted.
    // newPage starts the next page when drawing, or says false when no more
    // are wanted (the image of the first page); laying out then stops.
    PageWriter(QPainter &painter, QSizeF pagePoints, double dpi, int pageCount,
               std::function<bool()> newPage);

    // Asked before every block: true ends the layout at once (a signal, a
    // closed window).
    void setStopRequest(std::function<bool()> stop) { m_stopRequest = std::move(stop); }
    // Drawn at the top of every page begun from now on (a table's header),
    // until cleared with an empty function.
    void setPageHeader(std::function<void()> header) { m_pageHeader = std::move(header); }

    QPainter &painter() { return m_painter; }
    bool drawing() const { return m_pageCount > 0; }
    // The area inside the margins, in points.
    QRectF area() const { return m_area; }
    double width() const { return m_area.width(); }
    // The top of what is left of the page, and what is left of it.
    double y() const { return m_y; }
    double room() const { return m_area.bottom() - m_y; }
    void advance(double points) { m_y += points; }
    // Room for a block of `height` points: on this page or the next. False
    // when no next page is wanted or the layout is to stop.
    bool reserve(double height);
    // True when laying out has ended: the last page wanted is full, or a stop
    // was requested (then also interrupted()).
    bool stopped() const { return m_stopped; }
    bool interrupted() const { return m_interrupted; }
    // Asks the stop request; true when the layout is to end.
    bool stopRequested();
    int page() const { return m_page; }

    // A font of `size` points.
    static QFont font(double size, bool bold = false);
    // The height and the width of text wrapped to width.
    double textHeight(const QFont &font, const QString &text, double width) const;
    double textWidth(const QFont &font, const QString &text) const;
    // Draws text wrapped to width at (x from the left margin, y()), returns its height.
    double drawText(const QFont &font, const QString &text, double x, double width,
                    int flags = Qt::AlignLeft);
    // A paragraph wrapped to width that may go on over the next pages, line
    // by line; advances past it. False when the layout stopped within it.
    bool drawFlowingText(const QFont &font, const QString &text, double x, double width);
    // A line across the area at y() + offset.
    void drawRule(const QPen &pen, double offset);

private:
    void startPage();

    QPainter &m_painter;
    QSizeF m_pagePoints;
    QRectF m_area;
    int m_pageCount;
    std::function<bool()> m_newPage;
    std::function<bool()> m_stopRequest;
    std::function<void()> m_pageHeader;
    double m_y = 0.0;
    int m_page = 1;
    bool m_stopped = false;
    bool m_interrupted = false;
};

} // namespace report
