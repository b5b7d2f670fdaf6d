// The analysis window's comparison of two strings, on the offscreen
// platform: offered only when two strings are selected, the second compared
// against the first in the window's units, with the same sentence as
// "Quorvel compare".

#include "analysis/StringComparison.h"
#include "analysisview/AnalysisWnd.h"
#include "analysisview/CompareDialog.h"
#include "support/TestSupport.h"

#include <QPushButton>
#include <QTableView>
#include <QtTest>

using testsupport::ScopedWorkDir;
using testsupport::shotCsv;

namespace
{

const QList<double> kLoadA = {2765, 2772, 2768, 2774, 2770, 2767, 2773, 2769, 2771, 2771};
const QList<double> kLoadB = {2733, 2741, 2728, 2736, 2730, 2739, 2735, 2731, 2738, 2734};

void select(QTableView *table, const QList<int> &rows)
{
    table->clearSelection();
    for (int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

class TestCompareWindow : public QObject
{
    Q_OBJECT

private slots:
    void comparesTwoSelectedStrings()
    {
        ScopedWorkDir work;
        work.writeFile("loads.csv", shotCsv({kLoadA, kLoadB, {2770.0}}));
        CAnalysisWnd window;
        QVERIFY(window.OpenFile(work.filePath("loads.csv")));
        window.show();
        QTableView *table = window.Table(CAnalysisWnd::ShotView);
        auto *compare = window.findChild<QPushButton *>(QStringLiteral("compare"));
        QVERIFY(compare);
        QVERIFY(!compare->isEnabled());

        select(table, {1});
        QVERIFY(!compare->isEnabled());
        QVERIFY(!window.CompareSelected());

        select(table, {1, 0});
        QVERIFY(compare->isEnabled());
        CCompareDialog *dialog = window.CompareSelected();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->Sentence(),
                 analysis::comparisonSentence(*analysis::compareStrings(kLoadA, kLoadB)));
        QVERIFY2(dialog->Sentence().startsWith("The second load is 35.5 fps slower (95 % interval "
                                               "32.1 to 38.9 fps slower)"),
                 qPrintable(dialog->Sentence()));
        QVERIFY2(dialog->Text().contains("1. loads.csv, string 1: 10 shots, mean 2770.0 fps "
                                         "(95 %: 2768.0 to 2772.0)"),
                 qPrintable(dialog->Text()));
        // How many shots per load would tell loads this far apart, with the
        // pooled SD, at 80 % power.
        QVERIFY2(dialog->Text().contains(
                     "\nShots to tell such loads apart: 2 shots per load tell loads 35.5 fps apart "
                     "(two-sided test at 5 %, power 0.80 reached 0.993) when each has an SD of "
                     "3.5 fps.\n"),
                 qPrintable(dialog->Text()));
        dialog->close();

        // A string of one shot: the window says why there is nothing to say.
        select(table, {0, 2});
        dialog = window.CompareSelected();
        QVERIFY(dialog->Sentence().contains("2 shots or more"));
        dialog->close();

        // Metric: the same comparison in m/s.
        window.SetUnitSystem(analysis::UnitSystem::Metric);
        select(table, {0, 1});
        dialog = window.CompareSelected();
        QVERIFY2(
            dialog->Sentence().startsWith(
                QStringLiteral("The second load is %1 m/s slower").arg(35.5 * 0.3048, 0, 'f', 1)),
            qPrintable(dialog->Sentence()));
        QVERIFY2(dialog->Text().contains(QStringLiteral("2 shots per load tell loads %1 m/s apart")
                                             .arg(35.5 * 0.3048, 0, 'f', 1)),
                 qPrintable(dialog->Text()));
        dialog->close();
    }
};

QTEST_MAIN(TestCompareWindow)
#include "tst_comparewindow.moc"
