#pragma once

// A chart's legend as a list beside the chart instead of Qt Charts' own,
// which cuts its entries to "..." and drops those that do not fit: here
// every entry shows whole, one a line, and the list scrolls when there are
// more than fit (35 strings and more). Each entry has the mark its series
// is drawn with, and its name as its tool tip. For a saved chart the whole
// legend is drawn beside it, every entry.

#include <QListWidget>

class QChart;
class QPainter;

class CChartLegend : public QListWidget
{
    Q_OBJECT

public:
    explicit CChartLegend(QWidget *parent = nullptr);

    // The entries of the chart's series that its legend shows, in order;
    // the chart's own legend is hidden.
    void ShowEntriesOf(QChart *chart);
    QStringList Entries() const;

    // Every entry, one a line: the size it takes, and drawn at `at`.
    QSize WholeSize() const;
    void PaintWhole(QPainter &painter, QPoint at) const;

    // The height that shows its entries, up to `lines` of them.
    int HeightFor(int lines) const;
    QSize sizeHint() const override;

private:
    static constexpr int kMark = 16;  // the side of an entry's mark
    static constexpr int kGap = 6;    // between the mark and the name
    static constexpr int kBorder = 8; // around the whole legend drawn
    int LineHeight() const;
};
