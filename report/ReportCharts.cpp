/*
 * Draws the report's three charts with a painter whose unit is a point: every shot's velocity,
 * string after string; the mean velocity over a ladder's rungs; and a bow's force-draw curve. Each
 * chart maps its data through two Scale objects onto a plot area inside the given rectangle, has
 * drawAxes draw grid, frame, tick labels and titles, and then draws its marks. The velocity chart
 * merges shots that fall into the same half-point column or the same mark spot, so its drawing
 * cost follows the page area rather than the shot count. Velocities are handled in fps, and
 * lengths and forces in inches and pounds, converted to the chosen units only for display.
 */
#include "report/ReportCharts.h"

#include "report/PageWriter.h"

#include <QPainterPath>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

using analysis::Quantity;

namespace report
{

namespace
{

// Colours of the marks: kSeries for shots, means and the force curve; kFlagged for rings;
// kExcluded for crosses and SD bars; kSeparator for the dashed lines between strings.
const QColor kSeries(31, 95, 165);
const QColor kFlagged(200, 30, 30);
const QColor kExcluded(150, 150, 150);
const QColor kSeparator(180, 180, 180);

constexpr double kDotRadius = 1.8;
constexpr double kRingRadius = 4.0;
constexpr double kCrossHalf = 2.5;
// Room between the frame and the outermost marks, so that none is cut.
constexpr double kInset = kRingRadius + 1.0;
// The width of a column of the page over which shots are drawn as one.
constexpr double kColumn = 0.5;

// kLeftAxis and kBottomAxis are the room left of and below the plot for tick labels and axis
// titles. kKeyHeight is the extra band under the velocity chart for its key.
constexpr double kLeftAxis = 44.0;
constexpr double kBottomAxis = 26.0;
constexpr double kKeyHeight = 12.0;
constexpr double kTickSize = 7.0;
constexpr double kLabelSize = 7.0;

// A value range mapped onto a span of the page, with round tick steps.
class Scale
{
public:
    // Round ends widen the range to whole ticks; otherwise it stays as given.
    // `inset` points at either end of the span stay free of values.
    Scale(double low, double high, double from, double to, bool roundEnds = true,
          double inset = 0.0)
    {
        // An empty range, such as every shot at one velocity, is widened, as is one that is NaN:
        // low 2800 gives 28 on each side, and a value near zero gives 1. This keeps the step
        // positive and the map free of a division by zero.
        if (!(high > low)) {
            const double half = std::max(1.0, std::abs(low) * 0.01);
            low -= half;
            high += half;
        }
        // The inset in values, as the span will show them.
        const double padding = inset > 0.0 ? (high - low) * inset / std::abs(to - from) : 0.0;
        // For example, a range of 100 shown over a 200-point span with 5 points of inset gains 2.5
        // at each end.
        low -= padding;
        high += padding;
        // Aims at about five intervals, with the step rounded up to 1, 2 or 5 times a power of
        // ten. For 2400 to 2500, raw is 20, magnitude 10 and fraction 2, so the step is 20 and the
        // rounded ends stay 2400 and 2500.
        const double raw = (high - low) / 5.0;
        const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
        const double fraction = raw / magnitude;
        m_step = (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * magnitude;
        // Without roundEnds the span keeps the given ends exactly. The shot axis needs this, so
        // that its half-shot margins land on the plot's inset edges.
        m_low = roundEnds ? std::floor(low / m_step) * m_step : low;
        m_high = roundEnds ? std::ceil(high / m_step) * m_step : high;
        m_from = from;
        m_to = to;
    }
    double map(double value) const
    {
        // A linear map from values to page positions. The y axes pass plot.bottom() as `from`, so
        // larger values go up the page.
        return m_from + (value - m_low) / (m_high - m_low) * (m_to - m_from);
    }
    QList<double> ticks() const
    {
        QList<double> values;
        // Starts at the first multiple of the step not below m_low. The tolerance keeps the top
        // tick when repeated additions land a hair above m_high.
        for (double v = std::ceil(m_low / m_step) * m_step; v <= m_high + m_step * 1e-9;
             v += m_step)
            values.append(v);
        return values;
    }
    QString label(double value) const
    {
        // Decimals follow the step: a step of 0.05 gives 2, and a step of 20 gives 0.
        const int decimals = m_step >= 1 ? 0 : int(std::ceil(-std::log10(m_step)));
        // A value within a billionth of a step of zero prints as 0, so accumulated rounding never
        // shows -0.
        return QString::number(std::abs(value) < m_step * 1e-9 ? 0.0 : value, 'f', decimals);
    }

private:
    double m_low = 0, m_high = 1, m_step = 1, m_from = 0, m_to = 1;
};

QRectF plotArea(const QRectF &rect, double below = 0.0)
{
    // Leaves kLeftAxis on the left, 6 points at the top and right, and kBottomAxis plus `below` at
    // the bottom.
    return rect.adjusted(kLeftAxis, 6, -6, -kBottomAxis - below);
}

void drawAxes(QPainter &painter, const QRectF &plot, const Scale &x, const Scale &y,
              const QString &xTitle, const QString &yTitle, bool xTicks = true)
{
    painter.setFont(PageWriter::font(kTickSize));
    // Grid lines come first, so that the frame and the labels are drawn over them.
    painter.setPen(QPen(QColor(220, 220, 220), 0.5));
    for (double v : y.ticks())
        painter.drawLine(QPointF(plot.left(), y.map(v)), QPointF(plot.right(), y.map(v)));
    painter.setPen(QPen(Qt::black, 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    for (double v : y.ticks()) {
        painter.drawText(QRectF(plot.left() - kLeftAxis, y.map(v) - 5, kLeftAxis - 4, 10),
                         Qt::AlignRight | Qt::AlignVCenter, y.label(v));
    }
    if (xTicks) {
        for (double v : x.ticks()) {
            // Ticks that map outside the frame are skipped. The hundredth of a point of tolerance
            // keeps a tick that lies exactly on an edge.
            if (x.map(v) < plot.left() - 0.01 || x.map(v) > plot.right() + 0.01)
                continue;
            painter.drawLine(QPointF(x.map(v), plot.bottom()),
                             QPointF(x.map(v), plot.bottom() + 3));
            painter.drawText(QRectF(x.map(v) - 25, plot.bottom() + 3, 50, 10), Qt::AlignCenter,
                             x.label(v));
        }
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 13, plot.width(), 11), Qt::AlignCenter,
                     xTitle);
    painter.save();
    // The y title is turned a quarter turn anticlockwise and centred on the plot's height at the
    // left edge of the margin. save and restore undo the transform for later drawing.
    painter.translate(plot.left() - kLeftAxis + 1, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), 10), Qt::AlignCenter, yTitle);
    painter.restore();
}

void drawDot(QPainter &painter, const QPointF &at)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSeries);
    painter.drawEllipse(at, kDotRadius, kDotRadius);
    // The brush is reset so that shapes drawn afterwards are not filled.
    painter.setBrush(Qt::NoBrush);
}

void drawRing(QPainter &painter, const QPointF &at)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kFlagged, 1.0));
    painter.drawEllipse(at, kRingRadius, kRingRadius);
}

void drawCross(QPainter &painter, const QPointF &at)
{
    painter.setPen(QPen(kExcluded, 1.0));
    painter.drawLine(at + QPointF(-kCrossHalf, -kCrossHalf), at + QPointF(kCrossHalf, kCrossHalf));
    painter.drawLine(at + QPointF(-kCrossHalf, kCrossHalf), at + QPointF(kCrossHalf, -kCrossHalf));
}

// Marks drawn once per spot of the page: a million flagged shots cost no
// more than the few hundred places they can be seen at.
class MarkSpots
{
public:
    bool firstAt(const QPointF &at)
    {
        // Each coordinate is rounded to half a point, so marks closer than that share one spot; x
        // fills the high 32 bits of the key and y the low 32.
        const quint64 key =
            (quint64(quint32(qRound(at.x() * 2))) << 32) | quint32(qRound(at.y() * 2));
        if (m_spots.contains(key))
            return false;
        m_spots.insert(key);
        return true;
    }

private:
    QSet<quint64> m_spots;
};

// The shots of one column of the page: their lowest and highest.
struct Column {
    // Infinite starting bounds let the first add set both low and high.
    double low = INFINITY;
    double high = -INFINITY;
    int count = 0;
    void add(double y)
    {
        low = std::min(low, y);
        high = std::max(high, y);
        ++count;
    }
};

// The key to the marks, on one line centred under the chart.
void drawKey(QPainter &painter, const QRectF &line)
{
    painter.setFont(PageWriter::font(kLabelSize));
    const QFontMetricsF metrics(painter.font(), painter.device());
    // The summed width includes one trailing gap, which the centring adds back, so the visible
    // content is centred exactly. A key wider than the line starts at its left edge.
    constexpr double kSymbol = 16.0, kGap = 12.0;
    const QStringList words = {
        QStringLiteral("shot"), QStringLiteral("flagged by Grubbs' test, kept"),
        QStringLiteral("left out of the figures"), QStringLiteral("mean of the shots kept"),
        QStringLiteral("next string")};
    double width = 0.0;
    for (const QString &text : words)
        width += kSymbol + metrics.horizontalAdvance(text) + kGap;
    double x = line.left() + std::max(0.0, (line.width() - width + kGap) / 2);
    const double middle = line.center().y();
    for (int i = 0; i < words.size(); ++i) {
        const QPointF symbol(x + kSymbol / 2 - 2, middle);
        // Each case draws the symbol of the word at the same index in `words`, so the list and the
        // switch must change together.
        switch (i) {
        case 0:
            drawDot(painter, symbol);
            break;
        case 1:
            drawDot(painter, symbol);
            drawRing(painter, symbol);
            break;
        case 2:
            drawCross(painter, symbol);
            break;
        case 3:
            painter.setPen(QPen(kSeries, 0.8));
            painter.drawLine(symbol - QPointF(6, 0), symbol + QPointF(6, 0));
            break;
        default:
            painter.setPen(QPen(kSeparator, 0.5, Qt::DashLine));
            painter.drawLine(symbol - QPointF(0, 4), symbol + QPointF(0, 4));
        }
        x += kSymbol;
        const double textWidth = metrics.horizontalAdvance(words.at(i));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x, line.top(), textWidth + 1, line.height()), Qt::AlignVCenter,
                         words.at(i));
        x += textWidth + kGap;
    }
}

// Whether a shot number is in an ascending list, walking it along with the
// shots (each list is walked once per string).
class AscendingShots
{
public:
    explicit AscendingShots(const QList<int> &shots) : m_shots(shots) {}
    bool contains(int shot)
    {
        // The cursor only moves forward, so queries must come in ascending shot order over an
        // ascending list. A number below one already passed is then reported as absent.
        while (m_next < m_shots.size() && m_shots.at(m_next) < shot)
            ++m_next;
        return m_next < m_shots.size() && m_shots.at(m_next) == shot;
    }

private:
    const QList<int> &m_shots;
    qsizetype m_next = 0;
};

} // namespace

void drawVelocityChart(QPainter &painter, const QRectF &rect, const ReportSection &section,
                       analysis::UnitSystem units)
{
    // Figures and positions are indexed alongside strings, so each must hold at least one entry
    // per string.
    const QList<shots::ShotString> &strings = section.file.strings;
    const QList<analysis::StringFigures> &figures = section.figures.strings;
    const auto shown = [units](double fps) {
        return analysis::convert(Quantity::Velocity, fps, units);
    };
    double low = INFINITY, high = -INFINITY;
    qint64 shotCount = 0;
    for (const shots::ShotString &string : strings) {
        for (const shots::Shot &shot : string.shots) {
            const double v = shots::toFps(shot.velocity, string.unit);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        shotCount += string.shots.size();
    }
    // A chart with no shots at all draws nothing, not even its axes.
    if (shotCount == 0)
        return;
    const QRectF plot = plotArea(rect, kKeyHeight);
    // Shot k sits at x = k on an axis from 0.5 to count + 0.5 without rounding, kInset in from
    // each side so that edge marks are not cut. For example, 10 shots over a 400-point span are 40
    // points apart.
    const Scale x(0.5, double(shotCount) + 0.5, plot.left() + kInset, plot.right() - kInset, false);
    const Scale y(shown(low), shown(high), plot.bottom(), plot.top(), true, kInset);
    drawAxes(painter, plot, x, y, QStringLiteral("Shot, string after string"),
             QStringLiteral("Velocity (%1)").arg(analysis::unitName(Quantity::Velocity, units)));
    drawKey(painter, QRectF(plot.left(), rect.bottom() - kKeyHeight, plot.width(), kKeyHeight));

    // One column per half point of the plot's width, plus one for a shot on the right edge; for
    // example, 400 points gives 801 columns. columnOf clamps anything outside.
    const int columnCount = int(std::ceil(plot.width() / kColumn)) + 1;
    std::vector<Column> columns(static_cast<size_t>(columnCount));
    const auto columnOf = [&](double at) {
        return std::clamp(int((at - plot.left()) / kColumn), 0, columnCount - 1);
    };
    MarkSpots rings, crosses;
    QList<QPointF> ringsAt, crossesAt;
    QList<QLineF> means; // drawn over the shots, so that a long string's shows
    painter.setFont(PageWriter::font(kLabelSize));
    const QFontMetricsF metrics(painter.font(), painter.device());
    // lastLabelRight and lastSeparator hold the last label's right edge and the last separator's
    // x, so that labels and separators which would crowd them are skipped.
    double lastLabelRight = -INFINITY, lastSeparator = -INFINITY;
    qint64 place = 0;
    for (int i = 0; i < strings.size(); ++i) {
        const shots::ShotString &string = strings.at(i);
        const QList<shots::Shot> &stringShots = string.shots;
        if (stringShots.isEmpty())
            continue;
        const analysis::StringFigures &figure = figures.at(i);
        // first and last are the string's half-shot boundaries, so a separator drawn at first
        // falls between two strings' shots.
        const double first = x.map(double(place) + 0.5);
        const double last = x.map(double(place + stringShots.size()) + 0.5);
        // There is no separator before the first string, and none within 2 points of the last one
        // drawn.
        if (place > 0 && first - lastSeparator >= 2.0) {
            painter.setPen(QPen(kSeparator, 0.5, Qt::DashLine));
            painter.drawLine(QPointF(first, plot.top()), QPointF(first, plot.bottom()));
            lastSeparator = first;
        }
        // Only a string whose figures have a mean gets a mean line spanning it.
        if (figure.stats.mean)
            means.append(QLineF(first, y.map(shown(*figure.stats.mean)), last,
                                y.map(shown(*figure.stats.mean))));
        // Both lists are walked in step with the ascending, 1-based shot loop below.
        AscendingShots excluded(figure.excluded), flagged(figure.outliers);
        for (int shot = 1; shot <= stringShots.size(); ++shot) {
            const QPointF at(
                x.map(double(place + shot)),
                y.map(shown(shots::toFps(stringShots.at(shot - 1).velocity, string.unit))));
            // An excluded shot gets only a cross and does not enter the columns. A flagged shot
            // still counts as a shot and gets a ring over its dot.
            if (excluded.contains(shot)) {
                if (crosses.firstAt(at))
                    crossesAt.append(at);
                continue;
            }
            columns[size_t(columnOf(at.x()))].add(at.y());
            if (flagged.contains(shot) && rings.firstAt(at))
                ringsAt.append(at);
        }
        // The string's number over its middle, where it does not run into
        // the one before: with many narrow strings every second or third.
        const QString number = QString::number(section.positions.at(i));
        const double width = metrics.horizontalAdvance(number);
        const double middle = (first + last) / 2;
        // The label must begin at least 4 points after the last one drawn and end inside the plot.
        // It shows the string's position, not its index.
        if (middle - width / 2 >= lastLabelRight + 4 && middle + width / 2 <= plot.right()) {
            painter.setPen(Qt::black);
            painter.drawText(QRectF(middle - width / 2 - 1, plot.top() + 1, width + 2, 9),
                             Qt::AlignCenter, number);
            lastLabelRight = middle + width / 2;
        }
        place += stringShots.size();
    }
    // One dot a column where it holds one shot; where it holds more, a bar
    // as wide as a dot from the lowest to the highest, as their dots would
    // cover it.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kSeries, 2 * kDotRadius, Qt::SolidLine, Qt::RoundCap));
    for (int c = 0; c < columnCount; ++c) {
        const Column &column = columns[size_t(c)];
        if (column.count == 0)
            continue;
        const double at = plot.left() + (c + 0.5) * kColumn;
        // A spread under a hundredth of a point is drawn as a point. The round cap of a pen 2 *
        // kDotRadius wide turns the point into a dot and rounds both ends of a bar.
        if (column.count == 1 || column.high - column.low < 0.01)
            painter.drawPoint(QPointF(at, column.low));
        else
            painter.drawLine(QPointF(at, column.low), QPointF(at, column.high));
    }
    // Rings and crosses go over the dots and bars, and the mean lines over everything.
    for (const QPointF &at : std::as_const(ringsAt))
        drawRing(painter, at);
    for (const QPointF &at : std::as_const(crossesAt))
        drawCross(painter, at);
    // A darker shade of the series colour keeps a mean line visible over its string's dots.
    painter.setPen(QPen(kSeries.darker(160), 0.8));
    painter.drawLines(means);
}

// Expects the rungs in ascending value, each with a mean, since means are read without a check.
// ladder.steps must hold one entry per gap between rungs.
void drawLadderChart(QPainter &painter, const QRectF &rect, const analysis::Ladder &ladder,
                     const QString &valueTitle, analysis::UnitSystem units)
{
    if (ladder.rungs.isEmpty())
        return;
    const auto shown = [units](double fps) {
        return analysis::convert(Quantity::Velocity, fps, units);
    };
    double low = INFINITY, high = -INFINITY;
    for (const analysis::LadderRung &rung : ladder.rungs) {
        // The range covers each mean plus or minus its SD, with a missing SD counting as 0, and
        // the 95% interval when there is one.
        const double sd = rung.stats.sd.value_or(0.0);
        low = std::min({low, *rung.stats.mean - sd, rung.meanCi95 ? rung.meanCi95->low : low});
        high = std::max({high, *rung.stats.mean + sd, rung.meanCi95 ? rung.meanCi95->high : high});
    }
    const QRectF plot = plotArea(rect);
    // Half the average spacing between rungs pads each end: rungs at 40, 42 and 44 give a step of
    // 1 and an axis from 39 to 45 before rounding. A single rung pads 1 on each side.
    const double step = ladder.rungs.size() > 1
                            ? (ladder.rungs.last().value - ladder.rungs.first().value) /
                                  (ladder.rungs.size() - 1) / 2
                            : 1.0;
    const Scale x(ladder.rungs.first().value - step, ladder.rungs.last().value + step, plot.left(),
                  plot.right());
    const Scale y(shown(low), shown(high), plot.bottom(), plot.top(), true, kInset);
    // Each flat stretch is a pair of rung indices. It is shaded 6 points beyond its end rungs,
    // before the axes, so that the grid and frame are drawn over it.
    for (const auto &[first, last] : ladder.flatStretches) {
        const double from = x.map(ladder.rungs.at(first).value) - 6;
        const double to = x.map(ladder.rungs.at(last).value) + 6;
        painter.fillRect(QRectF(from, plot.top(), to - from, plot.height()), QColor(255, 235, 160));
    }
    drawAxes(
        painter, plot, x, y, valueTitle,
        QStringLiteral("Mean velocity (%1)").arg(analysis::unitName(Quantity::Velocity, units)));
    QPainterPath means;
    for (int i = 0; i < ladder.rungs.size(); ++i) {
        const analysis::LadderRung &rung = ladder.rungs.at(i);
        const double at = x.map(rung.value);
        const QPointF mean(at, y.map(shown(*rung.stats.mean)));
        // The mean path starts at the first rung and joins each later one.
        i == 0 ? means.moveTo(mean) : means.lineTo(mean);
        // A thin grey bar for the SD, then a thicker series-coloured bar for the 95% interval over
        // it.
        if (rung.stats.sd) {
            painter.setPen(QPen(kExcluded, 0.8));
            painter.drawLine(QPointF(at, y.map(shown(*rung.stats.mean - *rung.stats.sd))),
                             QPointF(at, y.map(shown(*rung.stats.mean + *rung.stats.sd))));
        }
        if (rung.meanCi95) {
            painter.setPen(QPen(kSeries, 3.0));
            painter.drawLine(QPointF(at, y.map(shown(rung.meanCi95->low))),
                             QPointF(at, y.map(shown(rung.meanCi95->high))));
        }
        // steps.at(i - 1) is the step into rung i. It is printed midway between the two rungs,
        // just above the bottom of the plot, with a sign when it is not negative: two decimals in
        // metric, one otherwise, such as +12.3.
        if (i > 0) {
            const double change = shown(ladder.steps.at(i - 1).meanStep);
            const double middle = (x.map(ladder.rungs.at(i - 1).value) + at) / 2;
            painter.setPen(Qt::black);
            painter.setFont(PageWriter::font(kLabelSize));
            painter.drawText(
                QRectF(middle - 20, plot.bottom() - 11, 40, 10), Qt::AlignCenter,
                QStringLiteral("%1%2")
                    .arg(change >= 0 ? "+" : "")
                    .arg(change, 0, 'f', units == analysis::UnitSystem::Metric ? 2 : 1));
        }
    }
    // The joining line is drawn first, so that the filled rung dots cover its ends.
    painter.setPen(QPen(kSeries, 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(means);
    painter.setBrush(kSeries);
    for (const analysis::LadderRung &rung : ladder.rungs)
        painter.drawEllipse(QPointF(x.map(rung.value), y.map(shown(*rung.stats.mean))), 2.2, 2.2);
    painter.setBrush(Qt::NoBrush);
}

void drawForceCurve(QPainter &painter, const QRectF &rect, const analysis::BfmCurve &curve,
                    const analysis::BowFigures &figures, analysis::UnitSystem units)
{
    // A curve without rows draws nothing.
    if (curve.rows.isEmpty())
        return;
    const auto distance = [units](double in) {
        return analysis::convert(Quantity::Length, in, units);
    };
    const auto weight = [units](double lb) {
        return analysis::convert(Quantity::Force, lb, units);
    };
    // maxWeight starts at 0, so the y range always runs from zero to the peak plus 10% headroom.
    double maxDistance = -INFINITY, maxWeight = 0, minDistance = INFINITY;
    for (const analysis::BfmSample &row : curve.rows) {
        minDistance = std::min(minDistance, row.distance);
        maxDistance = std::max(maxDistance, row.distance);
        maxWeight = std::max(maxWeight, row.weight);
    }
    const QRectF plot = plotArea(rect);
    const Scale x(distance(minDistance), distance(maxDistance), plot.left(), plot.right());
    const Scale y(0.0, weight(maxWeight) * 1.1, plot.bottom(), plot.top());
    const QString lengthUnit = analysis::unitName(Quantity::Length, units);
    const QString forceUnit = analysis::unitName(Quantity::Force, units);
    drawAxes(painter, plot, x, y, QStringLiteral("Draw distance (%1)").arg(lengthUnit),
             QStringLiteral("Draw weight (%1)").arg(forceUnit));
    const auto at = [&](const analysis::BfmSample &row) {
        return QPointF(x.map(distance(row.distance)), y.map(weight(row.weight)));
    };
    // The rows as a line, leaving out those that would land within a
    // fraction of a point of the last one drawn.
    const auto line = [&](qsizetype from, qsizetype to) {
        QPainterPath path;
        QPointF last;
        for (qsizetype i = from; i < to; ++i) {
            const QPointF point = at(curve.rows.at(i));
            if (i == from) {
                path.moveTo(point);
                last = point;
            } else if (i == to - 1 ||
                       std::abs(point.x() - last.x()) + std::abs(point.y() - last.y()) >= 0.3) {
                path.lineTo(point);
                last = point;
            }
        }
        return path;
    };
    // The stored energy: the draw, from the baseline to full draw.
    const qsizetype drawEnd = std::min<qsizetype>(figures.fullDrawRow + 1, curve.rows.size());
    QPainterPath stored = line(0, drawEnd);
    stored.lineTo(at({curve.rows.at(drawEnd - 1).distance, 0.0}));
    stored.lineTo(at({curve.rows.first().distance, 0.0}));
    stored.closeSubpath();
    // The same colour with an alpha of 45, so that the grid shows through the shading.
    painter.fillPath(stored, QColor(kSeries.red(), kSeries.green(), kSeries.blue(), 45));
    painter.setPen(QPen(kSeries, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line(0, curve.rows.size()));
    // The peak and the holding weight, labelled with their weights.
    painter.setFont(PageWriter::font(kLabelSize));
    const auto mark = [&](double in, double lb, const QString &label, bool square) {
        const QPointF point = at({in, lb});
        painter.setPen(QPen(Qt::black, 0.6));
        painter.setBrush(kSeries);
        if (square)
            painter.drawRect(QRectF(point - QPointF(2.5, 2.5), QSizeF(5, 5)));
        else
            painter.drawEllipse(point, 2.8, 2.8);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::black);
        // The label is centred in a 120-point box just above the mark.
        painter.drawText(QRectF(point.x() - 60, point.y() - 14, 120, 10), Qt::AlignCenter, label);
    };
    const auto weightText = [&](double lb) {
        return QStringLiteral("%1 %2").arg(QString::number(weight(lb), 'f', 1), forceUnit);
    };
    // When peak and holding fall on the same point with the same weight, one square with a joint
    // label replaces two overlapping marks.
    if (figures.peakIn == figures.fullDrawIn && figures.peakLb == figures.holdingLb) {
        mark(figures.peakIn, figures.peakLb,
             QStringLiteral("Peak and holding %1").arg(weightText(figures.peakLb)), true);
    } else {
        mark(figures.peakIn, figures.peakLb,
             QStringLiteral("Peak %1").arg(weightText(figures.peakLb)), true);
        mark(figures.fullDrawIn, figures.holdingLb,
             QStringLiteral("Holding %1").arg(weightText(figures.holdingLb)), false);
    }
}

} // namespace report
