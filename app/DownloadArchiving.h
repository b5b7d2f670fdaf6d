#pragma once

// Keeps a raw record of every download that got an answer from the unit in
// the download archive (archive/DownloadArchive.h): the memory image and
// which bytes of it arrived, the exchange with its times, the settings in
// force, the port, the program's version, the local times the files were
// dated with, the boxes shown, and the report, log and CSV file as written.
// "Archive=0" (or false, no, off) in section General of Quorvel.ini turns it
// off. The settings file kept is the one the settings were read from.
//
// While it exists it watches the session's line, the local time and the
// boxes; Finish() writes the record once the download is over.

#include "platform/ModalHost.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

class DownloadSession;
class LinkObserver;
class LinkRecorder;

class CDownloadArchiving : private platform::ModalHost
{
public:
    explicit CDownloadArchiving(DownloadSession &session);
    ~CDownloadArchiving() override;
    CDownloadArchiving(const CDownloadArchiving &) = delete;
    CDownloadArchiving &operator=(const CDownloadArchiving &) = delete;

    // Writes the record of the download that ran on port, when the unit
    // answered and the archive is on, and returns its folder; empty
    // otherwise. When a result file could not be written, a box says where
    // the unit's data is kept; when the record cannot be written, a box says
    // why.
    QString Finish(const QString &port);

private:
    // Every box of the download is noted and passed on.
    int showMessageBox(const platform::MessageBoxRequest &request) override;
    std::optional<QString> askSaveFileName(const platform::SaveFileRequest &request) override;
    QStringList askOpenFileNames(const platform::OpenFileRequest &request) override;
    void beep() override;
    void setWaitCursor(bool shown) override;
    platform::ModalHost &passOn() const;
    void Restore();

    DownloadSession &m_session;
    std::unique_ptr<LinkRecorder> m_pRecorder;
    LinkObserver *m_pPreviousObserver = nullptr;
    QDateTime m_startedUtc;
    std::vector<std::tm> m_localTimes;
    QStringList m_messages;
    platform::ModalHost *m_pPreviousHost = nullptr;
    std::function<std::tm()> m_previousTimeSource;
    bool m_bRestored = false;
};

// The archive's setting: off for "Archive=" 0, false, no or off in section
// General (any case); on for 1, true, yes, on or no setting; anything else
// keeps it on and says so once on standard error.
bool ArchiveEnabled();
