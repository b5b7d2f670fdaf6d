#pragma once

// Download records for the archive's tests: what a download of the
// simulator's demo unit leaves behind (its memory, the files the download
// writes of it, an exchange of frames), and the environment the archive's
// place is taken from.

#include "archive/DownloadRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace testsupport
{

// A complete download of the demo unit started at that time: kind "shots"
// (3 strings, 15 shots) or "bfm" (215 samples, peak 70.00 lb), every file
// written, the CSV file as "/home/archer/chrono/<kind>-demo.csv".
archive::DownloadRecord demoRecord(const QString &kind, const QDateTime &startedUtc);

// A bow force download of the demo unit whose line failed after the first
// block read: the frames up to the failure, only the log written.
archive::DownloadRecord brokenBfmRecord(const QDateTime &startedUtc);

// Fills an archive at root with four downloads and returns their folders,
// newest first: a bow force curve at 08:46:12 UTC on 2026-12-17, shot
// strings a minute before, shot strings a day before whose memory.bin was
// cut to 100 bytes (damaged), and a bow force download three days before
// that ended before its report and CSV file. Empty when it cannot.
QStringList writeDemoArchive(const QString &root);

// Sets an environment variable (or unsets it, for nullopt) and brings the
// previous state back when it goes.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const std::optional<QByteArray> &value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_previous;
};

} // namespace testsupport
