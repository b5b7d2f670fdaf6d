#include "report/ReportCharts.h"

#include "analysis/Uncertainty.h"
#include "report/PageWriter.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace report
{

namespace
{

const QColor kSeries(31, 95, 165);
const QColor kFlagged(200, 30, 30);
const QColor kExcluded(150, 150, 150);

// A value range mapped onto a span of the page, with round tick steps.
class Scale
{
public:
    // Round ends widen the range to whole ticks; otherwise it stays as given.
    Scale(double low, double high, double from, double to, bool roundEnds = true)
    {
        if (!(high > low)) {
            low -= 1.0;
            high += 1.0;
        }
        const double raw = (high - low) / 5.0;
        const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
        const double fraction = raw / magnitude;
        m_step = (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * magnitude;
        m_low = roundEnds ? std::floor(low / m_step) * m_step : low;
        m_high = roundEnds ? std::ceil(high / m_step) * m_step : high;
        m_from = from;
        m_to = to;
    }
    double map(double value) const
    {
        return m_from + (value - m_low) / (m_high - m_low) * (m_to - m_from);
    }
    QList<double> ticks() const
    {
        QList<double> values;
        for (double v = std::ceil(m_low / m_step) * m_step; v <= m_high + m_step * 1e-9;
             v += m_step)
            values.append(v);
        return values;
    }
    QString label(double value) const
    {
        const int decimals = m_step >= 1 ? 0 : int(std::ceil(-std::log10(m_step)));
        return QString::number(value, 'f', decimals);
    }

private:
    double m_low = 0, m_high = 1, m_step = 1, m_from = 0, m_to = 1;
};

constexpr double kLeftAxis = 44.0;
constexpr double kBottomAxis = 26.0;

QRectF plotArea(const QRectF &rect)
{
    return rect.adjusted(kLeftAxis, 6, -6, -kBottomAxis);
}

void drawAxes(QPainter &painter, const QRectF &plot, const Scale &x, const Scale &y,
              const QString &xTitle, const QString &yTitle)
{
    painter.setFont(PageWriter::font(7));
    painter.setPen(QPen(QColor(220, 220, 220), 0.5));
    for (double v : y.ticks())
        painter.drawLine(QPointF(plot.left(), y.map(v)), QPointF(plot.right(), y.map(v)));
    painter.setPen(QPen(Qt::black, 0.8));
    painter.drawRect(plot);
    for (double v : y.ticks()) {
        painter.drawText(QRectF(plot.left() - kLeftAxis, y.map(v) - 5, kLeftAxis - 4, 10),
                         Qt::AlignRight | Qt::AlignVCenter, y.label(v));
    }
    for (double v : x.ticks()) {
        painter.drawLine(QPointF(x.map(v), plot.bottom()), QPointF(x.map(v), plot.bottom() + 3));
        painter.drawText(QRectF(x.map(v) - 25, plot.bottom() + 3, 50, 10), Qt::AlignCenter,
                         x.label(v));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 13, plot.width(), 11), Qt::AlignCenter,
                     xTitle);
    painter.save();
    painter.translate(plot.left() - kLeftAxis + 1, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), 10), Qt::AlignCenter, yTitle);
    painter.restore();
}

} // namespace

void drawVelocityChart(QPainter &painter, const QRectF &rect, const QList<ReportString> &strings)
{
    double low = INFINITY, high = -INFINITY;
    int shots = 0;
    for (const ReportString &string : strings) {
        for (double v : string.shots.velocities) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        shots += int(string.shots.velocities.size());
    }
    if (shots == 0)
        return;
    const QRectF plot = plotArea(rect);
    const Scale x(0.5, shots + 0.5, plot.left(), plot.right(), false);
    const Scale y(low, high, plot.bottom(), plot.top());
    drawAxes(painter, plot, x, y, QStringLiteral("Shot, string after string"),
             QStringLiteral("Velocity (fps)"));
    int place = 0;
    for (const ReportString &string : strings) {
        const QList<double> &velocities = string.shots.velocities;
        if (velocities.isEmpty())
            continue;
        const analysis::StringFigures figures =
            analysis::stringFigures(velocities, string.notes.excludedShots());
        const double first = x.map(place + 0.5), last = x.map(place + velocities.size() + 0.5);
        if (place > 0) {
            painter.setPen(QPen(QColor(180, 180, 180), 0.5, Qt::DashLine));
            painter.drawLine(QPointF(first, plot.top()), QPointF(first, plot.bottom()));
        }
        if (figures.stats.mean) {
            painter.setPen(QPen(kSeries, 0.8));
            painter.drawLine(QPointF(first, y.map(*figures.stats.mean)),
                             QPointF(last, y.map(*figures.stats.mean)));
        }
        for (int shot = 1; shot <= velocities.size(); ++shot) {
            const QPointF at(x.map(place + shot), y.map(velocities.at(shot - 1)));
            if (figures.excluded.contains(shot)) {
                painter.setPen(QPen(kExcluded, 1.0));
                painter.drawLine(at + QPointF(-2.5, -2.5), at + QPointF(2.5, 2.5));
                painter.drawLine(at + QPointF(-2.5, 2.5), at + QPointF(2.5, -2.5));
                continue;
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(kSeries);
            painter.drawEllipse(at, 1.8, 1.8);
            if (figures.outliers.contains(shot)) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(kFlagged, 1.0));
                painter.drawEllipse(at, 4.0, 4.0);
            }
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::black);
        painter.setFont(PageWriter::font(6));
        painter.drawText(QRectF(first, plot.top() + 1, last - first, 8), Qt::AlignCenter,
                         QString::number(string.position));
        place += int(velocities.size());
    }
}

void drawLadderChart(QPainter &painter, const QRectF &rect, const analysis::Ladder &ladder,
                     const QString &valueTitle)
{
    if (ladder.rungs.isEmpty())
        return;
    double low = INFINITY, high = -INFINITY;
    for (const analysis::LadderRung &rung : ladder.rungs) {
        const double sd = rung.stats.sd.value_or(0.0);
        low = std::min({low, *rung.stats.mean - sd, rung.meanCi95 ? rung.meanCi95->low : low});
        high = std::max({high, *rung.stats.mean + sd, rung.meanCi95 ? rung.meanCi95->high : high});
    }
    const QRectF plot = plotArea(rect);
    const double step = ladder.rungs.size() > 1
                            ? (ladder.rungs.last().value - ladder.rungs.first().value) /
                                  (ladder.rungs.size() - 1) / 2
                            : 1.0;
    const Scale x(ladder.rungs.first().value - step, ladder.rungs.last().value + step, plot.left(),
                  plot.right());
    const Scale y(low, high, plot.bottom(), plot.top());
    for (const auto &[first, last] : ladder.flatStretches) {
        const double from = x.map(ladder.rungs.at(first).value) - 6;
        const double to = x.map(ladder.rungs.at(last).value) + 6;
        painter.fillRect(QRectF(from, plot.top(), to - from, plot.height()), QColor(255, 235, 160));
    }
    drawAxes(painter, plot, x, y, valueTitle, QStringLiteral("Mean velocity (fps)"));
    QPainterPath means;
    for (int i = 0; i < ladder.rungs.size(); ++i) {
        const analysis::LadderRung &rung = ladder.rungs.at(i);
        const double at = x.map(rung.value);
        const QPointF mean(at, y.map(*rung.stats.mean));
        i == 0 ? means.moveTo(mean) : means.lineTo(mean);
        if (rung.stats.sd) {
            painter.setPen(QPen(kExcluded, 0.8));
            painter.drawLine(QPointF(at, y.map(*rung.stats.mean - *rung.stats.sd)),
                             QPointF(at, y.map(*rung.stats.mean + *rung.stats.sd)));
        }
        if (rung.meanCi95) {
            painter.setPen(QPen(kSeries, 3.0));
            painter.drawLine(QPointF(at, y.map(rung.meanCi95->low)),
                             QPointF(at, y.map(rung.meanCi95->high)));
        }
        if (i > 0) {
            const double step = ladder.steps.at(i - 1).meanStep;
            const double middle = (x.map(ladder.rungs.at(i - 1).value) + at) / 2;
            painter.setPen(Qt::black);
            painter.setFont(PageWriter::font(6));
            painter.drawText(QRectF(middle - 20, plot.bottom() - 10, 40, 9), Qt::AlignCenter,
                             QStringLiteral("%1%2").arg(step >= 0 ? "+" : "").arg(step, 0, 'f', 1));
        }
    }
    painter.setPen(QPen(kSeries, 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(means);
    painter.setBrush(kSeries);
    for (const analysis::LadderRung &rung : ladder.rungs)
        painter.drawEllipse(QPointF(x.map(rung.value), y.map(*rung.stats.mean)), 2.2, 2.2);
    painter.setBrush(Qt::NoBrush);
}

void drawForceCurve(QPainter &painter, const QRectF &rect, const analysis::BfmCurve &curve)
{
    if (curve.rows.isEmpty())
        return;
    double maxDistance = 0, maxWeight = 0, minDistance = INFINITY;
    for (const analysis::BfmSample &row : curve.rows) {
        minDistance = std::min(minDistance, row.distance);
        maxDistance = std::max(maxDistance, row.distance);
        maxWeight = std::max(maxWeight, row.weight);
    }
    const QRectF plot = plotArea(rect);
    const Scale x(minDistance, maxDistance, plot.left(), plot.right());
    const Scale y(0.0, maxWeight, plot.bottom(), plot.top());
    drawAxes(painter, plot, x, y, QStringLiteral("Draw length (in)"),
             QStringLiteral("Draw weight (lb)"));
    QPainterPath path;
    for (int i = 0; i < curve.rows.size(); ++i) {
        const QPointF at(x.map(curve.rows.at(i).distance), y.map(curve.rows.at(i).weight));
        i == 0 ? path.moveTo(at) : path.lineTo(at);
    }
    painter.setPen(QPen(kSeries, 1.0));
    painter.drawPath(path);
}

} // namespace report
