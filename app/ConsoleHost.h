#pragma once

// The host of a download run from the command line: no window at all. The
// port is given rather than chosen, record lines go to an observer (standard
// output), controls and progress have nothing to show, and the settings come
// from Quorvel.ini in the working directory as in the window. Boxes and the
// save dialog go through whatever modal host the caller has installed.

#include "download/DownloadHost.h"

#include <QString>
#include <functional>

class CConsoleHost : public DownloadHost
{
public:
    using LineObserver = std::function<void(const QString &line)>;

    // Reads the settings file of the working directory from now on.
    CConsoleHost(QString port, LineObserver onRecordLine);
    ~CConsoleHost() override;
    CConsoleHost(const CConsoleHost &) = delete;
    CConsoleHost &operator=(const CConsoleHost &) = delete;

    SerialLink *OpenLink() override;
    void CloseLink() override;
    void SetDownloading(bool) override {}
    void EnableControl(Control, bool) override {}
    void ResetProgress() override {}
    void StepProgress() override {}
    void ClearRecordList() override {}
    void AddRecordLine(const QString &line) override;
    // No export button to enable, so the desktop's applications are not
    // looked through.
    bool CsvFilesHaveAnApplication() const override { return false; }
    int Setting(const char *section, const char *key, int defaultValue) const override;

private:
    QString m_port;
    LineObserver m_onRecordLine;
};
