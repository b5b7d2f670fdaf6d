#include "report/ShotReport.h"

#include "analysis/BowAnalysis.h"
#include "analysis/Ladder.h"
#include "analysis/Uncertainty.h"
#include "report/PageWriter.h"
#include "report/ReportCharts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QStringList>

namespace report
{

namespace
{

constexpr double kBody = 8.0;
constexpr double kSmall = 7.0;
constexpr double kChartHeight = 190.0;

QString fixed(std::optional<double> value, int decimals = 1)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("–");
}

QString range(const std::optional<analysis::Interval> &interval)
{
    return interval ? QStringLiteral("%1 – %2").arg(fixed(interval->low), fixed(interval->high))
                    : QStringLiteral("–");
}

// The string table's columns: title and width in points.
struct Column {
    const char *title;
    double width;
};
constexpr Column kColumns[] = {{"String", 30},     {"Label", 100},       {"n", 20},
                               {"Mean", 44},       {"95 % of mean", 90}, {"SD", 32},
                               {"95 % of SD", 80}, {"ES", 36},           {"Skipped", 44}};

// One line of cells; returns its height.
double drawRow(PageWriter &page, const QStringList &cells, bool bold)
{
    double x = 0, height = 0;
    for (int i = 0; i < cells.size(); ++i) {
        const int align = i >= 2 ? Qt::AlignRight : Qt::AlignLeft;
        height = std::max(height, page.drawText(PageWriter::font(kBody, bold), cells.at(i), x,
                                                kColumns[i].width - 4, align));
        x += kColumns[i].width;
    }
    return height;
}

double drawHeaderRow(PageWriter &page)
{
    QStringList titles;
    for (const Column &column : kColumns)
        titles.append(QString::fromUtf8(column.title));
    const double height = drawRow(page, titles, true);
    page.painter().setPen(QPen(Qt::black, 0.6));
    page.painter().drawLine(QPointF(page.area().left(), page.y() + height + 1),
                            QPointF(page.area().right(), page.y() + height + 1));
    return height + 3;
}

// What is said under a string's row: its notes, flagged and excluded shots.
QString stringRemarks(const ReportString &string, const analysis::StringFigures &figures)
{
    QStringList remarks;
    if (string.notes.ladderValue)
        remarks.append(QStringLiteral("Ladder value %1.").arg(*string.notes.ladderValue));
    if (!string.notes.notes.isEmpty()) {
        const QString notes = string.notes.notes.trimmed();
        const bool closed = notes.endsWith(QLatin1Char('.')) || notes.endsWith(QLatin1Char('!')) ||
                            notes.endsWith(QLatin1Char('?'));
        remarks.append(QStringLiteral("Notes: ") + notes + (closed ? "" : "."));
    }
    const QList<double> &velocities = string.shots.velocities;
    for (int shot : figures.outliers) {
        remarks.append(QStringLiteral("Shot %1 (%2 fps) flagged: an outlier by Grubbs' test "
                                      "(two-sided, 5 %); kept in the figures.")
                           .arg(shot)
                           .arg(velocities.at(shot - 1), 0, 'f', 1));
    }
    for (int shot : figures.excluded) {
        remarks.append(QStringLiteral("Shot %1 (%2 fps) left out of the figures: %3.")
                           .arg(shot)
                           .arg(velocities.at(shot - 1), 0, 'f', 1)
                           .arg(string.notes.reasonFor(shot)));
    }
    return remarks.join(QLatin1Char(' '));
}

class ReportLayout
{
public:
    ReportLayout(PageWriter &page, const notebook::LadderAxis &axis) : m_page(page), m_axis(axis) {}

    void title(int fileCount)
    {
        m_page.advance(m_page.drawText(PageWriter::font(16, true), QStringLiteral("Quorvel report"),
                                       0, m_page.width()));
        m_page.advance(m_page.drawText(
            PageWriter::font(kSmall),
            QStringLiteral("%1 file(s), made %2 by Quorvel %3. Intervals are 95 % intervals: "
                           "the range that holds the true mean (or SD) of the load in 95 of "
                           "100 such strings.")
                .arg(fileCount)
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                .arg(QStringLiteral(QUORVEL_VERSION)),
            0, m_page.width()));
        m_page.advance(10);
    }

    void file(const ReportFile &file)
    {
        const QString heading = QFileInfo(file.path).fileName();
        const double height =
            m_page.textHeight(PageWriter::font(12, true), heading, m_page.width()) + 40;
        if (!m_page.reserve(height))
            return;
        m_page.advance(m_page.drawText(PageWriter::font(12, true), heading, 0, m_page.width()));
        m_page.advance(m_page.drawText(PageWriter::font(kSmall),
                                       QFileInfo(file.path).absoluteFilePath(), 0, m_page.width()) +
                       4);
        if (file.csv.kind == analysis::CsvKind::Bfm)
            bow(file.csv.curve);
        else
            shots(file.strings);
        m_page.advance(12);
    }

    void ladder(const QList<ReportFile> &files)
    {
        QList<analysis::LadderInput> inputs;
        QStringList names;
        for (const ReportFile &file : files) {
            for (const ReportString &string : file.strings) {
                if (!string.notes.ladderValue)
                    continue;
                inputs.append(
                    {*string.notes.ladderValue,
                     analysis::keptShots(string.shots.velocities, string.notes.excludedShots()),
                     int(names.size())});
                names.append(QStringLiteral("%1, string %2")
                                 .arg(QFileInfo(file.path).fileName())
                                 .arg(string.position));
            }
        }
        const analysis::Ladder ladder = analysis::ladder(inputs);
        if (ladder.rungs.size() < 3)
            return;
        const QString valueTitle = m_axis.title();
        if (!m_page.reserve(44 + kChartHeight))
            return;
        m_page.advance(m_page.drawText(PageWriter::font(12, true), QStringLiteral("Ladder"), 0,
                                       m_page.width()));
        m_page.advance(m_page.drawText(
            PageWriter::font(kSmall),
            QStringLiteral("Mean with its 95 % interval (thick) and ± 1 SD (thin) per value. "
                           "Shaded: flat stretches, where neighbouring means differ by less "
                           "than the 95 % interval of their difference."),
            0, m_page.width()));
        drawLadderChart(m_page.painter(),
                        QRectF(m_page.area().left(), m_page.y() + 4, m_page.width(), kChartHeight),
                        ladder, valueTitle);
        m_page.advance(kChartHeight + 8);
        for (int i = 0; i < ladder.rungs.size(); ++i) {
            const analysis::LadderRung &rung = ladder.rungs.at(i);
            QString line = QStringLiteral("%1 %2: mean %3 fps (%4), %5")
                               .arg(rung.value)
                               .arg(m_axis.unit, fixed(rung.stats.mean), range(rung.meanCi95),
                                    names.at(rung.id));
            if (i > 0) {
                const analysis::LadderStep &step = ladder.steps.at(i - 1);
                line += QStringLiteral("; step %1%2 fps%3")
                            .arg(step.meanStep >= 0 ? "+" : "")
                            .arg(step.meanStep, 0, 'f', 1)
                            .arg(step.flat ? QStringLiteral(", flat") : QString());
            }
            const double height = m_page.textHeight(PageWriter::font(kBody), line, m_page.width());
            if (!m_page.reserve(height))
                return;
            m_page.advance(m_page.drawText(PageWriter::font(kBody), line, 0, m_page.width()));
        }
    }

private:
    void shots(const QList<ReportString> &strings)
    {
        if (strings.isEmpty()) {
            m_page.advance(m_page.drawText(PageWriter::font(kBody),
                                           QStringLiteral("The file holds no strings."), 0,
                                           m_page.width()));
            return;
        }
        if (m_page.reserve(kChartHeight + 8)) {
            drawVelocityChart(
                m_page.painter(),
                QRectF(m_page.area().left(), m_page.y(), m_page.width(), kChartHeight), strings);
            m_page.advance(kChartHeight + 8);
        }
        m_page.advance(drawHeaderRow(m_page));
        const int headerPage = m_page.page();
        int page = headerPage;
        for (const ReportString &string : strings) {
            const analysis::StringFigures figures =
                analysis::stringFigures(string.shots.velocities, string.notes.excludedShots());
            const QStringList cells = {QString::number(string.shots.number),
                                       string.notes.label,
                                       QString::number(figures.stats.n),
                                       fixed(figures.stats.mean),
                                       range(figures.meanCi95),
                                       fixed(figures.stats.sd),
                                       range(figures.sdCi95),
                                       fixed(figures.stats.es),
                                       QString::number(string.skipped)};
            const QString remarks = stringRemarks(string, figures);
            const double remarksHeight =
                remarks.isEmpty()
                    ? 0
                    : m_page.textHeight(PageWriter::font(kSmall), remarks, m_page.width() - 34);
            const double rowHeight = m_page.textHeight(PageWriter::font(kBody), string.notes.label,
                                                       kColumns[1].width - 4);
            // A string's row and what is said of it stay on one page.
            if (!m_page.reserve(std::max(rowHeight, kBody * 1.3) + remarksHeight + 4))
                return;
            if (m_page.page() != page) {
                page = m_page.page();
                m_page.advance(drawHeaderRow(m_page));
            }
            m_page.advance(drawRow(m_page, cells, false));
            if (!remarks.isEmpty())
                m_page.advance(
                    m_page.drawText(PageWriter::font(kSmall), remarks, 34, m_page.width() - 34));
            m_page.painter().setPen(QPen(QColor(210, 210, 210), 0.4));
            m_page.painter().drawLine(QPointF(m_page.area().left(), m_page.y() + 2),
                                      QPointF(m_page.area().right(), m_page.y() + 2));
            m_page.advance(4);
        }
    }

    void bow(const analysis::BfmCurve &curve)
    {
        if (curve.rows.isEmpty()) {
            m_page.advance(m_page.drawText(PageWriter::font(kBody),
                                           QStringLiteral("The file holds no bow force curve."), 0,
                                           m_page.width()));
            return;
        }
        if (!m_page.reserve(kChartHeight + 90))
            return;
        drawForceCurve(m_page.painter(),
                       QRectF(m_page.area().left(), m_page.y(), m_page.width(), kChartHeight),
                       curve);
        m_page.advance(kChartHeight + 8);
        const analysis::BowFigures bow = analysis::bowFigures(curve);
        const QStringList lines = {
            QStringLiteral("Samples: %1").arg(bow.samples),
            QStringLiteral("Peak draw weight: %1 lb at %2 in")
                .arg(fixed(bow.peakLb, 2), fixed(bow.peakIn, 1)),
            QStringLiteral("Full draw: %1 in").arg(fixed(bow.fullDrawIn, 1)),
            QStringLiteral("Holding weight: %1 lb").arg(fixed(bow.holdingLb, 2)),
            QStringLiteral("Let-off: %1 %").arg(fixed(bow.letoffPct, 1)),
            QStringLiteral("Stored energy: %1 ft·lb (%2 ft·lb per lb of peak weight)")
                .arg(fixed(bow.storedEnergyFtLb, 2), fixed(bow.sePerLb, 3))};
        for (const QString &line : lines)
            m_page.advance(m_page.drawText(PageWriter::font(kBody), line, 0, m_page.width()));
    }

    PageWriter &m_page;
    notebook::LadderAxis m_axis;
};

void layOut(PageWriter &page, const QList<ReportFile> &files, const notebook::LadderAxis &axis)
{
    ReportLayout layout(page, axis);
    layout.title(int(files.size()));
    for (const ReportFile &file : files) {
        if (page.stopped())
            return;
        layout.file(file);
    }
    layout.ladder(files);
}

} // namespace

bool writeReport(const QList<ReportFile> &files, const notebook::LadderAxis &axis,
                 const QString &outPath, QString &error)
{
    const QPageSize a4(QPageSize::A4);
    const QSizeF points = a4.size(QPageSize::Point);
    if (outPath.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        const double dpi = 150.0;
        QImage image((points * dpi / 72.0).toSize(), QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            PageWriter page(painter, points, dpi, [] { return false; });
            layOut(page, files, axis);
        }
        if (!image.save(outPath, "PNG")) {
            error = QStringLiteral("cannot write %1").arg(outPath);
            return false;
        }
        return true;
    }
    QPdfWriter writer(outPath);
    writer.setPageSize(a4);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("Quorvel report"));
    writer.setCreator(QStringLiteral("Quorvel " QUORVEL_VERSION));
    QPainter painter;
    if (!painter.begin(&writer)) {
        error = QStringLiteral("cannot write %1").arg(outPath);
        return false;
    }
    PageWriter page(painter, points, writer.resolution(), [&writer] { return writer.newPage(); });
    layOut(page, files, axis);
    if (!painter.end()) {
        error = QStringLiteral("cannot write %1").arg(outPath);
        return false;
    }
    return true;
}

} // namespace report
