#pragma once

// The History page of the analysis window: one row per download kept in
// the archive, newest first, with what each brought in, and the details of
// the one selected. A download's CSV copy opens for analysis like a file,
// its files can be written out again, and it can be deleted from the
// archive.

#include "analysis/Units.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class CHistoryPage : public QWidget
{
    Q_OBJECT

public:
    // Opens a file for analysis under the label given; false when it did not.
    using FileOpener = std::function<bool(const QString &path, const QString &label)>;

    explicit CHistoryPage(FileOpener open, QWidget *parent = nullptr);

    // The weights in the summaries in these units (from the next Refresh).
    void SetUnits(analysis::UnitSystem units) { m_units = units; }
    // Lists the archive again, keeping the selection.
    void Refresh();
    // The list: one row per archived download, its folder in Qt::UserRole;
    // damaged ones greyed with the reason.
    QTreeWidget *List() const { return m_ctlList; }
    QStringList SelectedFolders() const;

    // Opens the CSV copies of these downloads, compared as overlays.
    bool OpenArchived(const QStringList &folders);
    // Writes a download's report, log and CSV file as written into the
    // folder; asks before it replaces files there.
    bool ExportArchived(const QString &folder, const QString &target);
    // Removes the downloads from the archive after asking.
    bool DeleteArchived(const QStringList &folders);

private:
    void OnSelectionChanged();
    void OnExport();
    // A box in the window's name.
    int Say(const QString &text, unsigned type) const;

    FileOpener m_open;
    analysis::UnitSystem m_units = analysis::UnitSystem::Unit;
    QLabel *m_ctlPlace = nullptr;
    QTreeWidget *m_ctlList = nullptr;
    QPlainTextEdit *m_ctlDetails = nullptr;
    QPushButton *m_ctlOpen = nullptr;
    QPushButton *m_ctlExport = nullptr;
    QPushButton *m_ctlDelete = nullptr;
};
