#pragma once

// The two text files of an archived download, record.json and frames.json,
// written from a record and read back into one. Pure functions: the reading
// side takes any bytes (a folder may have been edited, cut short or written
// by something else) and says what is wrong instead of trusting them.
//
// record.json, one object:
//   "format"          2 (kFormatVersion); 1 (before the manifest) is read too,
//                     a folder of another version is not read
//   "kind"            "shots" or "bfm"
//   "started_utc"     ISO 8601 with milliseconds and "Z"
//   "local_times"     [{"year", "month" (1-12), "day", "hour", "minute", "second",
//                       "weekday" (0 Sunday), "yearday" (0-365), "dst" (-1, 0, 1),
//                       "utc_offset_s"}, ...]
//   "port", "program_version", "csv_path"   strings
//   "settings"        [["EE_READ_TIMER", "625"], ...] in the order given
//   "debug_data", "complete"                 true or false
//   "messages"        [text, ...]
//   "files"           {"settings": "Quorvel.ini", "report": "shots.txt",
//                      "log": "shots.log", "csv": "out.csv"}, each null when
//                      the download wrote (or found) no such file
//   "settings_path"   the settings file that was read, as it was found ("" none)
//   "settings_not_kept"  null, or for a settings file too large to keep
//                     {"size", "sha256", "note"}
//   "parts"           the manifest: [{"name": "frames.json", "size": 1234,
//                      "sha256": "64 hex digits"}, ...] for every part but
//                      record.json ("csv/NAME" for the CSV copy)
//   "checksum"        the SHA-256 of this object without "checksum", written
//                     compact (keys in order, no blanks)
// Keys it does not know are passed over, so that later versions of the same
// format can add some.
//
// frames.json: an array with one object per line, in the order of the
// exchange: {"at_ms": 12, "kind": "sent" | "received" | "failed",
// "bytes": "04 8F 00 80 00", "error": 5, "error_text": "Input/output error"};
// bytes as pairs of hex digits separated by blanks, error and error_text for
// a failed line operation.

#include "archive/DownloadRecord.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace archive
{

constexpr int kFormatVersion = 2;
// The version before the manifest: read, but nothing can be checked.
constexpr int kUncheckedFormatVersion = 1;

// One entry of the manifest.
struct ManifestEntry {
    QString name; // relative to the folder: "frames.json", "csv/out.csv"
    FileDigest digest;
};

// The files that record.json says the folder holds besides its own parts.
// An empty name: none.
struct RecordFiles {
    QString settings; // "Quorvel.ini"
    QString report;   // "<kind>.txt"
    QString log;      // "<kind>.log"
    QString csv;      // the CSV file's own name, kept in the folder's csv/
    int format = kFormatVersion;
    QList<ManifestEntry> manifest; // empty before format version 2
};

// Every part of a record but record.json, as it is written into its folder:
// frames.json, memory.bin, arrived.bin, then the kept copies ("csv/NAME" for
// the CSV file).
QList<WrittenFile> partsOf(const DownloadRecord &record);

FileDigest digestOf(const QByteArray &bytes);

// The names a record's files are kept under: the report and the log by
// kind, the CSV file by the name the user gave it (or "<kind>.csv" when its
// path has none).
RecordFiles filesOf(const DownloadRecord &record);

QByteArray recordJson(const DownloadRecord &record);
// Reads what record.json holds into record and the names it lists into
// files; an empty text when it is whole, otherwise why it is not.
QString parseRecordJson(const QByteArray &json, DownloadRecord &record, RecordFiles &files);

QByteArray framesJson(const std::vector<Frame> &frames);
QString parseFramesJson(const QByteArray &json, std::vector<Frame> &frames);

// "04 8F 00": upper-case pairs separated by one blank.
QString hexText(const QByteArray &bytes);
// Pairs of hex digits (either case) separated by one blank; nullopt for
// anything else.
std::optional<QByteArray> parseHexText(const QString &text);

// A name that stays inside the folder it is looked up in: not empty, no
// slash or NUL, not "." or "..".
bool isPlainFileName(const QString &name);

} // namespace archive
