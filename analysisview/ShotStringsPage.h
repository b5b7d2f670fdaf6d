#pragma once

// The shot strings page of the analysis window: the strings open, one row
// each in a table over their figures (CShotTableModel), and a chart of
// every string's shots with its mean and ± 1 SD. The user labels a string,
// types its projectile's weight, a ladder value and notes, takes shots out
// of its figures with a reason and puts them back (from the row's menu or a
// shot's in the chart), and compares two strings selected. What the
// notebook keeps goes through the window's notebook.

#include "analysis/Ladder.h"
#include "analysis/Units.h"
#include "analysisview/ShotStringEntry.h"

#include <QList>
#include <QWidget>
#include <optional>

class CChartArea;
class CCompareDialog;
class CFigureView;
class CShotTableModel;
class CWindowNotebook;
class QChartView;
class QMenu;
class QTableView;

class CShotStringsPage : public QWidget
{
    Q_OBJECT

public:
    // defaultGrains: the projectile weight a newly opened string starts with
    // (0: none).
    CShotStringsPage(CWindowNotebook *notebook, double defaultGrains, QWidget *parent = nullptr);

    const QList<ShotStringEntry> &Entries() const { return m_entries; }
    analysis::UnitSystem Units() const { return m_units; }
    // Velocities are shown with 1 decimal in fps, 2 in m/s.
    int VelocityDecimals() const;
    QString LadderTitle() const { return m_ladderTitle; }
    void SetUnits(analysis::UnitSystem units);
    void SetLadderTitle(const QString &title);

    // A string is open when one of the same file with the same shots is: a
    // file written again since (a new download under the same name) opens
    // beside the old figures.
    bool IsOpen(const QString &path, const shots::ShotString &string) const;
    // Adds the file's strings that are not open; name: how the table names the file.
    void AddStrings(const shots::ShotFile &file, const QString &name);
    // Takes rows out of the analysis (the files stay as they are).
    void RemoveRows(QList<int> rows);
    int CurrentRow() const;
    // The rows selected, ascending.
    QList<int> SelectedRows() const;
    // Compares the two strings selected (the second against the first) in a
    // window of its own; null unless two are.
    CCompareDialog *CompareSelected();

    void SetCharted(int row, bool charted);
    void SetGrains(int row, double grains);
    notebook::StringNotes Notes(int row) const;
    bool ExcludeShot(int row, int shot, const QString &reason);
    bool RestoreShot(int row, int shot);
    void SetLabel(int row, const QString &label);
    void SetLadderValue(int row, std::optional<double> value);
    void SetNotesText(int row, const QString &notes);
    QMenu *CreateShotMenu(int row, int shot, QWidget *parent);

    // The shots flagged and those left out: shortly for the cell, fully
    // (with the reasons and what to do) for its tool tip.
    QString MarkedShots(const ShotStringEntry &entry, bool fully) const;
    // How the chart's legend and the ladder name a string: its number in
    // the table first, so that strings of one label are told apart whole
    // ("3: H4350 (loads.csv string 3)").
    QString ChartName(int row) const;
    // The strings with a ladder value, their kept shots in the units shown;
    // LadderInput::id indexes names.
    QList<analysis::LadderInput> LadderInputs(QStringList &names) const;

    // A typed number that is not taken, in the status bar.
    void TellNotTaken(const QString &problem);

    QTableView *Table() const;
    QChartView *ChartView() const { return m_ctlChart; }
    CChartArea *ChartArea() const { return m_ctlChartArea; }

signals:
    // A short-lived line for the status bar.
    void tell(const QString &text);
    // What is wrong with the number being typed, while it is; empty: nothing.
    void typingProblem(const QString &problem);
    // The strings or their figures changed.
    void changed();
    // The string of this row was taken out; the rows after it moved up.
    void rowRemoved(int row);
    // How many rows are selected now.
    void selectionChanged(int selected);

private:
    void Refresh();
    void DrawChart();
    void ChangeNotes(int row, const std::function<void(notebook::StringNotes &)> &change);
    void AddShotActions(QMenu *menu, int row);
    void OnChartMenu(const QPoint &at);
    // "2011.0 fps": a shot's velocity (1-based) in the units shown.
    QString ShotVelocity(const ShotStringEntry &entry, int shot) const;

    CWindowNotebook *m_notebook;
    double m_defaultGrains;
    analysis::UnitSystem m_units = analysis::UnitSystem::Unit;
    QString m_ladderTitle;
    QList<ShotStringEntry> m_entries;
    CShotTableModel *m_model = nullptr;
    CFigureView *m_ctlTable = nullptr;
    QChartView *m_ctlChart = nullptr;
    CChartArea *m_ctlChartArea = nullptr;
};
