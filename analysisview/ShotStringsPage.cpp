/*
 * Shows the open shot strings as a table over a velocity-by-shot chart, and keeps both in step
 * with the entries held in m_entries. Strings arrive through AddStrings, which skips those already
 * open and takes each one's notes from the window's notebook. Note edits go through ChangeNotes,
 * which stores them in the notebook and hands the result to every entry of the same string. Most
 * changes end in Refresh, which tells the model, redraws the chart and emits changed. The table's
 * and the chart's context menus build per-shot menus that take a shot out with a reason or put it
 * back.
 */
#include "analysisview/ShotStringsPage.h"

#include "analysis/Uncertainty.h"
#include "analysisview/ChartArea.h"
#include "analysisview/ChartLegend.h"
#include "analysisview/ChartParts.h"
#include "analysisview/CompareDialog.h"
#include "analysisview/FigureView.h"
#include "analysisview/ImportedFigures.h"
#include "analysisview/NumberCellDelegate.h"
#include "analysisview/ShotTableModel.h"
#include "analysisview/WindowNotebook.h"
#include "platform/ModalHost.h"

#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QLineSeries>
#include <QMenu>
#include <QScatterSeries>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using analysis::Quantity;
using analysisview::attach;

namespace
{

// The reasons offered for taking a shot out; "other" asks for words.
const char *const kReasons[] = {"misread", "flyer", "fouler"};

// The most distance, in pixels, between a click and the shot it means.
constexpr double kShotReach = 12.0;

// The shots the outlier test flags, ringed in red, and those the user left
// out of the figures, in grey: one legend entry each for all strings.
class ShotMarks
{
public:
    ShotMarks(QChart *chart, QValueAxis *x, QValueAxis *y) : m_chart(chart), m_x(x), m_y(y)
    {
        m_flagged->setName(QStringLiteral("Flagged by Grubbs' test (kept)"));
        m_flagged->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        m_flagged->setMarkerSize(17);
        m_flagged->setBrush(QColor(0xd0, 0x00, 0x00, 0x30));
        m_flagged->setPen(QPen(QColor(0xd0, 0x00, 0x00), 2.5));
        m_leftOut->setName(QStringLiteral("Left out of the figures"));
        m_leftOut->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
        m_leftOut->setMarkerSize(14);
        m_leftOut->setBrush(QColor(0x90, 0x90, 0x90));
        m_leftOut->setPen(QPen(Qt::white, 1));
    }
    ~ShotMarks()
    {
        // After draw, an attached pointer is null and deleting null does nothing, so each series
        // is freed exactly once: by the chart if drawn, here if not.
        delete m_flagged; // unless drawn
        delete m_leftOut;
    }
    ShotMarks(const ShotMarks &) = delete;
    ShotMarks &operator=(const ShotMarks &) = delete;
    void flag(int shot, double velocity) { m_flagged->append(shot, velocity); }
    void leaveOut(int shot, double velocity) { m_leftOut->append(shot, velocity); }
    void draw()
    {
        // An empty series is not attached, so the legend shows no entry for a kind of mark that no
        // string has.
        for (QScatterSeries **series : {&m_leftOut, &m_flagged}) {
            if ((*series)->count() == 0)
                continue;
            attach(m_chart, *series, m_x, m_y);
            *series = nullptr; // the chart's now
        }
    }

private:
    QChart *m_chart;
    QValueAxis *m_x;
    QValueAxis *m_y;
    // Owned here until draw hands it to the chart.
    QScatterSeries *m_flagged = new QScatterSeries;
    QScatterSeries *m_leftOut = new QScatterSeries;
};

// A side of the comparison: the shots kept, what the table's figures are of.
CCompareDialog::Side compareSide(const ShotStringEntry &entry)
{
    // Example: string 3 of loads.csv labelled H4350 with two shots out gives "loads.csv, string 3
    // (H4350) (2 shot(s) left out)".
    QString name = QStringLiteral("%1, string %2").arg(entry.name).arg(entry.string.number);
    if (!entry.string.userLabel.isEmpty())
        name += QStringLiteral(" (%1)").arg(entry.string.userLabel);
    if (!entry.figures.excluded.isEmpty())
        name += QStringLiteral(" (%1 shot(s) left out)").arg(entry.figures.excluded.size());
    // The side's shots are the kept velocities in fps, the same ones the table's figures describe.
    return CCompareDialog::Side{
        name, analysis::keptShots(entry.string.velocitiesFps(), entry.figures.excluded)};
}

} // namespace

CShotStringsPage::CShotStringsPage(CWindowNotebook *notebook, double defaultGrains, QWidget *parent)
    : QWidget(parent), m_notebook(notebook), m_defaultGrains(defaultGrains),
      m_ladderTitle(notebook->LadderAxis().title())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The table over the chart.
    auto *split = new QSplitter(Qt::Vertical, this);
    m_model = new CShotTableModel(this);
    m_ctlTable = new CFigureView(split);
    m_ctlTable->setObjectName(QStringLiteral("shotTable"));
    m_ctlTable->setModel(m_model);
    // Two strings are selected to be compared.
    m_ctlTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Both a selection change and a model reset report the count of selected rows, so listeners
    // also hear of the emptied selection after a reset.
    connect(m_ctlTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectionChanged(int(SelectedRows().size())); });
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { emit selectionChanged(int(SelectedRows().size())); });
    // Each number column gets its own delegate, parented to the table; the units come through the
    // lambda at each edit, so SetUnits needs no update of the delegates.
    const auto numbers = [this](int column, std::optional<Quantity> quantity) {
        auto *cells = new CNumberCellDelegate(
            quantity, [this] { return m_units; }, m_ctlTable);
        connect(cells, &CNumberCellDelegate::problemChanged, this,
                &CShotStringsPage::typingProblem);
        connect(cells, &CNumberCellDelegate::refused, this, &CShotStringsPage::TellNotTaken);
        m_ctlTable->setItemDelegateForColumn(column, cells);
    };
    // Grains are checked against the mass range; ladder values may be any finite number.
    numbers(CShotTableModel::Grains, Quantity::Mass);
    numbers(CShotTableModel::Ladder, std::nullopt); // any finite value

    // Delete removes the current row; with no current row CurrentRow gives -1, which RemoveRows
    // skips.
    auto *shortcut =
        new QShortcut(QKeySequence::Delete, m_ctlTable, [this] { RemoveRows({CurrentRow()}); });
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    m_ctlTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ctlTable, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A click below the last row gives -1 and no menu.
        const int row = m_ctlTable->rowAt(at.y());
        if (row < 0)
            return;
        // The menu lives on the stack and exec returns only when it closes, so it deletes its
        // per-shot submenus, which are its children, along with it.
        QMenu menu(this);
        AddShotActions(&menu, row);
        menu.addAction(QStringLiteral("&Remove from the analysis"), this,
                       [this, row] { RemoveRows({row}); });
        menu.exec(m_ctlTable->viewport()->mapToGlobal(at));
    });

    m_ctlChart = new QChartView(new QChart);
    m_ctlChart->setObjectName(QStringLiteral("shotChart"));
    m_ctlChart->setRenderHint(QPainter::Antialiasing);
    analysisview::keepLabelsWhole(m_ctlChart->chart());
    // A shot's menu: take it out of the figures with a reason, or put it back.
    m_ctlChart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ctlChart, &QWidget::customContextMenuRequested, this, &CShotStringsPage::OnChartMenu);
    m_ctlChartArea = new CChartArea(
        m_ctlChart,
        QStringLiteral("No shot strings yet. Open a download's shot CSV file or another "
                       "chronograph's file with \"Open...\" (or drop it here), or choose a "
                       "download in History and press \"Open\"."),
        split, new CChartLegend);
    // Room for the chart first: a few rows of the table show its figures.
    split->setSizes({220, 560});
    layout->addWidget(split);
    // With no entries yet, this draws an empty chart and shows the placeholder text in its place.
    Refresh();
}

QTableView *CShotStringsPage::Table() const
{
    return m_ctlTable;
}

int CShotStringsPage::VelocityDecimals() const
{
    return m_units == analysis::UnitSystem::Metric ? 2 : 1;
}

void CShotStringsPage::SetUnits(analysis::UnitSystem units)
{
    // Entries keep fps, so a change of units changes only the display, and the refresh redraws in
    // the new units.
    m_units = units;
    Refresh();
}

void CShotStringsPage::SetLadderTitle(const QString &title)
{
    m_ladderTitle = title;
    // DrawChart does not use the ladder title, so only the table is told.
    m_model->Changed();
}

void CShotStringsPage::Refresh()
{
    m_model->Changed();
    DrawChart();
    m_ctlChartArea->ShowChart(!m_entries.isEmpty());
    emit changed();
}

bool CShotStringsPage::IsOpen(const QString &path, const shots::ShotString &string) const
{
    // Paths are compared in canonical form, so the same file reached by another path counts as
    // open; the string's number and velocities must match too, so a file changed since it was
    // opened can add its new strings.
    const QString file = QFileInfo(path).canonicalFilePath();
    const QList<double> velocities = string.velocitiesFps();
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const ShotStringEntry &entry) {
        return entry.string.number == string.number && entry.string.velocitiesFps() == velocities &&
               QFileInfo(entry.file).canonicalFilePath() == file;
    });
}

void CShotStringsPage::AddStrings(const shots::ShotFile &file, const QString &name)
{
    // Position counts every string in the file, skipped ones too, so a string's notebook key stays
    // the same however often the file is opened.
    for (int i = 0; i < file.strings.size(); ++i) {
        const shots::ShotString &string = file.strings.at(i);
        if (IsOpen(file.path, string))
            continue;
        ShotStringEntry entry;
        entry.string = string;
        entry.file = file.path;
        entry.name = name;
        entry.format = file.formatTitle;
        entry.ownFile = file.format == QLatin1String("quorvel-csv");
        entry.key = file.contentKey;
        entry.position = i + 1;
        entry.TakeNotes(m_notebook->Notes(entry.key, entry.position));
        // A weight the string carries wins over the page's default.
        entry.grains = string.projectileGrains ? *string.projectileGrains : m_defaultGrains;
        // A string with no kept shots starts off the chart, since DrawChart could draw nothing for
        // it.
        entry.charted = entry.figures.stats.n > 0;
        m_entries.append(entry);
    }
    // The model is reset once, after all of the file's strings have been appended.
    m_model->Reset();
    Refresh();
}

void CShotStringsPage::RemoveRows(QList<int> rows)
{
    // Rows go from the highest down, so each removal leaves the indices still to come valid;
    // duplicates are dropped so no row is removed twice. Example: {2, 5, 2} becomes {5, 2}.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        if (row < 0 || row >= m_entries.size())
            continue;
        m_model->RemoveRow(row, [this, row] { m_entries.removeAt(row); });
        // rowRemoved carries the row's index before its removal; the descending order keeps the
        // indices of earlier signals untouched by later removals.
        emit rowRemoved(row);
    }
    Refresh();
}

int CShotStringsPage::CurrentRow() const
{
    return m_ctlTable->currentIndex().isValid() ? m_ctlTable->currentIndex().row() : -1;
}

QList<int> CShotStringsPage::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_ctlTable->selectionModel()->selectedRows())
        rows.append(index.row());
    // Sorted so that the upper row is always the first side in CompareSelected.
    std::sort(rows.begin(), rows.end());
    return rows;
}

CCompareDialog *CShotStringsPage::CompareSelected()
{
    const QList<int> rows = SelectedRows();
    // Only exactly two selected rows make a comparison; any other count gives nullptr.
    if (rows.size() != 2)
        return nullptr;
    auto *dialog = new CCompareDialog(compareSide(m_entries.at(rows.at(0))),
                                      compareSide(m_entries.at(rows.at(1))), m_units, this);
    // The dialog deletes itself when closed, so the returned pointer is valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

void CShotStringsPage::SetCharted(int row, bool charted)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row].charted = charted;
    Refresh();
}

void CShotStringsPage::SetGrains(int row, double grains)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row].grains = grains;
    Refresh();
}

void CShotStringsPage::TellNotTaken(const QString &problem)
{
    emit tell(CNumberCellDelegate::NotTakenText(problem));
}

QString CShotStringsPage::ChartName(int row) const
{
    // Example: row 0 whose Name is "H4350 (loads.csv string 3)" gives "1: H4350 (loads.csv string
    // 3)".
    return QStringLiteral("%1: %2").arg(row + 1).arg(m_entries.at(row).Name());
}

QString CShotStringsPage::ShotVelocity(const ShotStringEntry &entry, int shot) const
{
    // shot is 1-based; the fps value is converted to the shown units, with two decimals in metric
    // and one otherwise.
    return QStringLiteral("%1 %2").arg(
        QString::number(analysis::convert(Quantity::Velocity,
                                          entry.string.velocitiesFps().at(shot - 1), m_units),
                        'f', VelocityDecimals()),
        analysis::unitName(Quantity::Velocity, m_units));
}

QString CShotStringsPage::MarkedShots(const ShotStringEntry &entry, bool fully) const
{
    const analysis::StringFigures &figures = entry.figures;
    QStringList lines;
    // When fully is set, each mark gets a full sentence on its own line; otherwise the marks form
    // a short list joined by semicolons, such as "shot 4 flagged; shot 7 out (flyer)".
    for (int shot : figures.outliers) {
        lines << (fully ? QStringLiteral("Shot %1 (%2) is flagged: an outlier by Grubbs' test "
                                         "(two-sided, 5 %), kept in the figures.")
                              .arg(shot)
                              .arg(ShotVelocity(entry, shot))
                        : QStringLiteral("shot %1 flagged").arg(shot));
    }
    for (int shot : figures.excluded) {
        const QString reason = entry.notes.reasonFor(shot);
        lines << (fully ? QStringLiteral("Shot %1 (%2) is left out of the figures: %3.")
                              .arg(shot)
                              .arg(ShotVelocity(entry, shot), reason)
                        : QStringLiteral("shot %1 out (%2)").arg(shot).arg(reason));
    }
    if (!fully)
        return lines.join(QStringLiteral("; "));
    lines << QStringLiteral("Right-click the row or a shot in the chart to take a shot out or "
                            "put it back.");
    return lines.join(QLatin1Char('\n'));
}

notebook::StringNotes CShotStringsPage::Notes(int row) const
{
    // A row out of range gives empty notes instead of failing.
    return row >= 0 && row < m_entries.size() ? m_entries.at(row).notes : notebook::StringNotes();
}

void CShotStringsPage::ChangeNotes(int row,
                                   const std::function<void(notebook::StringNotes &)> &change)
{
    if (row < 0 || row >= m_entries.size())
        return;
    // A copy rather than a reference, because the loop below replaces the notes of entries, this
    // one among them.
    const ShotStringEntry changed = m_entries.at(row);
    // The notebook is given the entry's current notes together with change, and every matching
    // entry takes what it returns.
    const notebook::StringNotes notes = m_notebook->Change(
        changed.key, changed.position, QFileInfo(changed.file).fileName(), changed.notes, change);
    // The same string open twice (the file copied) shows the same notes.
    for (ShotStringEntry &entry : m_entries) {
        if (entry.key == changed.key && entry.position == changed.position)
            entry.TakeNotes(notes);
    }
    Refresh();
}

bool CShotStringsPage::ExcludeShot(int row, int shot, const QString &reason)
{
    if (row < 0 || row >= m_entries.size())
        return false;
    const ShotStringEntry &entry = m_entries.at(row);
    // A shot can be taken out only once, must lie within the string, and needs a reason that is
    // more than spaces.
    if (shot < 1 || shot > entry.string.shots.size() || entry.figures.excluded.contains(shot) ||
        reason.trimmed().isEmpty())
        return false;
    // n counts the kept shots; taking out the last one would leave no figures, so it is refused
    // with a message.
    if (entry.figures.stats.n <= 1) {
        emit tell(
            QStringLiteral("Shot %1 is the last one kept in the string; it stays.").arg(shot));
        return false;
    }
    ChangeNotes(row, [&](notebook::StringNotes &notes) {
        notes.excluded.append({shot, reason.trimmed()});
        // Exclusions are kept sorted by shot number, whatever the order in which the shots were
        // taken out.
        std::sort(notes.excluded.begin(), notes.excluded.end(),
                  [](const auto &a, const auto &b) { return a.shot < b.shot; });
    });
    emit tell(QStringLiteral("Shot %1 of %2 is left out of the figures (%3).")
                  .arg(shot)
                  .arg(m_entries.at(row).Name(), reason.trimmed()));
    return true;
}

bool CShotStringsPage::RestoreShot(int row, int shot)
{
    if (row < 0 || row >= m_entries.size() || !m_entries.at(row).figures.excluded.contains(shot))
        return false;
    ChangeNotes(row, [&](notebook::StringNotes &notes) {
        // Every exclusion recorded for the shot is removed.
        notes.excluded.removeIf([&](const notebook::Exclusion &e) { return e.shot == shot; });
    });
    emit tell(QStringLiteral("Shot %1 of %2 is back in the figures.")
                  .arg(shot)
                  .arg(m_entries.at(row).Name()));
    return true;
}

void CShotStringsPage::SetLabel(int row, const QString &label)
{
    // Stored trimmed, so a label of spaces clears it and Label falls back to the device's label or
    // the number.
    ChangeNotes(row, [&](notebook::StringNotes &notes) { notes.label = label.trimmed(); });
}

void CShotStringsPage::SetLadderValue(int row, std::optional<double> value)
{
    // An empty value takes the string out of the ladder, since LadderInputs skips it.
    ChangeNotes(row, [&](notebook::StringNotes &notes) { notes.ladderValue = value; });
}

void CShotStringsPage::SetNotesText(int row, const QString &text)
{
    // Stored trimmed, so text of spaces alone clears the notes.
    ChangeNotes(row, [&](notebook::StringNotes &notes) { notes.notes = text.trimmed(); });
}

QMenu *CShotStringsPage::CreateShotMenu(int row, int shot, QWidget *parent)
{
    // A row or shot out of range gives an empty, untitled menu, which the caller still owns.
    auto *menu = new QMenu(parent);
    if (row < 0 || row >= m_entries.size() || shot < 1 ||
        shot > m_entries.at(row).string.shots.size())
        return menu;
    const ShotStringEntry &entry = m_entries.at(row);
    const QString velocity = ShotVelocity(entry, shot);
    // An excluded shot offers only to put it back; a kept shot offers the fixed reasons and
    // "other...", and its title marks it if flagged.
    if (entry.figures.excluded.contains(shot)) {
        menu->setTitle(QStringLiteral("Shot %1: %2, left out (%3)")
                           .arg(shot)
                           .arg(velocity, entry.notes.reasonFor(shot)));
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
    // A disabled action serves as a heading above the reasons.
    title->setEnabled(false);
    for (const char *reason : kReasons) {
        const QString text = QLatin1String(reason);
        // The reason is captured by value, because the local QString ends with this pass of the
        // loop.
        menu->addAction(text, this, [this, row, shot, text] { ExcludeShot(row, shot, text); });
    }
    menu->addAction(QStringLiteral("other..."), this, [this, row, shot] {
        platform::TextRequest request;
        request.caption = window()->windowTitle();
        request.label = QStringLiteral("Why is shot %1 left out of the figures?").arg(shot);
        request.owner = window();
        // The question is asked modally over the window; no reply or a blank one changes nothing.
        const std::optional<QString> reason = platform::modalHost().askText(request);
        if (reason && !reason->trimmed().isEmpty())
            ExcludeShot(row, shot, *reason);
    });
    return menu;
}

void CShotStringsPage::AddShotActions(QMenu *menu, int row)
{
    // A row without shots gets no Shots submenu and no separator.
    if (row < 0 || row >= m_entries.size() || m_entries.at(row).string.shots.isEmpty())
        return;
    QMenu *shots = menu->addMenu(QStringLiteral("&Shots"));
    for (int shot = 1; shot <= m_entries.at(row).string.shots.size(); ++shot)
        shots->addMenu(CreateShotMenu(row, shot, shots));
    menu->addSeparator();
}

void CShotStringsPage::OnChartMenu(const QPoint &at)
{
    // The shot nearest the click among the strings drawn, if near enough.
    QChart *chart = m_ctlChart->chart();
    // With nothing drawn there is no series to map positions through, so no menu appears.
    if (chart->series().isEmpty())
        return;
    // Any drawn series serves for mapping, because DrawChart attaches every series to the same x
    // and y axes.
    QAbstractSeries *anySeries = chart->series().first();
    const QPointF click = m_ctlChart->mapToScene(at);
    int nearestRow = -1, nearestShot = 0;
    // nearest starts at the reach, so only a point closer than 12 pixels can be chosen; the loop
    // keeps the closest one across all charted strings.
    double nearest = kShotReach;
    for (int row = 0; row < m_entries.size(); ++row) {
        const ShotStringEntry &entry = m_entries.at(row);
        // The same skip rule as in DrawChart, so only points actually drawn are candidates.
        if (!entry.charted || entry.figures.stats.n == 0)
            continue;
        const QList<double> velocities = entry.string.velocitiesFps();
        for (int i = 0; i < velocities.size(); ++i) {
            const double velocity =
                analysis::convert(Quantity::Velocity, velocities.at(i), m_units);
            // Maps each shot from chart values (shot number, shown velocity) into scene
            // coordinates, the space of the click.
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
    // popup does not block, so the menu deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The title goes in as a section at the top, since a menu popped up on its own does not
    // display its title.
    menu->insertSection(menu->actions().value(0), menu->title());
    menu->popup(m_ctlChart->viewport()->mapToGlobal(at));
}

QList<analysis::LadderInput> CShotStringsPage::LadderInputs(QStringList &names) const
{
    QList<analysis::LadderInput> inputs;
    for (int row = 0; row < m_entries.size(); ++row) {
        const ShotStringEntry &entry = m_entries.at(row);
        // Only strings with a ladder value take part; each input's index is the size of names
        // before its name is appended, so it points at that name even when names already held
        // entries.
        if (!entry.notes.ladderValue)
            continue;
        inputs.append({*entry.notes.ladderValue,
                       analysis::keptShots(analysisview::shownVelocities(entry.string, m_units),
                                           entry.figures.excluded),
                       int(names.size())});
        names.append(ChartName(row));
    }
    return inputs;
}

void CShotStringsPage::DrawChart()
{
    using analysisview::axisOf;
    QChart *chart = m_ctlChart->chart();
    // Every series is removed and drawn again from m_entries on each call.
    chart->removeAllSeries();
    chart->setTitle(QStringLiteral("Velocity by shot: mean and ±1 SD"));
    QValueAxis *x = axisOf(chart, Qt::Horizontal);
    x->setTitleText(QStringLiteral("Shot"));
    x->setLabelFormat(QStringLiteral("%d"));
    QValueAxis *y = axisOf(chart, Qt::Vertical);
    const QString unit = analysis::unitName(Quantity::Velocity, m_units);
    y->setTitleText(QStringLiteral("Velocity (%1)").arg(unit));

    // maxShots starts at 1, so an empty chart still gets an x range of 0.5 to 1.5.
    int maxShots = 1;
    // low and high stay infinite when no string is drawn, which selects the fallback y range
    // below.
    double low = INFINITY;
    double high = -INFINITY;
    // marks gathers points across all strings, so each kind of mark gets a single legend entry.
    ShotMarks marks(chart, x, y);
    for (int row = 0; row < m_entries.size(); ++row) {
        const ShotStringEntry &entry = m_entries[row];
        const analysis::StringStatistics &stats = entry.figures.stats;
        if (!entry.charted || stats.n == 0)
            continue;
        const QColor colour = analysisview::seriesColour(row);
        const auto shown = [&](double fps) {
            return analysis::convert(Quantity::Velocity, fps, m_units);
        };
        // Every shot on the line, those left out too; the mean and the band
        // are of the shots kept.
        const QList<double> velocities = entry.string.velocitiesFps();
        const int n = int(velocities.size());
        maxShots = std::max(maxShots, n);
        const double mean = shown(*stats.mean);
        const double sd = stats.sd ? shown(*stats.sd) : 0.0;

        // Without an sd no band is drawn, and sd counts as 0 when widening the y range.
        if (stats.sd) {
            auto *upper = new QLineSeries;
            auto *lower = new QLineSeries;
            // The band and the mean line run from shot 1 to shot n, the width of the string's own
            // line.
            upper->append(1, mean + sd);
            upper->append(n, mean + sd);
            lower->append(1, mean - sd);
            lower->append(n, mean - sd);
            analysisview::shade(chart, upper, lower, colour, 60, x, y);
        }
        auto *meanLine = new QLineSeries;
        meanLine->append(1, mean);
        meanLine->append(n, mean);
        meanLine->setPen(QPen(colour, 1.5, Qt::DashLine));
        attach(chart, meanLine, x, y);
        // Only the string's own line is named in the legend; the dashed mean line is left out of
        // it.
        analysisview::hideFromLegend(chart, meanLine);

        auto *line = new QLineSeries;
        // The legend names a labelled string by its label, short enough to
        // show whole beside the chart; where it is from in the tool tip.
        const QString meanText =
            QStringLiteral("mean %1 %2").arg(QString::number(mean, 'f', 1), unit);
        // Example: row 0 labelled H4350 with a mean of 2801.3 is named "1: H4350, mean 2801.3",
        // followed by the unit name.
        line->setName(
            QStringLiteral("%1: %2, %3")
                .arg(row + 1)
                .arg(entry.string.userLabel.isEmpty() ? entry.Name() : entry.string.userLabel,
                     meanText));
        analysisview::setLegendToolTip(line,
                                       QStringLiteral("%1, %2").arg(ChartName(row), meanText));
        for (int i = 0; i < n; ++i) {
            const double v = shown(velocities[i]);
            line->append(i + 1, v);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        for (int shot : entry.figures.outliers)
            marks.flag(shot, shown(velocities[shot - 1]));
        for (int shot : entry.figures.excluded)
            marks.leaveOut(shot, shown(velocities[shot - 1]));
        // The band is included in the range so that it is not clipped.
        low = std::min(low, mean - sd);
        high = std::max(high, mean + sd);
        line->setPen(QPen(colour, 2));
        line->setPointsVisible(true);
        attach(chart, line, x, y);
    }
    marks.draw(); // over the lines
    // Half a shot of room either side, so that the first and last points
    // are not cut; a tick on every shot (or every few in a long string).
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(1);
    // At most about 15 ticks: up to 15 shots give an interval of 1, 16 to 30 shots give 2, and 31
    // shots give 3.
    x->setTickInterval(std::max(1, (maxShots + 14) / 15));
    x->setRange(0.5, maxShots + 0.5);
    // With no drawn point, the y axis falls back to the range 0 to 1.
    if (std::isfinite(low))
        analysisview::niceRange(y, low, high);
    else
        y->setRange(0, 1);
    m_ctlChartArea->UpdateLegend();
    analysisview::fitLabels(chart);
}
