// The analysis window's notebook side: labels, ladder values and notes typed
// for strings, shots taken out of a string's figures with a reason and put
// back, the ladder of the strings with values, and the printable report of
// what is open. The notebook keeps them by the file's content, so the same
// file opened again, from anywhere, shows them; the file is never changed.

#include "analysisview/AnalysisWnd.h"
#include "analysisview/ChartArea.h"
#include "analysisview/ImportedFigures.h"
#include "analysisview/LadderPage.h"
#include "notebook/AppliedNotes.h"
#include "platform/ModalHost.h"
#include "report/ShotReport.h"

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QLineSeries>
#include <QMenu>
#include <QStatusBar>
#include <QTableWidget>

namespace
{

// The reasons offered for taking a shot out; "other" asks for words.
const char *const kReasons[] = {"misread", "flyer", "fouler"};

// The most distance, in pixels, between a click and the shot it means.
constexpr double kShotReach = 12.0;

} // namespace

// The string's number when the entry is the window's own file or its source has no label, else the
// source's label; a source labelled "A" from another format shows "A".
QString CAnalysisWnd::DefaultLabel(const ShotEntry &entry)
{
    return entry.ownFile || entry.source.label.isEmpty() ? QString::number(entry.string.number)
                                                         : entry.source.label;
}

// A label typed in the notes wins; an empty one falls back to DefaultLabel, so clearing a label
// brings the default back.
QString CAnalysisWnd::StringLabel(const ShotEntry &entry)
{
    return entry.notes.label.isEmpty() ? DefaultLabel(entry) : entry.notes.label;
}

// The row must be in range, as it is not checked here. With name "range.csv", string 3 and label
// "42 gr" this gives "42 gr (range.csv string 3)"; without a label, "range.csv string 3".
QString CAnalysisWnd::StringName(int row) const
{
    const ShotEntry &entry = m_shots.at(row);
    const QString place = QStringLiteral("%1 string %2").arg(entry.name).arg(entry.string.number);
    return entry.notes.label.isEmpty() ? place
                                       : QStringLiteral("%1 (%2)").arg(entry.notes.label, place);
}

// Used for every velocity this window shows, so metric shows two decimals and other units one.
int CAnalysisWnd::VelocityDecimals() const
{
    return m_units == analysis::UnitSystem::Metric ? 2 : 1;
}

// Shots are counted from 1, so shot 1 reads velocity 0, and shot must lie in 1..count.
QString CAnalysisWnd::ShotVelocity(const ShotEntry &entry, int shot) const
{
    return QStringLiteral("%1 %2").arg(Show(analysis::Quantity::Velocity,
                                            entry.string.velocities.at(shot - 1),
                                            VelocityDecimals()),
                                       Unit(analysis::Quantity::Velocity));
}

// The cell's text names each marked shot in short, flagged shots first and then those left out;
// the tooltip gives a full sentence for each. The cell is red only when a shot is flagged, and it
// cannot be edited because its flags leave out ItemIsEditable.
QTableWidgetItem *CAnalysisWnd::MarkedShotsCell(const ShotEntry &entry) const
{
    const analysis::StringFigures &figures = entry.figures;
    const auto velocity = [&](int shot) { return ShotVelocity(entry, shot); };
    QStringList shortly, fully;
    for (int shot : figures.outliers) {
        shortly << QStringLiteral("shot %1 flagged").arg(shot);
        fully << QStringLiteral("Shot %1 (%2) is flagged: an outlier by Grubbs' test "
                                "(two-sided, 5 %), kept in the figures.")
                     .arg(shot)
                     .arg(velocity(shot));
    }
    for (int shot : figures.excluded) {
        // The reason is read from the notes, while the list of shots left out comes from the
        // figures.
        const QString reason = entry.notes.reasonFor(shot);
        shortly << QStringLiteral("shot %1 out (%2)").arg(shot).arg(reason);
        fully << QStringLiteral("Shot %1 (%2) is left out of the figures: %3.")
                     .arg(shot)
                     .arg(velocity(shot), reason);
    }
    // With shot 4 flagged and shot 7 out as "flyer", the cell reads "shot 4 flagged; shot 7 out
    // (flyer)".
    auto *item = new QTableWidgetItem(shortly.join(QStringLiteral("; ")));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The hint is always the tooltip's last line, so a string with no marked shots still has a
    // tooltip.
    fully << QStringLiteral("Right-click the row or a shot in the chart to take a shot out or "
                            "put it back.");
    item->setToolTip(fully.join(QLatin1Char('\n')));
    if (!figures.outliers.isEmpty())
        item->setForeground(QColor(0xc0, 0x00, 0x00));
    return item;
}

// A row out of range gives empty notes rather than failing.
notebook::StringNotes CAnalysisWnd::StringNotes(int row) const
{
    return row >= 0 && row < m_shots.size() ? m_shots.at(row).notes : notebook::StringNotes();
}

// The change runs first on a copy of the window's notes, so the edit still holds in this window if
// the notebook cannot keep it. The same change is then handed to the notebook's update, and the
// notes it returns replace the copy. Because the change may run on more than one copy, it must
// make the same edit each time and not count on running once.
void CAnalysisWnd::ChangeNotes(int row, const std::function<void(notebook::StringNotes &)> &change)
{
    if (row < 0 || row >= m_shots.size())
        return;
    ShotEntry &changed = m_shots[row];
    notebook::StringNotes notes = changed.notes;
    change(notes);
    // The change is made on the notes as the notebook holds them now, read
    // again under its lock, so that what another Quorvel wrote since (the
    // command line, another window) is kept.
    notebook::Notebook book(m_notebook.path());
    // A problem reading the notebook is told, but the update is still tried.
    if (!book.message().isEmpty())
        TellNotebookProblem(book.message());
    QString error;
    // The notes are found by the content key and the string's position. Only the file's name, not
    // its folder, goes with them.
    if (const auto kept = book.update(changed.key, changed.position, change,
                                      QFileInfo(changed.file).fileName(), &error))
        notes = *kept;
    else
        TellNotebookProblem(QStringLiteral("The notes cannot be kept: %1. They hold in this "
                                           "window until it closes.")
                                .arg(error));
    // The window keeps the notebook just read, so later reads see what was written now.
    m_notebook = std::move(book);
    // The same string open twice (the file copied) shows the same notes.
    for (ShotEntry &entry : m_shots) {
        if (entry.key != changed.key || entry.position != changed.position)
            continue;
        entry.notes = notes;
        entry.figures = analysis::stringFigures(entry.string.velocities, notes.excludedShots());
    }
    Refresh();
}

// The status bar tells the problem every time; the message box shows only the first time in a
// window.
void CAnalysisWnd::TellNotebookProblem(const QString &problem)
{
    Tell(problem);
    if (m_toldNotebook)
        return; // once a window is enough; the status bar says it each time
    m_toldNotebook = true;
    platform::WindowMessageBox(this, problem, windowTitle(),
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// Refused for a row out of range, a shot outside 1..count, a shot already out or a blank reason.
// Nothing in the notes changes then.
bool CAnalysisWnd::ExcludeShot(int row, int shot, const QString &reason)
{
    if (row < 0 || row >= m_shots.size())
        return false;
    const ShotEntry &entry = m_shots.at(row);
    if (shot < 1 || shot > entry.string.velocities.size() ||
        entry.figures.excluded.contains(shot) || reason.trimmed().isEmpty())
        return false;
    // When the figures' n is 1 or less, the shot stays in, so the figures always keep at least one
    // shot.
    if (entry.figures.stats.n <= 1) {
        Tell(QStringLiteral("Shot %1 is the last one kept in the string; it stays.").arg(shot));
        return false;
    }
    // The reason is kept trimmed, and the list is kept in shot order: leaving out 5 and then 2
    // stores 2, 5.
    ChangeNotes(row, [&](notebook::StringNotes &notes) {
        notes.excluded.append({shot, reason.trimmed()});
        std::sort(notes.excluded.begin(), notes.excluded.end(),
                  [](const auto &a, const auto &b) { return a.shot < b.shot; });
    });
    // The name is read after the change, so a label that has just changed already shows here.
    Tell(QStringLiteral("Shot %1 of %2 is left out of the figures (%3).")
             .arg(shot)
             .arg(StringName(row), reason.trimmed()));
    return true;
}

// Only a shot that the figures show as left out can come back. Every exclusion stored for that
// shot is removed.
bool CAnalysisWnd::RestoreShot(int row, int shot)
{
    if (row < 0 || row >= m_shots.size() || !m_shots.at(row).figures.excluded.contains(shot))
        return false;
    ChangeNotes(row, [&](notebook::StringNotes &notes) {
        notes.excluded.removeIf([&](const notebook::Exclusion &e) { return e.shot == shot; });
    });
    Tell(QStringLiteral("Shot %1 of %2 is back in the figures.").arg(shot).arg(StringName(row)));
    return true;
}

// The label is kept trimmed; an empty label shows the default.
void CAnalysisWnd::SetLabel(int row, const QString &label)
{
    ChangeNotes(row, [&](notebook::StringNotes &notes) { notes.label = label.trimmed(); });
}

// No value takes the string off the ladder, since FillLadder skips strings without one.
void CAnalysisWnd::SetLadderValue(int row, std::optional<double> value)
{
    ChangeNotes(row, [&](notebook::StringNotes &notes) { notes.ladderValue = value; });
}

void CAnalysisWnd::SetNotesText(int row, const QString &text)
{
    ChangeNotes(row, [&](notebook::StringNotes &notes) { notes.notes = text.trimmed(); });
}

// Both parts are trimmed before they are compared, so "  Charge " and "Charge" count as no change
// and nothing is written. The window keeps the new axis even when saving it fails.
void CAnalysisWnd::SetLadderAxis(const notebook::LadderAxis &axis)
{
    const notebook::LadderAxis trimmed{axis.name.trimmed(), axis.unit.trimmed()};
    if (trimmed.name == m_ladderAxis.name && trimmed.unit == m_ladderAxis.unit)
        return;
    m_ladderAxis = trimmed;
    notebook::Notebook book(m_notebook.path());
    book.setLadderAxis(trimmed);
    QString error;
    if (!book.save(&error))
        TellNotebookProblem(QStringLiteral("The ladder's name cannot be kept: %1.").arg(error));
    m_notebook = std::move(book);
    Refresh();
}

// A menu is always returned, owned by parent; it is empty for a row or shot out of range. A shot
// left out gets only the action that puts it back. Any other shot gets a disabled heading, one
// action for each fixed reason and "other...". The title is what a parent menu shows for this
// menu.
QMenu *CAnalysisWnd::CreateShotMenu(int row, int shot, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    if (row < 0 || row >= m_shots.size() || shot < 1 ||
        shot > m_shots.at(row).string.velocities.size())
        return menu;
    const ShotEntry &entry = m_shots.at(row);
    const QString velocity = ShotVelocity(entry, shot);
    if (entry.figures.excluded.contains(shot)) {
        menu->setTitle(QStringLiteral("Shot %1: %2, left out (%3)")
                           .arg(shot)
                           .arg(velocity, entry.notes.reasonFor(shot)));
        // The actions keep the row and shot number as they were when the menu was built.
        menu->addAction(QStringLiteral("&Put shot %1 back into the figures").arg(shot), this,
                        [this, row, shot] { RestoreShot(row, shot); });
        return menu;
    }
    menu->setTitle(QStringLiteral("Shot %1: %2%3")
                       .arg(shot)
                       .arg(velocity, entry.figures.outliers.contains(shot)
                                          ? QStringLiteral(", flagged")
                                          : QString()));
    QAction *title =
        menu->addAction(QStringLiteral("Leave shot %1 out of the figures, as:").arg(shot));
    title->setEnabled(false);
    for (const char *reason : kReasons) {
        const QString text = QLatin1String(reason);
        menu->addAction(text, this, [this, row, shot, text] { ExcludeShot(row, shot, text); });
    }
    // A cancelled or blank answer leaves the shot in the figures; a given answer is trimmed by
    // ExcludeShot.
    menu->addAction(QStringLiteral("other..."), this, [this, row, shot] {
        platform::TextRequest request;
        request.caption = windowTitle();
        request.label = QStringLiteral("Why is shot %1 left out of the figures?").arg(shot);
        request.owner = this;
        const std::optional<QString> reason = platform::modalHost().askText(request);
        if (reason && !reason->trimmed().isEmpty())
            ExcludeShot(row, shot, *reason);
    });
    return menu;
}

// Adds a "Shots" submenu with one submenu per shot, each titled with its velocity, then a
// separator. Nothing is added for a bad row or an empty string.
void CAnalysisWnd::AddShotActions(QMenu *menu, int row)
{
    if (row < 0 || row >= m_shots.size() || m_shots.at(row).string.velocities.isEmpty())
        return;
    QMenu *shots = menu->addMenu(QStringLiteral("&Shots"));
    for (int shot = 1; shot <= m_shots.at(row).string.velocities.size(); ++shot) {
        QMenu *one = CreateShotMenu(row, shot, shots);
        shots->addMenu(one);
    }
    menu->addSeparator();
}

// Each shot of every charted string that has kept shots is placed as (shot number, velocity in the
// window's units) through the first series' axes, then mapped to the scene. The nearest one under
// kShotReach pixels from the click is chosen.
void CAnalysisWnd::OnShotChartMenu(const QPoint &at)
{
    // The shot nearest the click among the strings drawn, if near enough.
    QChart *chart = m_ctlShotChart->chart();
    if (chart->series().isEmpty())
        return;
    QAbstractSeries *anySeries = chart->series().first();
    // The click is mapped into scene coordinates, the same ones the shots are mapped to, so the
    // distances can be compared.
    const QPointF click = m_ctlShotChart->mapToScene(at);
    int nearestRow = -1, nearestShot = 0;
    // Only a strictly closer point replaces the one found, so a shot exactly 12 pixels away is not
    // chosen, and on a tie the earlier row and shot stay.
    double nearest = kShotReach;
    for (int row = 0; row < m_shots.size(); ++row) {
        const ShotEntry &entry = m_shots.at(row);
        if (!entry.charted || entry.figures.stats.n == 0)
            continue;
        for (int i = 0; i < entry.string.velocities.size(); ++i) {
            const double velocity = analysis::convert(analysis::Quantity::Velocity,
                                                      entry.string.velocities.at(i), m_units);
            const QPointF point =
                chart->mapToScene(chart->mapToPosition(QPointF(i + 1, velocity), anySeries));
            const double distance = QLineF(point, click).length();
            if (distance < nearest) {
                nearest = distance;
                nearestRow = row;
                nearestShot = i + 1;
            }
        }
    }
    if (nearestRow < 0)
        return;
    QMenu *menu = CreateShotMenu(nearestRow, nearestShot, this);
    // Nothing else holds this menu, so it deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A popup menu shows no title, so the title becomes a section above the first action.
    menu->insertSection(menu->actions().value(0), menu->title());
    menu->popup(m_ctlShotChart->viewport()->mapToGlobal(at));
}

// Only strings with a ladder value take part. Each one brings its shown velocities, less the shots
// left out, and an index into names, which is counted before that string's name is appended.
void CAnalysisWnd::FillLadder()
{
    QList<analysis::LadderInput> inputs;
    QStringList names;
    for (int row = 0; row < m_shots.size(); ++row) {
        const ShotEntry &entry = m_shots.at(row);
        if (!entry.notes.ladderValue)
            continue;
        inputs.append({*entry.notes.ladderValue,
                       analysis::keptShots(analysisview::shownVelocities(entry.source, m_units),
                                           entry.figures.excluded),
                       int(names.size())});
        names.append(ChartName(row));
    }
    m_ctlLadder->SetLadder(inputs, names, m_ladderAxis, Unit(analysis::Quantity::Velocity),
                           VelocityDecimals());
}

// fileOf returns the file already gathered for a path, or appends a new one, so files stay in the
// order first met. Its reference is used before the next call, because appending to the list may
// move its items.
bool CAnalysisWnd::SaveReport(const QString &path, QString &error) const
{
    // Every file open, in the order opened, with the strings still open,
    // their notes, projectile weights and a bow's arrows as the window shows
    // them, in the window's units.
    QList<report::ReportFile> files;
    const auto fileOf = [&](const QString &filePath) -> report::ReportFile & {
        for (report::ReportFile &file : files) {
            if (file.path == filePath)
                return file;
        }
        report::ReportFile file;
        file.path = filePath;
        files.append(file);
        return files.last();
    };
    for (const ShotEntry &entry : m_shots) {
        report::ReportFile &file = fileOf(entry.file);
        file.kind = analysis::CsvKind::Shots;
        if (!entry.ownFile)
            file.formatTitle = entry.format;
        report::ReportString string =
            report::reportString(entry.position, entry.source, entry.notes);
        // A weight of 0 or less goes into the report as no weight.
        string.grains = entry.grains > 0.0 ? std::optional(entry.grains) : std::nullopt;
        file.strings.append(string);
    }
    for (const BowEntry &bow : m_bows) {
        report::ReportFile &file = fileOf(bow.file);
        file.kind = analysis::CsvKind::Bfm;
        file.curve = bow.curve;
        // An arrow goes into the report only when both its weight and speed are given; the fit
        // arrows keep only those with both.
        if (bow.grains > 0.0 && bow.fps)
            file.arrows.arrow = analysis::ArrowShot{bow.grains, *bow.fps};
        file.arrows.fitArrows = CArrowFitPanel::Shots(bow.fitArrows);
    }
    // With no strings and no bows there are no files, and the report fails with a message rather
    // than writing an empty document.
    if (files.isEmpty()) {
        error = QStringLiteral("Nothing is open to report on.");
        return false;
    }
    report::ReportOptions options;
    options.units = m_units;
    // The file dialog has asked before a file is replaced.
    options.replace = true;
    return report::writeReport(files, m_ladderAxis, path, options, error) ==
           report::ReportOutcome::Written;
}

// Tells the user and returns when nothing is open, before any dialog is shown. A cancelled dialog
// does nothing.
void CAnalysisWnd::OnSaveReport()
{
    if (m_shots.isEmpty() && m_bows.isEmpty()) {
        Tell(QStringLiteral("Open a file first: the report is of the files open."));
        return;
    }
    platform::SaveFileRequest request;
    request.defaultSuffix = QStringLiteral("pdf");
    request.nameFilters = {QStringLiteral("PDF document (*.pdf)"),
                           QStringLiteral("PNG image of the first page (*.png)")};
    request.owner = this;
    const std::optional<QString> path = platform::modalHost().askSaveFileName(request);
    if (!path)
        return;
    QString error;
    // A failure that gave no reason still reports the path that could not be written; on success
    // the error stays empty.
    if (!SaveReport(*path, error) && error.isEmpty())
        error = QStringLiteral("cannot write %1").arg(*path);
    TellWritten(*path, error);
}
