/*
 * Shows the archive's downloads in a list, with buttons that open their CSV files, export their
 * written files again or delete them, and a pane with the details of a single selected download.
 * Refresh rebuilds the list from the archive and stores on column 0 of each item its folder, its
 * CSV path, whether it is damaged and a details text prepared in advance. OnSelectionChanged works
 * only from those stored values to enable the buttons and fill the pane. Files are opened through
 * the FileOpener given at construction. Export and delete ask the user through message boxes and
 * then act on the archive folders.
 */
#include "analysisview/HistoryPage.h"

#include "archive/DownloadArchive.h"
#include "archive/RecordFormat.h"
#include "platform/ModalHost.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

// The order of the list's columns; HistoryColumns is their count. The folder column is last, so it
// is the one stretched.
enum HistoryColumn { HistoryStarted, HistoryKind, HistorySummary, HistoryFolder, HistoryColumns };

// What an item of the list knows besides its texts.
enum HistoryRole {
    // Every role is stored on column 0 of the item.
    FolderRole = Qt::UserRole,
    CsvRole,     // the CSV copy's path; empty when there is none
    DamagedRole, // true for a folder that does not read whole
    DetailsRole, // what the details pane shows for it
};

// An invalid time, when the start is not known, reads "unknown".
QString localTime(const QDateTime &utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                         : QStringLiteral("unknown");
}

// Turns the archive's kind codes into names; any other code reads "unknown".
QString kindName(const QString &kind)
{
    if (kind == QLatin1String("shots"))
        return QStringLiteral("Shot strings");
    if (kind == QLatin1String("bfm"))
        return QStringLiteral("Bow force");
    return QStringLiteral("unknown");
}

// "a, b and c"
QString listed(const QStringList &names)
{
    // No names give empty text and one name gives itself; {a, b, c} gives "a, b" followed by " and
    // c".
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.last();
}

// The summary with the peak weight in the units shown: the archive states
// it in pounds, as the unit gives it.
QString summaryIn(const archive::ArchiveEntry &entry, analysis::UnitSystem units)
{
    QString summary = entry.summary;
    // Only the exact text ", peak N lb", with two decimals, is replaced. A summary written any
    // other way is left as it is, and the unit system keeps pounds unchanged.
    if (entry.peakLb && units != analysis::UnitSystem::Unit) {
        const QString pounds = QStringLiteral(", peak %1 lb").arg(*entry.peakLb, 0, 'f', 2);
        summary.replace(
            pounds,
            QStringLiteral(", peak %1 %2")
                .arg(analysis::convert(analysis::Quantity::Force, *entry.peakLb, units), 0, 'f', 2)
                .arg(analysis::unitName(analysis::Quantity::Force, units)));
    }
    return summary;
}

// How much of the unit's memory arrived. A download reads only the part of
// the memory in use, so a complete one that read less than all of it lost
// nothing.
QString memoryLine(const archive::DownloadRecord &r)
{
    // The entries of arrived that are true are counted as the bytes that arrived.
    const qsizetype arrived = r.arrived.count(true);
    if (r.complete && arrived < archive::kMemoryBytes)
        return QStringLiteral("Memory     %1 bytes arrived: all the download asked for, the part "
                              "of the unit's %2 bytes in use")
            .arg(arrived)
            .arg(archive::kMemoryBytes);
    // An incomplete download, or one that filled the whole memory, gets the plain "n of total"
    // line.
    return QStringLiteral("Memory     %1 of %2 bytes arrived")
        .arg(arrived)
        .arg(archive::kMemoryBytes);
}

QString details(const archive::ArchiveEntry &entry, analysis::UnitSystem units)
{
    QStringList lines{QStringLiteral("Folder     ") + QDir::toNativeSeparators(entry.folder)};
    // For a damaged folder only the folder and the damage are shown, and the record is not read.
    if (entry.isDamaged()) {
        lines << QStringLiteral("Damaged    ") + entry.damage;
        return lines.join(QLatin1Char('\n'));
    }
    // The folder's record is read here; Refresh calls this for every entry, so each download is
    // read once per refresh.
    const archive::ReadResult read = archive::DownloadArchive::read(entry.folder);
    const archive::DownloadRecord &r = read.record;
    // The start is shown in local time and again in UTC.
    lines << QStringLiteral("Started    %1 (%2 UTC)")
                 .arg(localTime(r.startedUtc),
                      r.startedUtc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    lines << QStringLiteral("Download   %1, %2")
                 .arg(kindName(r.kind), r.complete ? QStringLiteral("completed")
                                                   : QStringLiteral("did not complete"));
    lines << QStringLiteral("Brought in ") + summaryIn(entry, units);
    lines << QStringLiteral("Port       ") + r.port;
    lines << QStringLiteral("Quorvel    ") + r.programVersion;
    QStringList settings;
    // Settings appear as key=value pairs in the record's order, with the Debug Data flag added
    // last.
    for (const auto &[key, value] : r.settings)
        settings << key + QLatin1Char('=') + value;
    if (r.debugData)
        settings << QStringLiteral("Debug Data");
    lines << QStringLiteral("Settings   ") + settings.join(QStringLiteral(", "));
    QStringList files;
    for (const archive::WrittenFile &file : archive::writtenFiles(r))
        files << file.name;
    lines << QStringLiteral("Files      ") +
                 (files.isEmpty() ? QStringLiteral("none written") : listed(files));
    lines << QStringLiteral("CSV file   ") + QDir::toNativeSeparators(r.csvPath);
    int sent = 0, received = 0, failed = 0;
    QString failure;
    // A frame that is neither sent nor received counts as failed. failed++ == 0 is true only once,
    // so only the first failure's text is kept.
    for (const archive::Frame &frame : r.frames) {
        if (frame.kind == archive::Frame::Kind::Sent)
            ++sent;
        else if (frame.kind == archive::Frame::Kind::Received)
            ++received;
        else if (failed++ == 0)
            failure = frame.errorText;
    }
    lines << QStringLiteral("Exchange   %1 sent, %2 received, %3 failed%4")
                 .arg(sent)
                 .arg(received)
                 .arg(failed)
                 .arg(failure.isEmpty() ? QString() : QStringLiteral(" (") + failure + ')');
    lines << memoryLine(r);
    if (r.messages.isEmpty())
        lines << QStringLiteral("Messages   none");
    // Newlines inside a message become spaces, so each message takes one line. Later messages are
    // indented to line up under the first.
    for (qsizetype i = 0; i < r.messages.size(); ++i) {
        QString message = r.messages[i];
        message.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << (i == 0 ? QStringLiteral("Messages   ") : QStringLiteral("           ")) +
                     message.trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

CHistoryPage::CHistoryPage(FileOpener open, QWidget *parent)
    : QWidget(parent), m_open(std::move(open))
{
    auto *page = this;
    auto *layout = new QVBoxLayout(page);

    auto *bar = new QHBoxLayout;
    m_ctlOpen = new QPushButton(QStringLiteral("&Open"), page);
    m_ctlOpen->setObjectName(QStringLiteral("historyOpen"));
    m_ctlOpen->setToolTip(
        QStringLiteral("Opens the CSV files of the selected downloads for analysis"));
    m_ctlExport = new QPushButton(QStringLiteral("E&xport files..."), page);
    m_ctlExport->setObjectName(QStringLiteral("historyExport"));
    m_ctlExport->setToolTip(
        QStringLiteral("Writes the report, the log and the CSV file of the download again"));
    m_ctlDelete = new QPushButton(QStringLiteral("&Delete"), page);
    m_ctlDelete->setObjectName(QStringLiteral("historyDelete"));
    // Open and Delete act on the selection at the moment of the click.
    connect(m_ctlOpen, &QPushButton::clicked, this, [this] { OpenArchived(SelectedFolders()); });
    connect(m_ctlExport, &QPushButton::clicked, this, &CHistoryPage::OnExport);
    connect(m_ctlDelete, &QPushButton::clicked, this,
            [this] { DeleteArchived(SelectedFolders()); });
    bar->addWidget(m_ctlOpen);
    bar->addWidget(m_ctlExport);
    bar->addWidget(m_ctlDelete);
    bar->addStretch();
    m_ctlPlace = new QLabel(page);
    m_ctlPlace->setObjectName(QStringLiteral("historyPlace"));
    m_ctlPlace->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(m_ctlPlace);
    layout->addLayout(bar);

    auto *split = new QSplitter(Qt::Vertical, page);
    m_ctlList = new QTreeWidget(split);
    m_ctlList->setObjectName(QStringLiteral("history"));
    m_ctlList->setColumnCount(HistoryColumns);
    m_ctlList->setHeaderLabels({QStringLiteral("Started"), QStringLiteral("Kind"),
                                QStringLiteral("Brought in"), QStringLiteral("Folder")});
    m_ctlList->setRootIsDecorated(false);
    m_ctlList->setUniformRowHeights(true);
    m_ctlList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ctlList->header()->setStretchLastSection(true);
    connect(m_ctlList, &QTreeWidget::itemSelectionChanged, this, &CHistoryPage::OnSelectionChanged);
    // A double click opens only an item that has a CSV path. OpenArchived still reads the entry
    // again and skips a damaged one.
    connect(m_ctlList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (!item->data(0, CsvRole).toString().isEmpty())
            OpenArchived({item->data(0, FolderRole).toString()});
    });
    m_ctlDetails = new QPlainTextEdit(split);
    m_ctlDetails->setObjectName(QStringLiteral("historyDetails"));
    m_ctlDetails->setReadOnly(true);
    m_ctlDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_ctlDetails->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Initial heights of the list and the details pane.
    split->setSizes({300, 420});
    layout->addWidget(split);
}

int CHistoryPage::Say(const QString &text, unsigned type) const
{
    // The message box belongs to the window and carries its title; the return value is the button
    // pressed, which callers compare with IDYES.
    return platform::WindowMessageBox(window(), text, window()->windowTitle(), type);
}

void CHistoryPage::Refresh()
{
    const archive::DownloadArchive archive;
    // The selection is saved by folder path before the list is cleared, so it can be restored on
    // the rebuilt items.
    const QStringList selected = SelectedFolders();
    m_ctlPlace->setText(QStringLiteral("Kept in %1").arg(QDir::toNativeSeparators(archive.root())));
    m_ctlList->clear();
    const QColor greyed = palette().color(QPalette::Disabled, QPalette::Text);
    const archive::ListResult listed = archive.list();
    // On failure the place label shows the error in place of the path, and whatever entries came
    // back are still listed.
    if (!listed.ok())
        m_ctlPlace->setText(QStringLiteral("The archive cannot be read: %1").arg(listed.error));
    for (const archive::ArchiveEntry &entry : listed.entries) {
        auto *item = new QTreeWidgetItem(m_ctlList);
        item->setText(HistoryStarted, localTime(entry.startedUtc));
        item->setText(HistoryKind, kindName(entry.kind));
        item->setText(HistorySummary, entry.isDamaged() ? QStringLiteral("damaged: ") + entry.damage
                                                        : summaryIn(entry, m_units));
        item->setText(HistoryFolder, QFileInfo(entry.folder).fileName());
        item->setData(0, FolderRole, entry.folder);
        item->setData(0, CsvRole, entry.csvFile);
        item->setData(0, DamagedRole, entry.isDamaged());
        // The details are built now, so selecting an item later reads no folder.
        item->setData(0, DetailsRole, details(entry, m_units));
        // Every column's tool tip is the full folder path, and damaged rows are drawn in the
        // disabled text colour.
        for (int column = 0; column < HistoryColumns; ++column) {
            item->setToolTip(column, QDir::toNativeSeparators(entry.folder));
            if (entry.isDamaged())
                item->setForeground(column, greyed);
        }
        // For a damaged row, the summary column's tool tip shows the damage instead of the path.
        if (entry.isDamaged())
            item->setToolTip(HistorySummary, entry.damage);
        // A folder that has gone since the last refresh simply drops out of the selection.
        item->setSelected(selected.contains(entry.folder));
    }
    // The folder's name takes the room that is left.
    // Room between the columns, too.
    for (int column = 0; column < HistoryFolder; ++column) {
        // Each column but the folder gets its content width plus 16 px, capped at 480 px, so a 500
        // px column becomes 480 px.
        m_ctlList->resizeColumnToContents(column);
        m_ctlList->setColumnWidth(column, std::min(m_ctlList->columnWidth(column) + 16, 480));
    }
    // Called explicitly so the buttons and pane match the rebuilt list even when nothing ends up
    // selected.
    OnSelectionChanged();
}

QStringList CHistoryPage::SelectedFolders() const
{
    QStringList folders;
    for (int i = 0; i < m_ctlList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_ctlList->topLevelItem(i);
        if (item->isSelected())
            folders << item->data(0, FolderRole).toString();
    }
    return folders;
}

void CHistoryPage::OnSelectionChanged()
{
    // Damaged items count as selected only; undamaged items count as readable; undamaged items
    // with a CSV path also count as openable. current ends on the last selected item and is used
    // only when exactly one is selected.
    int openable = 0, readable = 0, selected = 0;
    const QTreeWidgetItem *current = nullptr;
    for (int i = 0; i < m_ctlList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_ctlList->topLevelItem(i);
        if (!item->isSelected())
            continue;
        ++selected;
        current = item;
        if (!item->data(0, DamagedRole).toBool()) {
            ++readable;
            if (!item->data(0, CsvRole).toString().isEmpty())
                ++openable;
        }
    }
    m_ctlOpen->setEnabled(openable > 0);
    // Export needs exactly one selected download, and it must be undamaged.
    m_ctlExport->setEnabled(selected == 1 && readable == 1);
    m_ctlDelete->setEnabled(selected > 0);
    m_ctlDetails->setPlainText(
        selected == 1  ? current->data(0, DetailsRole).toString()
        : selected > 1 ? QStringLiteral("%1 downloads selected").arg(selected)
                       : QStringLiteral("Select a download to see what it brought in."));
}

// Each entry is read again from its folder rather than from the list, so changes since the last
// refresh are seen. Returns true when the opener accepted at least one file.
bool CHistoryPage::OpenArchived(const QStringList &folders)
{
    bool opened = false;
    for (const QString &folder : folders) {
        const archive::ArchiveEntry entry = archive::DownloadArchive::entry(folder);
        if (entry.isDamaged() || entry.csvFile.isEmpty())
            continue; // nothing to open; the list says why
        // An empty CSV is not opened; the user is told instead whether the unit had nothing stored
        // or the download stopped early.
        if (QFileInfo(entry.csvFile).size() == 0) {
            // Not a file of the wrong kind: say what became of the download.
            const QString when = localTime(entry.startedUtc);
            Say(entry.complete
                    ? QStringLiteral("The download of %1 found nothing stored on the unit: its "
                                     "CSV file is empty.")
                          .arg(when)
                    : QStringLiteral("The download of %1 ended early: no CSV data was written.")
                          .arg(when),
                platform::MB_OK | platform::MB_ICONINFORMATION);
            continue;
        }
        // Named with its date: archived files often share a name.
        const QString label = QStringLiteral("%1, %2").arg(
            QFileInfo(entry.csvFile).fileName(),
            entry.startedUtc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        // The opener's results are ORed together, so one success is enough to return true.
        opened |= m_open(entry.csvFile, label);
    }
    return opened;
}

void CHistoryPage::OnExport()
{
    const QStringList folders = SelectedFolders();
    if (folders.size() != 1)
        return;
    // Only directories are offered, in the non-native dialog; cancelling gives an empty path and
    // nothing is done.
    const QString target = QFileDialog::getExistingDirectory(
        window(), QStringLiteral("Export the download's files into"), QString(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!target.isEmpty())
        ExportArchived(folders.first(), target);
}

bool CHistoryPage::ExportArchived(const QString &folder, const QString &target)
{
    const archive::ReadResult read = archive::DownloadArchive::read(folder);
    const auto tell = [this](const QString &text) {
        Say(text, platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    };
    // A folder that does not read whole is reported, and nothing is written.
    if (!read.ok())
        return tell(
            QStringLiteral("%1 is damaged: %2").arg(QDir::toNativeSeparators(folder), read.damage));
    const QList<archive::WrittenFile> files = archive::writtenFiles(read.record);
    if (files.isEmpty())
        return tell(QStringLiteral("The download wrote no files."));
    // A link counts as there: it is replaced, never written through.
    const QStringList existing = archive::existingNames(target, files);
    if (!existing.isEmpty()) {
        const QString text =
            existing.size() == 1
                ? QStringLiteral("%1 already exists in %2.\nDo you want to replace it?")
                : QStringLiteral("%1 already exist in %2.\nDo you want to replace them?");
        // Any answer but Yes ends the export before a file is written.
        if (Say(text.arg(listed(existing), QDir::toNativeSeparators(target)),
                platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
            return false;
    }
    // Overwriting is allowed only when some names existed and the user agreed to replace them.
    const archive::ExportResult exported = archive::exportFiles(target, files, !existing.isEmpty());
    if (!exported.ok())
        return tell(exported.error);
    for (const archive::WrittenFile &file : files) {
        // When writtenAs is set, the CSV file went out under another name, and the user is told
        // which.
        if (!file.writtenAs.isEmpty())
            Say(QStringLiteral("The CSV file %1 was written as %2, beside the report and the log "
                               "of the same name.")
                    .arg(file.writtenAs, file.name),
                platform::MB_OK | platform::MB_ICONINFORMATION);
    }
    return true;
}

bool CHistoryPage::DeleteArchived(const QStringList &folders)
{
    if (folders.isEmpty())
        return false;
    QString question;
    if (folders.size() == 1) {
        // For a single folder the entry is read, so the question can name its time, kind and path.
        const archive::ArchiveEntry entry = archive::DownloadArchive::entry(folders.first());
        question = QStringLiteral("Delete the download of %1 (%2) from the archive?\n%3")
                       .arg(localTime(entry.startedUtc), kindName(entry.kind),
                            QDir::toNativeSeparators(entry.folder));
    } else {
        question =
            QStringLiteral("Delete these %1 downloads from the archive?").arg(folders.size());
    }
    if (Say(question, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return false;
    const archive::DownloadArchive archive;
    QStringList problems;
    // Each folder is removed on its own; a failure is collected and the rest are still tried.
    for (const QString &folder : folders) {
        if (QString problem = archive.remove(folder); !problem.isEmpty())
            problems << problem;
    }
    // Refresh runs before any problem is reported, so the list already shows what is left.
    Refresh();
    if (!problems.isEmpty())
        Say(problems.join(QLatin1Char('\n')), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    // Returns true only when every folder was removed.
    return problems.isEmpty();
}
