/*
 * Replaces a chart's own legend with a list widget. `ShowEntriesOf` hides the chart's legend and
 * rebuilds one item per shown marker, with a mark drawn to match the series and a tool tip from
 * its series. On screen the list scrolls; `WholeSize` and `PaintWhole` lay out and draw every
 * item, one a line, for a saved picture. `sizeHint` and `HeightFor` give the width and height that
 * the chart area uses when it places the legend beside or below the chart.
 */
#include "analysisview/ChartLegend.h"

#include "analysisview/ChartParts.h"

#include <QAreaSeries>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QScatterSeries>
#include <QScrollBar>

#include <algorithm>

namespace
{

// The mark of a series as the chart draws it: a scatter series' marker, a
// line in its pen, an area's fill.
QPixmap markOf(QLegendMarker *marker, int side, qreal ratio)
{
    // The pixmap is made at device pixels and tagged with the ratio, so the mark stays sharp on
    // high-density screens; the mark is drawn 2 pixels in from each edge.
    QPixmap mark(QSize(side, side) * ratio);
    mark.setDevicePixelRatio(ratio);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(2, 2, side - 4, side - 4);
    QAbstractSeries *series = marker->series();
    if (auto *scatter = qobject_cast<QScatterSeries *>(series)) {
        painter.setPen(scatter->pen());
        painter.setBrush(scatter->brush());
        // Circles and rotated rectangles (drawn as a diamond) are matched; every other marker
        // shape is drawn as a square.
        if (scatter->markerShape() == QScatterSeries::MarkerShapeCircle) {
            painter.drawEllipse(box);
        } else if (scatter->markerShape() == QScatterSeries::MarkerShapeRotatedRectangle) {
            QPainterPath diamond;
            diamond.moveTo(box.center().x(), box.top());
            diamond.lineTo(box.right(), box.center().y());
            diamond.lineTo(box.center().x(), box.bottom());
            diamond.lineTo(box.left(), box.center().y());
            diamond.closeSubpath();
            painter.drawPath(diamond);
        } else {
            painter.drawRect(box);
        }
    } else if (auto *line = qobject_cast<QLineSeries *>(series)) {
        QPen pen = line->pen();
        // A thin pen is widened to at least 2.5 pixels so the line's colour can be seen in a small
        // mark; flat caps keep the line inside the box.
        pen.setWidthF(std::max<qreal>(pen.widthF(), 2.5));
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(box.left(), box.center().y()),
                         QPointF(box.right(), box.center().y()));
        // A line whose points show gets a dot of radius 3 at the middle.
        if (line->pointsVisible()) {
            painter.setBrush(pen.color());
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(box.center(), 3, 3);
        }
    } else if (auto *area = qobject_cast<QAreaSeries *>(series)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(area->brush());
        painter.drawRect(box);
    } else {
        // Any other kind of series uses the marker's own pen and brush.
        painter.setPen(marker->pen());
        painter.setBrush(marker->brush());
        painter.drawRect(box);
    }
    return mark;
}

} // namespace

CChartLegend::CChartLegend(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(kMark, kMark));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

void CChartLegend::ShowEntriesOf(QChart *chart)
{
    chart->legend()->setVisible(false);
    clear();
    for (QLegendMarker *marker : chart->legend()->markers()) {
        // Series kept out by `hideFromLegend` are found through the property set on the series.
        // Markers with no label are skipped too.
        if (analysisview::isHiddenFromLegend(marker->series()) || marker->label().isEmpty())
            continue;
        auto *entry = new QListWidgetItem(QIcon(markOf(marker, kMark, devicePixelRatioF())),
                                          marker->label(), this);
        entry->setToolTip(analysisview::legendToolTip(marker->series()));
    }
    // The entries changed, so the layout is told to ask for `sizeHint` again.
    updateGeometry();
}

QStringList CChartLegend::Entries() const
{
    QStringList entries;
    for (int i = 0; i < count(); ++i)
        entries << item(i)->text();
    return entries;
}

int CChartLegend::LineHeight() const
{
    // A line is as high as the text or the mark, whichever is taller, plus 4 pixels.
    return std::max(fontMetrics().height(), kMark) + 4;
}

QSize CChartLegend::WholeSize() const
{
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(item(i)->text()));
    // For example, three entries of which the widest is 100 pixels, with 20-pixel lines, give
    // 16+16+6+100 = 138 by 16+60 = 76. With no entries the size is invalid, so callers test
    // `count()` first.
    return count() == 0
               ? QSize()
               : QSize(2 * kBorder + kMark + kGap + widest, 2 * kBorder + count() * LineHeight());
}

void CChartLegend::PaintWhole(QPainter &painter, QPoint at) const
{
    painter.save();
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const int line = LineHeight();
    const int width = WholeSize().width() - 2 * kBorder;
    for (int i = 0; i < count(); ++i) {
        const QRect row(at.x() + kBorder, at.y() + kBorder + i * line, width, line);
        // Each mark is centred on its line, with the name after the mark and the gap, vertically
        // centred.
        item(i)->icon().paint(&painter,
                              QRect(row.left(), row.center().y() - kMark / 2, kMark, kMark));
        painter.drawText(row.adjusted(kMark + kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         item(i)->text());
    }
    painter.restore();
}

int CChartLegend::HeightFor(int lines) const
{
    const int line = count() > 0 ? sizeHintForRow(0) : fontMetrics().height();
    // Lines are clamped to between 1 and `lines`, so an empty legend keeps one line's height. For
    // example, six entries 22 pixels high with no frame and four lines give 4*22+4 = 92.
    return std::clamp(count(), 1, lines) * line + 2 * frameWidth() + 4;
}

QSize CChartLegend::sizeHint() const
{
    // As wide as the widest entry, so that every entry shows whole; as
    // high as the chart beside it allows, scrolled when the entries are more.
    const int widest = count() > 0 ? sizeHintForColumn(0) : 0;
    // Room for the vertical scroll bar is always kept, so that a scroll bar appearing does not
    // cover the ends of the names.
    return QSize(widest + 2 * spacing() + verticalScrollBar()->sizeHint().width() +
                     2 * frameWidth() + 2,
                 QListWidget::sizeHint().height());
}
