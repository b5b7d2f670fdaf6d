/*
 * Lays out a whole report on a PageWriter: a title block, a section per file, then a ladder
 * gathered across all files. A shot file gets a velocity chart, then a table of string figures
 * with remarks under each row. A bow force file gets its force curve and a list of figures. Shown
 * formats every number in the chosen units, and StringTable sizes its columns from all its rows
 * before any is drawn. Each block asks the page to reserve room for what must stay together, and a
 * refused reservation ends that block. layOut also stops when the page reports stopped.
 */
#include "report/ReportLayout.h"

#include "analysis/BowDesign.h"
#include "analysis/BowEfficiency.h"
#include "analysis/Ladder.h"
#include "analysis/NumberText.h"
#include "analysis/VirtualMass.h"
#include "report/PageWriter.h"
#include "report/ReportCharts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

using analysis::Quantity;
using analysis::UnitSystem;

namespace report
{

namespace
{

constexpr double kBody = 8.0;
constexpr double kSmall = 7.0;
constexpr double kHeading = 12.0;
// One height for the velocity chart, the force curve and the ladder chart.
constexpr double kChartHeight = 200.0;
// Remarks are drawn this far in from the left, under their row.
constexpr double kRemarksIndent = 34.0;
// Added to each column's width; drawCells then gives the text that width less the gap, so the gap
// separates neighbouring cells.
constexpr double kCellGap = 6.0;
// Flagged shots are listed one by one up to this many a string; the rest
// are counted.
constexpr int kFlaggedListed = 20;

// Numbers as the report shows them, in the units chosen.
class Shown
{
public:
    explicit Shown(UnitSystem units) : m_units(units) {}

    UnitSystem units() const { return m_units; }
    QString unit(Quantity quantity) const { return analysis::unitName(quantity, m_units); }
    // Metric velocities and masses get two decimals and the unit's own get one: 2770 fps shows as
    // "2770.0". Lengths always get one, energy per force three, and everything else two.
    int decimals(Quantity quantity) const
    {
        const bool metric = m_units == UnitSystem::Metric;
        switch (quantity) {
        case Quantity::Velocity:
        case Quantity::Mass:
            return metric ? 2 : 1;
        case Quantity::Length:
            return 1;
        case Quantity::EnergyPerForce:
            return 3;
        default:
            return 2;
        }
    }
    // unitValue is in the unit's own units (fps, grains, in, lb, ft·lb); the result is in the
    // system chosen.
    double value(Quantity quantity, double unitValue) const
    {
        return analysis::convert(quantity, unitValue, m_units);
    }
    // "2770.0", or the blank for a figure that is not defined.
    QString number(Quantity quantity, std::optional<double> unitValue) const
    {
        // An absent value stays absent, so fixedOrBlank shows its blank instead of a converted
        // number.
        return analysis::fixedOrBlank(unitValue ? std::optional(value(quantity, *unitValue))
                                                : std::nullopt,
                                      decimals(quantity));
    }
    // "2770.0 fps".
    QString withUnit(Quantity quantity, double unitValue) const
    {
        return number(quantity, unitValue) + QLatin1Char(' ') + unit(quantity);
    }
    QString velocityRange(const std::optional<analysis::Interval> &interval) const
    {
        // Both ends are formatted as velocities; an interval that is not defined shows kNoFigure.
        return interval ? QStringLiteral("%1 – %2").arg(number(Quantity::Velocity, interval->low),
                                                        number(Quantity::Velocity, interval->high))
                        : analysis::kNoFigure;
    }

private:
    UnitSystem m_units;
};

QString percent(double value)
{
    // One decimal and a spaced sign: 12.345 gives "12.3 %".
    return QString::number(value, 'f', 1) + QStringLiteral(" %");
}

// A sentence ends with its full stop, whatever the user typed.
QString sentence(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Only ".", "!" and "?" count as closing. "Windy " becomes "Windy." and "Windy!" stays as it
    // is; the text is always trimmed.
    const bool closed = trimmed.endsWith(QLatin1Char('.')) || trimmed.endsWith(QLatin1Char('!')) ||
                        trimmed.endsWith(QLatin1Char('?'));
    return closed ? trimmed : trimmed + QLatin1Char('.');
}

// A shot's velocity in fps.
double shotFps(const shots::ShotString &string, int shot)
{
    // Shots are numbered from 1, as in the figures' outlier and excluded lists, hence shot - 1.
    // The velocity is converted from the string's own unit.
    return shots::toFps(string.shots.at(shot - 1).velocity, string.unit);
}

// What is said under a string's row: what the file states, the projectile,
// the user's notes, and the shots flagged and left out with why.
QString stringRemarks(const shots::ShotString &string, const notebook::StringNotes &notes,
                      const analysis::StringFigures &figures, const Shown &shown)
{
    QStringList remarks;
    // The recording time is shown only when the file gave a valid one.
    if (string.recorded.isValid())
        remarks.append(QStringLiteral("Recorded %1.")
                           .arg(string.recorded.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    if (string.stated) {
        // The file's stated figures are brought to fps first, so Shown can convert them like the
        // computed ones.
        const shots::StatedFigures fps = string.stated->inFps(string.unit);
        QStringList stated;
        if (fps.mean)
            stated.append(
                QStringLiteral("mean %1").arg(shown.number(Quantity::Velocity, fps.mean)));
        if (fps.sd)
            stated.append(QStringLiteral("SD %1%2").arg(
                shown.number(Quantity::Velocity, fps.sd),
                fps.sdIsPopulation ? QStringLiteral(" (population, n)") : QString()));
        if (fps.es)
            stated.append(QStringLiteral("ES %1").arg(shown.number(Quantity::Velocity, fps.es)));
        // The sentence is added only when the file stated at least one figure.
        if (!stated.isEmpty())
            remarks.append(
                QStringLiteral("Stated by the file: %1 %2.")
                    .arg(stated.join(QStringLiteral(", ")), shown.unit(Quantity::Velocity)));
    }
    // A weight that is absent, zero or negative gives no projectile sentence. The energy is added
    // only when the mean is defined.
    if (const std::optional<double> grains = string.projectileGrains; grains && *grains > 0.0) {
        QString projectile =
            QStringLiteral("Projectile %1").arg(shown.withUnit(Quantity::Mass, *grains));
        if (figures.stats.mean)
            projectile +=
                QStringLiteral(": energy %1 at the mean velocity")
                    .arg(shown.withUnit(Quantity::Energy,
                                        analysis::kineticEnergyFtLb(*grains, *figures.stats.mean)));
        remarks.append(projectile + QLatin1Char('.'));
    }
    for (const QString &remark : string.remarks)
        remarks.append(sentence(remark));
    if (notes.ladderValue)
        remarks.append(QStringLiteral("Ladder value %1.").arg(*notes.ladderValue));
    if (!notes.notes.trimmed().isEmpty())
        remarks.append(QStringLiteral("Notes: ") + sentence(notes.notes));
    // At most kFlaggedListed outliers are named. With 25 flagged, shots 1 to 20 of the list are
    // named and "5 more shots flagged likewise" follows.
    for (int i = 0; i < figures.outliers.size() && i < kFlaggedListed; ++i) {
        const int shot = figures.outliers.at(i);
        remarks.append(QStringLiteral("Shot %1 (%2) flagged: an outlier by Grubbs' test "
                                      "(two-sided, 5 %); kept in the figures.")
                           .arg(shot)
                           .arg(shown.withUnit(Quantity::Velocity, shotFps(string, shot))));
    }
    if (figures.outliers.size() > kFlaggedListed)
        remarks.append(QStringLiteral("%1 more shots flagged likewise, kept in the figures.")
                           .arg(figures.outliers.size() - kFlaggedListed));
    // Every left-out shot is named, with the reason the string's exclusions give for it.
    for (int shot : figures.excluded) {
        remarks.append(QStringLiteral("Shot %1 (%2) left out of the figures: %3.")
                           .arg(shot)
                           .arg(shown.withUnit(Quantity::Velocity, shotFps(string, shot)))
                           .arg(string.exclusions.value(shot)));
    }
    // All remarks become one paragraph, sentences joined by single spaces.
    return remarks.join(QLatin1Char(' '));
}

// A table of strings: its columns sized to what they hold.
class StringTable
{
public:
    // The titles' order is the cell order that shots() uses for its rows. The velocity columns
    // carry the unit, e.g. "Mean (fps)".
    StringTable(PageWriter &page, const Shown &shown) : m_page(page)
    {
        const QString v = shown.unit(Quantity::Velocity);
        m_titles = {QStringLiteral("String"),
                    QStringLiteral("Label"),
                    QStringLiteral("n"),
                    QStringLiteral("Mean (%1)").arg(v),
                    QStringLiteral("95 % of mean"),
                    QStringLiteral("SD (%1)").arg(v),
                    QStringLiteral("95 % of SD"),
                    QStringLiteral("ES (%1)").arg(v),
                    QStringLiteral("Min (%1)").arg(v),
                    QStringLiteral("Max (%1)").arg(v),
                    QStringLiteral("Skipped")};
    }

    // Rows must all be added before fitColumns, since the widths come from every row.
    void addRow(const QStringList &cells) { m_rows.append(cells); }

    // Each column as wide as its widest cell and its title; the label takes
    // what is left and wraps. Titles wrap between words only where the page
    // is too narrow for them whole.
    void fitColumns()
    {
        const QFont body = PageWriter::font(kBody);
        const QFont bold = PageWriter::font(kBody, true);
        QList<double> cells(m_titles.size(), 0.0), whole(m_titles.size(), 0.0),
            words(m_titles.size(), 0.0);
        // The label column is skipped: it takes whatever width is left.
        for (const QStringList &row : std::as_const(m_rows)) {
            for (int i = 0; i < row.size(); ++i) {
                if (i != kLabel)
                    cells[i] = std::max(cells[i], m_page.textWidth(body, row.at(i)));
            }
        }
        for (int i = 0; i < m_titles.size(); ++i) {
            whole[i] = m_page.textWidth(bold, m_titles.at(i));
            // A title may wrap before its unit, never inside its words.
            const qsizetype unit = m_titles.at(i).indexOf(QStringLiteral(" ("));
            // The narrowest a title can wrap to is the wider of its part before " (" and its unit:
            // "Mean (fps)" needs the wider of "Mean" and "(fps)". Titles with no unit cannot wrap.
            words[i] = unit < 0 ? whole[i]
                                : std::max(m_page.textWidth(bold, m_titles.at(i).left(unit)),
                                           m_page.textWidth(bold, m_titles.at(i).mid(unit + 1)));
        }
        // Each column other than the label is the wider of its cells and its title, plus the gap.
        // The label gets the page width less all of those, which can come out below zero.
        const auto widths = [&](const QList<double> &titles) {
            QList<double> result;
            double used = 0.0;
            for (int i = 0; i < m_titles.size(); ++i) {
                result.append(i == kLabel ? 0.0 : std::max(cells[i], titles[i]) + kCellGap);
                used += result.last();
            }
            result[kLabel] = m_page.width() - used;
            return result;
        };
        constexpr double kLeastLabel = 70.0;
        // Whole titles are tried first. Only if that leaves the label under 70 are the titles
        // allowed to wrap. The label is then held to at least 70, even if the columns add up to
        // more than the page width.
        m_widths = widths(whole);
        if (m_widths[kLabel] < kLeastLabel)
            m_widths = widths(words);
        m_widths[kLabel] = std::max(m_widths[kLabel], kLeastLabel);
    }

    // The + 3 matches the rule and spacing that drawHeader advances past.
    double headerHeight() const { return rowHeight(m_titles, true) + 3; }
    // Heights depend on m_widths, so they are right only after fitColumns.
    double rowHeight(int row) const { return rowHeight(m_rows.at(row), false); }
    const QStringList &row(int row) const { return m_rows.at(row); }
    int rowCount() const { return int(m_rows.size()); }

    void drawHeader()
    {
        const double height = drawCells(m_titles, true);
        m_page.drawRule(QPen(Qt::black, 0.6), height + 1);
        m_page.advance(height + 3);
    }
    void drawRow(int row) { m_page.advance(drawCells(m_rows.at(row), false)); }

private:
    static constexpr int kLabel = 1;

    // A row is as tall as its tallest cell, wrapped to its column's width less the gap.
    double rowHeight(const QStringList &cells, bool bold) const
    {
        double height = 0.0;
        for (int i = 0; i < cells.size(); ++i)
            height = std::max(height, m_page.textHeight(PageWriter::font(kBody, bold), cells.at(i),
                                                        m_widths[i] - kCellGap));
        return height;
    }
    // Draws at the page's current position and returns the tallest cell's height without
    // advancing; the caller advances.
    double drawCells(const QStringList &cells, bool bold)
    {
        double x = 0, height = 0;
        for (int i = 0; i < cells.size(); ++i) {
            // Numbers to the right, the words to the left.
            const int align = i == 0 || i == kLabel ? Qt::AlignLeft : Qt::AlignRight;
            // A right-aligned cell starts one gap into its column, so the gap falls to the left of
            // the number. A left-aligned cell keeps it on the right.
            const double left = align == Qt::AlignRight ? x + kCellGap : x;
            height = std::max(height, m_page.drawText(PageWriter::font(kBody, bold), cells.at(i),
                                                      left, m_widths[i] - kCellGap, align));
            x += m_widths[i];
        }
        return height;
    }

    PageWriter &m_page;
    QStringList m_titles;
    QList<QStringList> m_rows;
    QList<double> m_widths;
};

class ReportLayout
{
public:
    ReportLayout(PageWriter &page, const ReportContent &content)
        : m_page(page), m_content(content), m_shown(content.units)
    {
    }

    // A stop is checked before each file and again before the ladder.
    void layOut()
    {
        title();
        for (const ReportSection &section : m_content.input.sections) {
            if (m_page.stopped())
                break;
            file(section);
        }
        if (!m_page.stopped())
            ladder();
    }

private:
    double lineHeight(double size) const
    {
        // "Xg" spans both ascender and descender, giving a full line's height at that size.
        return m_page.textHeight(PageWriter::font(size), QStringLiteral("Xg"), m_page.width());
    }

    void title()
    {
        m_page.advance(m_page.drawText(PageWriter::font(16, true), QStringLiteral("Quorvel report"),
                                       0, m_page.width()));
        const QString units =
            m_content.units == UnitSystem::Metric
                ? QStringLiteral("Figures in metric units (m/s, kg, cm, g, J).")
                : QStringLiteral("Figures in the unit's own units (fps, lb, in, grains, ft·lb).");
        const QString notes =
            m_content.withNotes
                ? QString()
                : QStringLiteral(" Without the notebook: no labels, notes or shots left out "
                                 "of the figures but the files' own.");
        // %4 is the units sentence and %5 the notebook sentence; %5 is empty when the notebook was
        // used.
        m_page.advance(m_page.drawText(
            PageWriter::font(kSmall),
            QStringLiteral("%1 file(s), made %2 by Quorvel %3. %4%5 Intervals are 95 % "
                           "intervals: the range that holds the true mean (or SD) of the load in "
                           "95 of 100 such strings.")
                .arg(m_content.input.sections.size())
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                .arg(QStringLiteral(QUORVEL_VERSION), units, notes),
            0, m_page.width()));
        m_page.advance(10);
    }

    // The file's heading and the line under it, kept on one page with the
    // `following` points of what comes first under them.
    bool heading(const shots::ShotFile &file, double following)
    {
        // The file name is shown large and the full path small under it.
        const QString name = QFileInfo(file.path).fileName();
        QString where = QFileInfo(file.path).absoluteFilePath();
        // Another chronograph's file says which; a download's own needs no word.
        if (file.format != QLatin1String("quorvel-csv") && !file.formatTitle.isEmpty())
            where += QStringLiteral(" (%1)").arg(file.formatTitle);
        const QFont big = PageWriter::font(kHeading, true);
        const double height = m_page.textHeight(big, name, m_page.width()) +
                              m_page.textHeight(PageWriter::font(kSmall), where, m_page.width()) +
                              4;
        // When the heading and `following` cannot be kept together, nothing is drawn and the
        // caller leaves the file out. The + 4 matches the space advanced after the path.
        if (!m_page.reserve(height + following))
            return false;
        m_page.advance(m_page.drawText(big, name, 0, m_page.width()));
        m_page.advance(m_page.drawText(PageWriter::font(kSmall), where, 0, m_page.width()) + 4);
        return true;
    }

    void file(const ReportSection &section)
    {
        if (section.file.isBowForce())
            bow(section);
        else
            shots(section);
        // Twelve points separate each file's section from the next.
        m_page.advance(12);
    }

    void nothingToShow(const shots::ShotFile &file, const QString &text)
    {
        // The heading is kept with one line of body text, the message under it.
        const double height = lineHeight(kBody);
        if (!heading(file, height))
            return;
        m_page.advance(m_page.drawText(PageWriter::font(kBody), text, 0, m_page.width()));
    }

    void shots(const ReportSection &section)
    {
        const shots::ShotFile &file = section.file;
        const QList<analysis::StringFigures> &figures = section.figures.strings;
        const QList<shots::ShotString> &strings = file.strings;
        if (strings.isEmpty())
            return nothingToShow(file, QStringLiteral("The file holds no strings."));
        StringTable table(m_page, m_shown);
        QStringList remarks;
        for (int i = 0; i < strings.size(); ++i) {
            const shots::ShotString &string = strings.at(i);
            // figures, notes and strings share one index, one entry per string, as reportInput
            // builds them.
            const analysis::StringStatistics &stats = figures.at(i).stats;
            table.addRow({QString::number(string.number), string.shownLabel(),
                          QString::number(stats.n), m_shown.number(Quantity::Velocity, stats.mean),
                          m_shown.velocityRange(figures.at(i).meanCi95),
                          m_shown.number(Quantity::Velocity, stats.sd),
                          m_shown.velocityRange(figures.at(i).sdCi95),
                          m_shown.number(Quantity::Velocity, stats.es),
                          m_shown.number(Quantity::Velocity, stats.min),
                          m_shown.number(Quantity::Velocity, stats.max),
                          QString::number(string.skipped)});
            remarks.append(stringRemarks(string, section.notes.at(i), figures.at(i), m_shown));
        }
        table.fitColumns();
        const double remarksWidth = m_page.width() - kRemarksIndent;
        // A row with the first lines of what is said of it: never apart.
        const auto rowBlock = [&](int row) {
            const double said = remarks.at(row).isEmpty()
                                    ? 0.0
                                    : std::min(m_page.textHeight(PageWriter::font(kSmall),
                                                                 remarks.at(row), remarksWidth),
                                               3 * lineHeight(kSmall));
            return table.rowHeight(row) + said + 4;
        };

        // The heading with the chart, the chart with the table's header and
        // its first row.
        if (!heading(file, kChartHeight + 8))
            return;
        // The chart is drawn only when the page draws, but the page advances either way, so the
        // layout is the same in both cases.
        if (m_page.drawing())
            drawVelocityChart(
                m_page.painter(),
                QRectF(m_page.area().left(), m_page.y(), m_page.width(), kChartHeight), section,
                m_content.units);
        m_page.advance(kChartHeight + 8);
        // Without room for the header and the first row block, the section ends after its chart.
        if (!m_page.reserve(table.headerHeight() + rowBlock(0)))
            return;
        table.drawHeader();
        // The lambda holds `table` by reference. It is cleared after the loop, before `table` goes
        // out of scope, and every path that sets it reaches that clear.
        m_page.setPageHeader([&table] { table.drawHeader(); });
        for (int row = 0; row < table.rowCount(); ++row) {
            // A row that cannot be reserved ends the table, as does remarks text that
            // drawFlowingText cannot finish.
            if (!m_page.reserve(rowBlock(row)))
                break;
            table.drawRow(row);
            if (!remarks.at(row).isEmpty() &&
                !m_page.drawFlowingText(PageWriter::font(kSmall), remarks.at(row), kRemarksIndent,
                                        remarksWidth))
                break;
            // A light grey rule, 2 points down, separates one row and its remarks from the next.
            m_page.drawRule(QPen(QColor(210, 210, 210), 0.4), 2);
            m_page.advance(4);
        }
        m_page.setPageHeader({});
    }

    QStringList bowLines(const ReportSection &section) const
    {
        // bow() has already checked that the curve has rows before these lines are made.
        const analysis::BfmCurve &curve = *section.file.curve;
        const analysis::BowFigures &bow = section.figures.bow;
        const auto force = [&](double lb) { return m_shown.withUnit(Quantity::Force, lb); };
        const auto length = [&](double in) { return m_shown.withUnit(Quantity::Length, in); };
        const auto energy = [&](double ftLb) { return m_shown.withUnit(Quantity::Energy, ftLb); };
        QStringList lines = {
            QStringLiteral("Samples: %1").arg(bow.samples),
            QStringLiteral("Peak draw weight: %1 at %2").arg(force(bow.peakLb), length(bow.peakIn)),
            QStringLiteral("Full draw: %1").arg(length(bow.fullDrawIn)),
            QStringLiteral("Holding weight: %1").arg(force(bow.holdingLb)),
            QStringLiteral("Let-off: %1")
                .arg(bow.letoffPct ? percent(*bow.letoffPct) : analysis::kNoFigure),
            QStringLiteral("Stored energy: %1 (%2 %3 per %4 of peak weight)")
                .arg(energy(bow.storedEnergyFtLb),
                     m_shown.number(Quantity::EnergyPerForce, bow.sePerLb),
                     m_shown.unit(Quantity::Energy), m_shown.unit(Quantity::Force))};
        // The storage factor shows as the blank when analysis gives none.
        const std::optional<double> storage = analysis::storageFactor(curve, bow);
        lines.append(QStringLiteral("Storage factor: %1 (1.0 for a straight-line spring)")
                         .arg(analysis::fixedOrBlank(storage, 3)));
        if (const auto loop = analysis::hysteresis(curve, bow))
            lines.append(QStringLiteral("Hysteresis: %1 (let down to %2)")
                             .arg(percent(loop->pct), length(loop->letdownToIn)));
        else
            lines.append(QStringLiteral("Hysteresis: ") + analysis::kNoFigure +
                         QStringLiteral(" (the file holds no let-down of two rows or more)"));
        // Each arrow's energy comes from its weight and speed, and is compared with the bow's
        // stored energy. The line then shows the efficiency as a percentage, or the reason it is
        // not possible, or no efficiency at all.
        const auto arrowLine = [&](const analysis::ArrowShot &arrow) {
            const double ke = analysis::kineticEnergyFtLb(arrow.grains, arrow.fps);
            const analysis::DynamicEfficiency efficiency =
                analysis::dynamicEfficiency(ke, bow.storedEnergyFtLb);
            QString line = QStringLiteral("Arrow %1 at %2: %3")
                               .arg(m_shown.withUnit(Quantity::Mass, arrow.grains),
                                    m_shown.withUnit(Quantity::Velocity, arrow.fps), energy(ke));
            if (efficiency.pct)
                line += QStringLiteral(", dynamic efficiency %1").arg(percent(*efficiency.pct));
            else if (efficiency.isImpossible())
                line +=
                    QStringLiteral(", dynamic efficiency not possible: ") + efficiency.impossible;
            return line;
        };
        if (section.arrows.arrow)
            lines.append(arrowLine(*section.arrows.arrow));
        const QList<analysis::ArrowShot> &arrows = section.arrows.fitArrows;
        // The virtual mass needs two or more arrows. Each arrow gets its line, then the fit, or
        // the reason the fit was refused.
        if (arrows.size() >= 2) {
            for (const analysis::ArrowShot &arrow : arrows)
                lines.append(arrowLine(arrow));
            const analysis::VirtualMassResult result = analysis::fitVirtualMass(arrows);
            if (result.fit)
                lines.append(QStringLiteral("Virtual mass: %1 (energy to arrow and limbs %2)")
                                 .arg(m_shown.withUnit(Quantity::Mass, result.fit->virtualMassGr),
                                      energy(result.fit->energyFtLb)));
            else
                lines.append(QStringLiteral("Virtual mass: ") + analysis::kNoFigure +
                             QStringLiteral(" (") + result.refusal + u')');
        }
        return lines;
    }

    void bow(const ReportSection &section)
    {
        const shots::ShotFile &file = section.file;
        if (file.curve->rows.isEmpty())
            return nothingToShow(file, QStringLiteral("The file holds no bow force curve."));
        const QStringList lines = bowLines(section);
        // Every figure line is measured, so the heading can reserve them together with the chart.
        // The lines are then drawn without reserving each one.
        double linesHeight = 0.0;
        for (const QString &line : lines)
            linesHeight += m_page.textHeight(PageWriter::font(kBody), line, m_page.width());
        // The heading, the curve and its figures on one page.
        if (!heading(file, kChartHeight + 8 + linesHeight))
            return;
        if (m_page.drawing())
            drawForceCurve(m_page.painter(),
                           QRectF(m_page.area().left(), m_page.y(), m_page.width(), kChartHeight),
                           *file.curve, section.figures.bow, m_content.units);
        m_page.advance(kChartHeight + 8);
        for (const QString &line : lines)
            m_page.advance(m_page.drawText(PageWriter::font(kBody), line, 0, m_page.width()));
    }

    void ladder()
    {
        QList<analysis::LadderInput> inputs;
        QStringList names;
        for (const ReportSection &section : m_content.input.sections) {
            // Only strings whose notes give a ladder value take part, gathered from every file.
            // The third field is the string's index in `names`, so rung.id names its string as
            // "file, string position".
            for (int i = 0; i < section.file.strings.size(); ++i) {
                const std::optional<double> value = section.notes.at(i).ladderValue;
                if (!value)
                    continue;
                const shots::ShotString &string = section.file.strings.at(i);
                inputs.append({*value,
                               analysis::keptShots(string.velocitiesFps(), string.excludedShots()),
                               int(names.size())});
                names.append(QStringLiteral("%1, string %2")
                                 .arg(QFileInfo(section.file.path).fileName())
                                 .arg(section.positions.at(i)));
            }
        }
        const analysis::Ladder ladder = analysis::ladder(inputs);
        // Fewer than three rungs give no ladder section at all.
        if (ladder.rungs.size() < 3)
            return;
        const QString about =
            QStringLiteral("Mean with its 95 % interval (thick) and ± 1 SD (thin) per value. "
                           "Shaded: flat stretches, where neighbouring means differ by less "
                           "than the 95 % interval of their difference.");
        const QFont big = PageWriter::font(kHeading, true);
        const QString title = QStringLiteral("Ladder");
        // The heading, what it shows, the chart and its first rung together.
        if (!m_page.reserve(m_page.textHeight(big, title, m_page.width()) +
                            m_page.textHeight(PageWriter::font(kSmall), about, m_page.width()) +
                            kChartHeight + 12 + lineHeight(kBody)))
            return;
        m_page.advance(m_page.drawText(big, title, 0, m_page.width()));
        m_page.advance(m_page.drawText(PageWriter::font(kSmall), about, 0, m_page.width()));
        if (m_page.drawing())
            drawLadderChart(
                m_page.painter(),
                QRectF(m_page.area().left(), m_page.y() + 4, m_page.width(), kChartHeight), ladder,
                m_content.input.axis.title(), m_content.units);
        m_page.advance(kChartHeight + 8);
        const QString v = m_shown.unit(Quantity::Velocity);
        for (int i = 0; i < ladder.rungs.size(); ++i) {
            const analysis::LadderRung &rung = ladder.rungs.at(i);
            QString line = QStringLiteral("%1 %2: mean %3 %4 (%5), %6")
                               .arg(rung.value)
                               .arg(m_content.input.axis.unit,
                                    m_shown.number(Quantity::Velocity, rung.stats.mean), v,
                                    m_shown.velocityRange(rung.meanCi95), names.at(rung.id));
            // steps holds one entry fewer than rungs; step i - 1 is from rung i - 1 to rung i. A
            // step of zero or more is given a "+": a step of 12.3 fps shows as "+12.3 fps". A
            // negative step carries its own sign, and ", flat" follows when the step is flat.
            if (i > 0) {
                const analysis::LadderStep &step = ladder.steps.at(i - 1);
                line += QStringLiteral("; step %1%2 %3%4")
                            .arg(step.meanStep >= 0 ? "+" : "")
                            .arg(m_shown.number(Quantity::Velocity, step.meanStep), v)
                            .arg(step.flat ? QStringLiteral(", flat") : QString());
            }
            // A rung line that cannot be reserved ends the ladder.
            if (!m_page.reserve(m_page.textHeight(PageWriter::font(kBody), line, m_page.width())))
                return;
            m_page.advance(m_page.drawText(PageWriter::font(kBody), line, 0, m_page.width()));
        }
    }

    PageWriter &m_page;
    const ReportContent &m_content;
    Shown m_shown;
};

} // namespace

void layOutReport(PageWriter &page, const ReportContent &content)
{
    // A fresh layout is made for each call, so nothing carries over from one report to the next.
    ReportLayout(page, content).layOut();
}

} // namespace report
