#pragma once

// What a download needs from the program that runs it: the window, or the
// console of the command line. The download itself (download/DownloadSession)
// knows neither; message boxes, the save dialog and beeps go through the
// modal seam (platform/ModalHost.h), which each host sets up.

#include <QString>

class SerialLink;

class DownloadHost
{
public:
    // The controls a download switches on and off.
    enum class Control { RetrieveShots, DownloadBfm, ExportNotepad, ExportExcel };

    virtual ~DownloadHost() = default;

    // The line to the unit, opened on first use; nullptr once the host has
    // told the user why it cannot be opened. The host owns it.
    virtual SerialLink *OpenLink() = 0;
    // Closes the line if it is open; never throws.
    virtual void CloseLink() = 0;

    // True while a download runs: the host takes no input meanwhile.
    virtual void SetDownloading(bool downloading) = 0;
    virtual void EnableControl(Control control, bool enabled) = 0;

    // The progress bar: back to 0, and one step of 10 that starts over past 100.
    virtual void ResetProgress() = 0;
    virtual void StepProgress() = 0;
    // The record list: emptied before a download, then the report's lines.
    virtual void ClearRecordList() = 0;
    virtual void AddRecordLine(const QString &line) = 0;

    // Whether the desktop has an application for CSV files, which the
    // spreadsheet export button needs after a shot download.
    virtual bool CsvFilesHaveAnApplication() const = 0;

    // A value from the settings file, or the default.
    virtual int Setting(const char *section, const char *key, int defaultValue) const = 0;
};
