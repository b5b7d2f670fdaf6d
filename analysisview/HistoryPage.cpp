// The analysis window's History tab: the downloads kept in the archive.

#include "analysisview/AnalysisWnd.h"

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
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

enum HistoryColumn { HistoryStarted, HistoryKind, HistorySummary, HistoryFolder, HistoryColumns };

// What an item of the list knows besides its texts.
enum HistoryRole {
    FolderRole = Qt::UserRole,
    CsvRole,     // the CSV copy's path; empty when there is none
    DamagedRole, // true for a folder that does not read whole
    DetailsRole, // what the details pane shows for it
};

QString localTime(const QDateTime &utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                         : QStringLiteral("unknown");
}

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
    const qsizetype arrived = r.arrived.count(true);
    if (r.complete && arrived < archive::kMemoryBytes)
        return QStringLiteral("Memory     %1 bytes arrived: all the download asked for, the part "
                              "of the unit's %2 bytes in use")
            .arg(arrived)
            .arg(archive::kMemoryBytes);
    return QStringLiteral("Memory     %1 of %2 bytes arrived")
        .arg(arrived)
        .arg(archive::kMemoryBytes);
}

QString details(const archive::ArchiveEntry &entry, analysis::UnitSystem units)
{
    QStringList lines{QStringLiteral("Folder     ") + QDir::toNativeSeparators(entry.folder)};
    if (entry.isDamaged()) {
        lines << QStringLiteral("Damaged    ") + entry.damage;
        return lines.join(QLatin1Char('\n'));
    }
    const archive::ReadResult read = archive::DownloadArchive::read(entry.folder);
    const archive::DownloadRecord &r = read.record;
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
    for (qsizetype i = 0; i < r.messages.size(); ++i) {
        QString message = r.messages[i];
        message.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << (i == 0 ? QStringLiteral("Messages   ") : QStringLiteral("           ")) +
                     message.trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QWidget *CAnalysisWnd::CreateHistoryPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *bar = new QHBoxLayout;
    m_ctlHistoryOpen = new QPushButton(QStringLiteral("&Open"), page);
    m_ctlHistoryOpen->setObjectName(QStringLiteral("historyOpen"));
    m_ctlHistoryOpen->setToolTip(
        QStringLiteral("Opens the CSV files of the selected downloads for analysis"));
    m_ctlHistoryExport = new QPushButton(QStringLiteral("E&xport files..."), page);
    m_ctlHistoryExport->setObjectName(QStringLiteral("historyExport"));
    m_ctlHistoryExport->setToolTip(
        QStringLiteral("Writes the report, the log and the CSV file of the download again"));
    m_ctlHistoryDelete = new QPushButton(QStringLiteral("&Delete"), page);
    m_ctlHistoryDelete->setObjectName(QStringLiteral("historyDelete"));
    connect(m_ctlHistoryOpen, &QPushButton::clicked, this,
            [this] { OpenArchived(SelectedHistory()); });
    connect(m_ctlHistoryExport, &QPushButton::clicked, this, &CAnalysisWnd::OnHistoryExport);
    connect(m_ctlHistoryDelete, &QPushButton::clicked, this,
            [this] { DeleteArchived(SelectedHistory()); });
    bar->addWidget(m_ctlHistoryOpen);
    bar->addWidget(m_ctlHistoryExport);
    bar->addWidget(m_ctlHistoryDelete);
    bar->addStretch();
    auto *place = new QLabel(page);
    place->setObjectName(QStringLiteral("historyPlace"));
    place->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(place);
    layout->addLayout(bar);

    auto *split = new QSplitter(Qt::Vertical, page);
    m_ctlHistory = new QTreeWidget(split);
    m_ctlHistory->setObjectName(QStringLiteral("history"));
    m_ctlHistory->setColumnCount(HistoryColumns);
    m_ctlHistory->setHeaderLabels({QStringLiteral("Started"), QStringLiteral("Kind"),
                                   QStringLiteral("Brought in"), QStringLiteral("Folder")});
    m_ctlHistory->setRootIsDecorated(false);
    m_ctlHistory->setUniformRowHeights(true);
    m_ctlHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ctlHistory->header()->setStretchLastSection(true);
    connect(m_ctlHistory, &QTreeWidget::itemSelectionChanged, this,
            &CAnalysisWnd::OnHistorySelectionChanged);
    connect(m_ctlHistory, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (!item->data(0, CsvRole).toString().isEmpty())
            OpenArchived({item->data(0, FolderRole).toString()});
    });
    m_ctlHistoryDetails = new QPlainTextEdit(split);
    m_ctlHistoryDetails->setObjectName(QStringLiteral("historyDetails"));
    m_ctlHistoryDetails->setReadOnly(true);
    m_ctlHistoryDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_ctlHistoryDetails->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    split->setSizes({300, 420});
    layout->addWidget(split);
    return page;
}

void CAnalysisWnd::ShowHistory()
{
    if (HistoryShown())
        RefreshHistory();
    else
        m_ctlViews->setCurrentIndex(kHistoryTab); // refreshes it
}

bool CAnalysisWnd::HistoryShown() const
{
    return m_ctlViews->currentIndex() == kHistoryTab;
}

void CAnalysisWnd::RefreshHistory()
{
    const archive::DownloadArchive archive;
    const QStringList selected = SelectedHistory();
    findChild<QLabel *>(QStringLiteral("historyPlace"))
        ->setText(QStringLiteral("Kept in %1").arg(QDir::toNativeSeparators(archive.root())));
    m_ctlHistory->clear();
    const QColor greyed = palette().color(QPalette::Disabled, QPalette::Text);
    const archive::ListResult listed = archive.list();
    if (!listed.ok())
        findChild<QLabel *>(QStringLiteral("historyPlace"))
            ->setText(QStringLiteral("The archive cannot be read: %1").arg(listed.error));
    for (const archive::ArchiveEntry &entry : listed.entries) {
        auto *item = new QTreeWidgetItem(m_ctlHistory);
        item->setText(HistoryStarted, localTime(entry.startedUtc));
        item->setText(HistoryKind, kindName(entry.kind));
        item->setText(HistorySummary, entry.isDamaged() ? QStringLiteral("damaged: ") + entry.damage
                                                        : summaryIn(entry, m_units));
        item->setText(HistoryFolder, QFileInfo(entry.folder).fileName());
        item->setData(0, FolderRole, entry.folder);
        item->setData(0, CsvRole, entry.csvFile);
        item->setData(0, DamagedRole, entry.isDamaged());
        item->setData(0, DetailsRole, details(entry, m_units));
        for (int column = 0; column < HistoryColumns; ++column) {
            item->setToolTip(column, QDir::toNativeSeparators(entry.folder));
            if (entry.isDamaged())
                item->setForeground(column, greyed);
        }
        if (entry.isDamaged())
            item->setToolTip(HistorySummary, entry.damage);
        item->setSelected(selected.contains(entry.folder));
    }
    // The folder's name takes the room that is left.
    // Room between the columns, too.
    for (int column = 0; column < HistoryFolder; ++column) {
        m_ctlHistory->resizeColumnToContents(column);
        m_ctlHistory->setColumnWidth(column, std::min(m_ctlHistory->columnWidth(column) + 16, 480));
    }
    OnHistorySelectionChanged();
}

QStringList CAnalysisWnd::SelectedHistory() const
{
    QStringList folders;
    for (int i = 0; i < m_ctlHistory->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_ctlHistory->topLevelItem(i);
        if (item->isSelected())
            folders << item->data(0, FolderRole).toString();
    }
    return folders;
}

void CAnalysisWnd::OnHistorySelectionChanged()
{
    int openable = 0, readable = 0, selected = 0;
    const QTreeWidgetItem *current = nullptr;
    for (int i = 0; i < m_ctlHistory->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_ctlHistory->topLevelItem(i);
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
    m_ctlHistoryOpen->setEnabled(openable > 0);
    m_ctlHistoryExport->setEnabled(selected == 1 && readable == 1);
    m_ctlHistoryDelete->setEnabled(selected > 0);
    m_ctlHistoryDetails->setPlainText(
        selected == 1  ? current->data(0, DetailsRole).toString()
        : selected > 1 ? QStringLiteral("%1 downloads selected").arg(selected)
                       : QStringLiteral("Select a download to see what it brought in."));
}

bool CAnalysisWnd::OpenArchived(const QStringList &folders)
{
    bool opened = false;
    for (const QString &folder : folders) {
        const archive::ArchiveEntry entry = archive::DownloadArchive::entry(folder);
        if (entry.isDamaged() || entry.csvFile.isEmpty())
            continue; // nothing to open; the list says why
        if (QFileInfo(entry.csvFile).size() == 0) {
            // Not a file of the wrong kind: say what became of the download.
            const QString when = localTime(entry.startedUtc);
            platform::WindowMessageBox(
                this,
                entry.complete
                    ? QStringLiteral("The download of %1 found nothing stored on the unit: its "
                                     "CSV file is empty.")
                          .arg(when)
                    : QStringLiteral("The download of %1 ended early: no CSV data was written.")
                          .arg(when),
                windowTitle(), platform::MB_OK | platform::MB_ICONINFORMATION);
            continue;
        }
        // Named with its date: archived files often share a name.
        const QString label = QStringLiteral("%1, %2").arg(
            QFileInfo(entry.csvFile).fileName(),
            entry.startedUtc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        opened |= OpenFile(entry.csvFile, label);
    }
    return opened;
}

void CAnalysisWnd::OnHistoryExport()
{
    const QStringList folders = SelectedHistory();
    if (folders.size() != 1)
        return;
    const QString target = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Export the download's files into"), QString(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!target.isEmpty())
        ExportArchived(folders.first(), target);
}

bool CAnalysisWnd::ExportArchived(const QString &folder, const QString &target)
{
    const archive::ReadResult read = archive::DownloadArchive::read(folder);
    const auto tell = [this](const QString &text) {
        platform::WindowMessageBox(this, text, windowTitle(),
                                   platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    };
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
        if (platform::WindowMessageBox(
                this, text.arg(listed(existing), QDir::toNativeSeparators(target)), windowTitle(),
                platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
            return false;
    }
    const archive::ExportResult exported = archive::exportFiles(target, files, !existing.isEmpty());
    if (!exported.ok())
        return tell(exported.error);
    for (const archive::WrittenFile &file : files) {
        if (!file.writtenAs.isEmpty())
            platform::WindowMessageBox(
                this,
                QStringLiteral("The CSV file %1 was written as %2, beside the report and the log "
                               "of the same name.")
                    .arg(file.writtenAs, file.name),
                windowTitle(), platform::MB_OK | platform::MB_ICONINFORMATION);
    }
    return true;
}

bool CAnalysisWnd::DeleteArchived(const QStringList &folders)
{
    if (folders.isEmpty())
        return false;
    QString question;
    if (folders.size() == 1) {
        const archive::ArchiveEntry entry = archive::DownloadArchive::entry(folders.first());
        question = QStringLiteral("Delete the download of %1 (%2) from the archive?\n%3")
                       .arg(localTime(entry.startedUtc), kindName(entry.kind),
                            QDir::toNativeSeparators(entry.folder));
    } else {
        question =
            QStringLiteral("Delete these %1 downloads from the archive?").arg(folders.size());
    }
    if (platform::WindowMessageBox(this, question, windowTitle(),
                                   platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES)
        return false;
    const archive::DownloadArchive archive;
    QStringList problems;
    for (const QString &folder : folders) {
        if (QString problem = archive.remove(folder); !problem.isEmpty())
            problems << problem;
    }
    RefreshHistory();
    if (!problems.isEmpty())
        platform::WindowMessageBox(this, problems.join(QLatin1Char('\n')), windowTitle(),
                                   platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return problems.isEmpty();
}
