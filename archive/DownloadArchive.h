#pragma once

// The download archive: one folder per download under archiveRoot(), written
// whole or not at all, read back into the record, listed newest first with a
// summary of what the download brought in, and removed on request.
//
// A download's folder, named by its UTC start and kind
// ("20261217T084512Z-shots"; "-2", "-3" ... when that name is taken):
//
//   record.json   the record's values (see RecordFormat.h)
//   frames.json   the exchange with the unit, one frame per line
//   memory.bin    the 8192-byte memory image as the download filled it
//   arrived.bin   1024 bytes, one bit per byte of the image (bit i % 8 of
//                 byte i / 8, least significant first): 1 when it arrived
//   Quorvel.ini   the settings file as it stood, when there was one
//   shots.txt, shots.log  or  bfm.txt, bfm.log
//                 the report and the log as written, when they were
//   csv/NAME      the CSV file as written, under the name the user gave it
//                 (in a folder of its own, so that no name can clash)
//
// Folders and files are private to the user (0700 and 0600). A write goes
// to a temporary folder in the root whose name starts with "." (passed over
// by list()), every file synced to disk, and is then renamed into place, so
// that a folder under a download's name is always complete.

#include "archive/DownloadRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace archive
{

// $XDG_DATA_HOME/quorvel/downloads, or ~/.local/share/quorvel/downloads when
// XDG_DATA_HOME is unset, empty or not an absolute path.
QString archiveRoot();

struct WriteResult {
    QString folder; // the new folder, when written
    QString error;  // why not, otherwise
    bool ok() const { return error.isEmpty(); }
};

// A folder's record, or why it cannot be read.
struct ReadResult {
    DownloadRecord record;
    QString damage; // empty: the record is whole
    bool ok() const { return damage.isEmpty(); }
};

struct ArchiveEntry {
    QString folder;       // the full path
    QDateTime startedUtc; // from the record, or from a damaged folder's name (invalid: unknown)
    QString kind;         // "shots" or "bfm"; empty when unknown
    bool complete = false;
    // "3 strings, 14 shots", "215 samples, peak 70.00 lb", "no CSV file"...;
    // ", incomplete" added when the download did not complete.
    QString summary;
    // The figures of the summary, where the CSV copy has them.
    std::optional<int> strings, shots, samples;
    std::optional<double> peakLb;
    QString csvFile; // the CSV copy's path; empty when none
    QString damage;  // empty: the folder reads whole
    bool isDamaged() const { return !damage.isEmpty(); }
};

// A file of a record as the download wrote it: its name and its bytes.
struct WrittenFile {
    QString name;
    QByteArray bytes;
};

// The report, the log and the CSV file of a record, those that were written.
QList<WrittenFile> writtenFiles(const DownloadRecord &record);

class DownloadArchive
{
public:
    explicit DownloadArchive(const QString &root = archiveRoot());

    QString root() const { return m_root; }

    // Makes the root when missing. The record's kind must be "shots" or
    // "bfm", its start time valid, its memory image 8192 bytes with a bit
    // for each.
    WriteResult write(const DownloadRecord &record) const;
    static ReadResult read(const QString &folder);
    // Every download folder, newest first; an unreadable one as damaged.
    QList<ArchiveEntry> list() const;
    static ArchiveEntry entry(const QString &folder);
    // Removes a download's folder; only one right inside the root. An empty
    // text when removed, otherwise why not.
    QString remove(const QString &folder) const;

private:
    QString m_root;
};

} // namespace archive
