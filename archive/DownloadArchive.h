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
// to a temporary folder in the root whose name starts with ".tmp-" (passed
// over by list()), every file synced to disk, and is then renamed into
// place, so that a folder under a download's name is always complete. The
// writer holds a lock (flock) on the temporary folder while it works, as
// remove() does on its ".removing-" folder: such a folder that nobody holds
// was left by a process that died, and the next write or list removes it.

#include "archive/DownloadRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace archive
{

// "downloads" in Quorvel's data folder (platform::dataFolder()):
// $XDG_DATA_HOME/quorvel/downloads, or ~/.local/share/quorvel/downloads when
// XDG_DATA_HOME is unset, empty or not an absolute path. Empty when HOME is
// not an absolute path either: there is no place for an archive then.
QString archiveRoot();

struct WriteResult {
    QString folder; // the new folder, when written
    QString error;  // why not, otherwise
    bool ok() const { return error.isEmpty(); }
};

// A part of a folder that does not match the record, and why.
struct DamagedPart {
    QString name;   // "shots.txt", "csv/out.csv", "frames.json" ...
    QString reason; // "shots.txt has 50 bytes, not 812" ...
};

// A folder's record, or why it cannot be read.
//
// Since format version 2 record.json holds a manifest with the size and
// SHA-256 of every other part, and a checksum of its own: every part is
// checked against it, every file the manifest lists must be there, and the
// folder must hold nothing it does not list. A kept copy (the settings file,
// the report, the log, the CSV file) or the memory image that fails is left
// out of the record (nullopt, or empty) and listed in damagedParts, as is a
// file the manifest does not list or lists but that is missing. Folders of
// format version 1 have no manifest: they read as before, not verifiable.
struct ReadResult {
    DownloadRecord record;
    QString damage; // empty: every part is whole; otherwise every problem, joined
    QList<DamagedPart> damagedParts;
    bool verifiable = true; // false: written before the manifest
    // The record and its frames read whole: the download can be rebuilt from
    // its frames, whatever else (the memory image, a kept copy of a file) is
    // damaged.
    bool sourceWhole = false;
    // The memory image and its arrival bits read whole too: what the frames
    // rebuild can be checked against them.
    bool imageWhole = false;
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
    QString csvFile;        // the CSV copy's path; empty when none
    QString damage;         // empty: the folder reads whole
    bool verifiable = true; // false: written before the manifest, not checked
    bool isDamaged() const { return !damage.isEmpty(); }
};

// What list() found: the downloads, or why the archive cannot be read.
struct ListResult {
    QList<ArchiveEntry> entries;
    QString error; // empty: read (a missing archive reads as empty)
    // What did not stop the listing but is worth saying: the record of
    // checked downloads could not be used or kept (every download is then
    // checked in full).
    QStringList notes;
    bool ok() const { return error.isEmpty(); }
};

// The report, the log and the CSV file of a record, those that were written.
// A CSV file whose own name is that of the report or the log is named
// "NAME (csv).csv" (NAME its name without the extension), so that the three
// can stand in one folder; writtenAs then holds the name it had.
QList<WrittenFile> writtenFiles(const DownloadRecord &record);

struct ExportResult {
    QStringList written; // the names written, in order
    QString error;       // why the rest was not; empty when all was written
    bool ok() const { return error.isEmpty(); }
};

// The names of files that stand in folder already (a link, even one that
// leads nowhere, counts).
QStringList existingNames(const QString &folder, const QList<WrittenFile> &files);

// What stands in the way of writing the files into folder: without
// overwrite any name that exists ("FOLDER/NAME already exists"), with it a
// name that a file cannot replace ("FOLDER/NAME is a folder"). Empty when
// nothing does.
QString inTheWay(const QString &folder, const QList<WrittenFile> &files, bool overwrite);

// Whether the folder given to exportFiles may itself be a link to a folder.
enum class LinkedFolder { Follow, Refuse };

// Writes the files into folder, which must exist, and nowhere else: the
// folder is opened once and every file written relative to it, whole or not
// at all (platform::AtomicFile), without following a link at its name.
// Whatever inTheWay() names stops the export before anything is written;
// with overwrite, what stands there (a link included) is replaced by a new
// file, never written through.
ExportResult exportFiles(const QString &folder, const QList<WrittenFile> &files, bool overwrite,
                         LinkedFolder linked = LinkedFolder::Follow);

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
    // Temporary and removing folders left by a process that is gone are
    // removed first. A download found whole is remembered in the root's
    // ".verified.json" with what each of its files and folders was on disk
    // (device, inode, type, size, modification and change times): while the
    // folder holds exactly those, unchanged, it is not read again. Anything
    // else (a file changed, added or removed, one the record does not
    // cover) has it checked in full.
    ListResult list() const;
    static ArchiveEntry entry(const QString &folder);
    // Removes a download's folder; only one right inside the root. An empty
    // text when removed, otherwise why not.
    QString remove(const QString &folder) const;

private:
    QString m_root;
};

} // namespace archive
