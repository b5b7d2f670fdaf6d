/*
 * Builds a read-only dialog that compares two strings of shot velocities. For each side it works
 * out the string's figures and writes one line with the shot count, mean and SD, each with its 95
 * % interval. When the two strings can be compared, it adds lines for the difference of means, the
 * ratio of SDs and how many shots per load a test would need. Velocities stay in fps through every
 * calculation and are converted only when Figures turns them into text. The lines and the
 * plain-words sentence are kept in m_text and m_sentence as well as shown in two labels.
 */
#include "analysisview/CompareDialog.h"

#include "analysis/NumberText.h"
#include "analysis/ShotPlanning.h"
#include "analysis/Uncertainty.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace
{

using analysis::Quantity;

// Writes fps values as text in the unit system fixed at construction, so every figure in the
// dialog uses the same units.
class Figures
{
public:
    explicit Figures(analysis::UnitSystem units) : m_units(units) {}
    QString velocity(std::optional<double> fps) const
    {
        // The value is converted before it is given one decimal, so rounding happens in the shown
        // unit; an absent value is passed on as nullopt, unconverted.
        return analysis::fixedOrBlank(
            fps ? std::optional(analysis::convert(Quantity::Velocity, *fps, m_units))
                : std::nullopt,
            1);
    }
    QString range(const std::optional<analysis::Interval> &fps) const
    {
        // Both ends are written in the shown unit, as in "2810.4 to 2835.1"; an absent interval
        // reads "none".
        return fps ? QStringLiteral("%1 to %2").arg(velocity(fps->low), velocity(fps->high))
                   : QStringLiteral("none");
    }
    QString unit() const { return analysis::unitName(Quantity::Velocity, m_units); }
    // The shown-unit value of 1 fps. It goes with the unit name to the sentence builders, which
    // get their differences in fps.
    double perFps() const { return analysis::convert(Quantity::Velocity, 1.0, m_units); }

private:
    analysis::UnitSystem m_units;
};

// Three significant figures rather than fixed decimals, so a very small p does not print as zero.
QString pValue(std::optional<double> p)
{
    return analysis::significantOrBlank(p, 3);
}

// How many shots per load would tell loads as far apart as these two seem
// apart, at 80 % power, with the SD they share.
QString planLine(const analysis::StringStatistics &first, const analysis::StringStatistics &second,
                 double meanDiff, const Figures &show)
{
    const QString lead = QStringLiteral("Shots to tell such loads apart: ");
    const double difference = std::fabs(meanDiff);
    // first.sd and second.sd are dereferenced unchecked; the only call comes after compareStrings
    // has returned a comparison.
    const double sd = analysis::pooledSd(first.n, *first.sd, second.n, *second.sd);
    // The negated tests also catch NaN, so a zero or NaN difference or SD gives this line instead
    // of a plan.
    if (!(difference > 0.0) || !(sd > 0.0))
        return lead + QStringLiteral("none to plan, the means or the shots do not differ.");
    QString refusal;
    // When no plan can be made, planForDetection leaves its reason in refusal, and that reason
    // becomes the line's text.
    const std::optional<analysis::DetectionPlan> plan =
        analysis::planForDetection(sd, difference, analysis::kDefaultPlannedPower, refusal);
    if (!plan)
        return lead + refusal + QLatin1Char('.');
    return lead + analysis::detectionSentence(*plan, sd, difference, analysis::kDefaultPlannedPower,
                                              show.unit(), show.perFps(), 1);
}

} // namespace

CCompareDialog::CCompareDialog(const Side &first, const Side &second, analysis::UnitSystem units,
                               QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Compare strings"));
    const Figures show(units);
    QStringList lines;
    QList<analysis::StringStatistics> stats;
    int index = 1;
    // Sides are numbered 1 and 2 in this order, and the "2 − 1" and "2 / 1" lines below refer back
    // to those numbers.
    for (const Side &side : {first, second}) {
        const analysis::StringFigures figures = analysis::stringFigures(side.velocities);
        // Kept in side order for planLine: at(0) is the first string and at(1) the second.
        stats.append(figures.stats);
        // Once %1 to %3 are filled one at a time, the five-string arg fills %4 to %8 in order, so
        // %5, the unit, appears after both the mean and the SD.
        lines.append(QStringLiteral("%1. %2: %3 shots, mean %4 %5 (95 %: %6), SD %7 %5 (95 %: %8)")
                         .arg(index++)
                         .arg(side.name)
                         .arg(figures.stats.n)
                         .arg(show.velocity(figures.stats.mean), show.unit(),
                              show.range(figures.meanCi95), show.velocity(figures.stats.sd),
                              show.range(figures.sdCi95)));
    }
    // Absent when either string is too short, which is the case the else branch describes.
    const std::optional<analysis::StringComparison> comparison =
        analysis::compareStrings(first.velocities, second.velocities);
    if (comparison) {
        m_sentence = analysis::comparisonSentence(*comparison, show.unit(), show.perFps());
        // Second minus first, so a positive difference means the second string is faster.
        lines.append(QStringLiteral("Difference of means (2 − 1): %1 %2 (95 %: %3), p %4")
                         .arg(show.velocity(comparison->meanDiff), show.unit(),
                              show.range(comparison->meanDiffCi95), pValue(comparison->pMean)));
        // The ratio has no unit, so it is formatted directly with two decimals rather than through
        // Figures.
        lines.append(QStringLiteral("Ratio of SDs (2 / 1): %1 (95 %: %2), p %3")
                         .arg(analysis::fixedOrBlank(comparison->sdRatio, 2),
                              comparison->sdRatioCi95
                                  ? QStringLiteral("%1 to %2")
                                        .arg(QString::number(comparison->sdRatioCi95->low, 'f', 2),
                                             QString::number(comparison->sdRatioCi95->high, 'f', 2))
                                  : QStringLiteral("none"),
                              pValue(comparison->pSd)));
        // The signed difference is passed on; planLine takes its absolute value.
        lines.append(planLine(stats.at(0), stats.at(1), comparison->meanDiff, show));
    } else {
        m_sentence = QStringLiteral("Each string needs 2 shots or more to be compared.");
    }
    // The plain-text form holds the figures, a blank line, then the sentence, the same content the
    // two labels show.
    m_text = lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + m_sentence;

    auto *layout = new QVBoxLayout(this);
    // No word wrap, so each figure line stays on one line; the text can be selected for copying.
    auto *figures = new QLabel(lines.join(QLatin1Char('\n')), this);
    figures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *sentence = new QLabel(m_sentence, this);
    sentence->setWordWrap(true);
    QFont bold = sentence->font();
    bold.setBold(true);
    sentence->setFont(bold);
    sentence->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button emits rejected, which closes the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(figures);
    layout->addWidget(sentence);
    layout->addWidget(buttons);
}
