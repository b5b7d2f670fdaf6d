// The analysis window's comparison of two strings: selected in the shot
// table, compared in a window of their own (CCompareDialog).

#include "analysisview/AnalysisWnd.h"
#include "analysisview/CompareDialog.h"
#include "analysisview/FigureTable.h"

#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

// The button starts disabled; a click calls CompareSelected and ignores the returned dialog, which
// deletes itself when closed.
QPushButton *CAnalysisWnd::CreateCompareButton(QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("Co&mpare..."), parent);
    button->setObjectName(QStringLiteral("compare"));
    button->setToolTip(QStringLiteral("Select two strings (Ctrl+click) to see whether the second "
                                      "differs from the first in its mean and its SD"));
    button->setEnabled(false);
    connect(button, &QPushButton::clicked, this, [this] { CompareSelected(); });
    return button;
}

// Sorted so the upper table row is always the first side, whatever order the rows were
// Ctrl+clicked in.
QList<int> CAnalysisWnd::SelectedShotRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_ctlShotTable->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

CCompareDialog *CAnalysisWnd::CompareSelected()
{
    const QList<int> rows = SelectedShotRows();
    // No selection, one row or three or more rows open nothing.
    if (rows.size() != 2)
        return nullptr;
    // The shots kept: what the table's figures are of.
    auto side = [this](int row) {
        const ShotEntry &entry = m_shots.at(row);
        QString name = QStringLiteral("%1, string %2").arg(entry.name).arg(entry.string.number);
        if (!entry.notes.label.isEmpty())
            name += QStringLiteral(" (%1)").arg(entry.notes.label);
        // With 2 of 10 shots left out, the name ends in " (2 shot(s) left out)" and the side gets
        // the 8 kept velocities, matching the table's figures.
        if (!entry.figures.excluded.isEmpty())
            name += QStringLiteral(" (%1 shot(s) left out)").arg(entry.figures.excluded.size());
        return CCompareDialog::Side{
            name, analysis::keptShots(entry.string.velocities, entry.figures.excluded)};
    };
    auto *dialog = new CCompareDialog(side(rows.at(0)), side(rows.at(1)), m_units, this);
    // The dialog is not modal and is freed when the user closes it, so callers must not keep the
    // returned pointer after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}
