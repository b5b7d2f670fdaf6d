#pragma once

// One download from the chronograph, from the chosen CSV file to the closed
// line: the link state (the memory image, the reply byte, the label of the
// serial step in progress, the read wait) and the exchanges of both kinds of
// download. The host (download/DownloadHost.h) gives it the line, the
// settings and the controls; the window keeps its own names for this state
// as references into the session.

#include "download/DownloadMode.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CSerialException;
class DownloadHost;
class DownloadLog;
class ExclusiveTextFile;
class MemoryImage;
class SerialLink;

// Watches the line for a record of the download (the archive); every call
// comes after the operation succeeded, or with the error that ended it.
class LinkObserver
{
public:
    virtual ~LinkObserver() = default;
    virtual void sent(uint8_t byte) = 0;
    virtual void received(const uint8_t *bytes, uint32_t count) = 0;
    virtual void failed(const CSerialException &error) = 0;
};

class DownloadSession
{
public:
    explicit DownloadSession(DownloadHost &host);
    ~DownloadSession();
    DownloadSession(const DownloadSession &) = delete;
    DownloadSession &operator=(const DownloadSession &) = delete;

    // From a download button: asks for the CSV file, clears the last
    // results, opens the line, lets the unit settle and runs the download of
    // m_nMode; the controls come back and the line is closed on every path.
    int RunDownload();

    // The exchanges, each with the line open.
    bool Handshake(DownloadLog &log);
    bool ReadBlock(uint8_t opcode, uint16_t address);
    void EndDownload();
    // The wait before reading an answer of count bytes: T, or in the fast
    // read until the answer is whole (at most T).
    void WaitForAnswer(uint32_t count);
    int RetrieveShots();
    int DownloadBfm();

    // Watches the line of the downloads that follow; nullptr for none.
    void SetLinkObserver(LinkObserver *observer) { m_pObserver = observer; }
    LinkObserver *GetLinkObserver() const { return m_pObserver; }

    // --- The download's state ---
    int m_nMode = MODE_NONE;
    QString m_strCsvPath;
    int m_bDebugData = 0;
    bool m_bFastReadForced = false; // --fast: whatever the settings file says
    std::unique_ptr<MemoryImage> m_pBuffer;
    uint8_t m_byReply[256] = {};
    QString m_strErrorStep;
    int m_nBfmRows = 0;
    uint32_t m_nReadWait = 0; // "EE_READ_TIMER" of the running download, milliseconds
    bool m_bFastRead = false; // the running download reads each answer once it is whole
    bool m_bLastDownloadComplete = false;
    // What became of the result files of the last download: each opened (and
    // so emptied and written), and whether any could not be opened or written.
    bool m_bCsvOpened = false;
    bool m_bReportOpened = false;
    bool m_bResultFilesFailed = false;

private:
    using ResultExchange =
        std::function<void(DownloadLog &, ExclusiveTextFile &csv, ExclusiveTextFile &report)>;
    bool PrepareDownload();
    // Runs one download's exchange with the unit: the log is started, the
    // unit answers the handshake and the result files are opened before the
    // exchange is given them; whatever happens, everything is closed after.
    void RunExchange(const QString &logName, const QString &reportName,
                     const ResultExchange &exchange);
    // Opens the CSV file and the report (with its header), or says which one
    // cannot be opened, and logs the system's reason.
    bool OpenResultFiles(DownloadLog &log, ExclusiveTextFile &csv, ExclusiveTextFile &report,
                         const QString &reportName);
    // Closes a result file; false, after telling the user, when what was
    // written did not reach the disk.
    bool CloseResultFile(ExclusiveTextFile &file);
    void ReportSerialFailure(const CSerialException &error, DownloadLog &log);
    void FinishDownload(DownloadLog &log);

    // The line, through the observer.
    SerialLink &Link();
    void Transmit(uint8_t byte);
    uint32_t ReadAnswer(void *buffer, uint32_t count);

    DownloadHost &m_host;
    SerialLink *m_pLink = nullptr; // the host's open line during a download
    LinkObserver *m_pObserver = nullptr;
};
