#pragma once

// The raw record of one download that got an answer from the unit: what was
// sent and received, the memory image it filled, the settings in force, the
// boxes it showed and the files it wrote. Kept so that nothing a download
// brought in is lost and a past download can be looked at again.

#include <QBitArray>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <ctime>
#include <optional>
#include <vector>

namespace archive
{

// The unit's memory image that a download fills, and one bit per byte of it.
constexpr int kMemoryBytes = 8192;
// No part of a download comes near this; the archive neither writes nor reads
// a bigger one.
constexpr qint64 kLargestPart = 64 * 1024 * 1024;

// A file's size and SHA-256, for a file that is checked or not kept whole.
struct FileDigest {
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
    bool operator==(const FileDigest &) const = default;
};

// A file of a record as the download wrote it: its name and its bytes.
struct WrittenFile {
    QString name;
    QByteArray bytes;
    // The name the download gave it when that is not name (a CSV file named
    // like the report or the log is written under another name).
    QString writtenAs;
};

struct Frame {
    enum class Kind { Sent, Received, Failed };
    qint64 atMs = 0; // milliseconds since the port was opened
    Kind kind = Kind::Sent;
    QByteArray bytes;  // Sent: one command's bytes; Received: what one read returned (may be empty)
    int error = 0;     // Failed: the errno of the failed line operation
    QString errorText; // Failed: the system's text for it
};

struct DownloadRecord {
    QString kind;                    // "shots" or "bfm"
    QDateTime startedUtc;            // when the download started (UTC)
    std::vector<std::tm> localTimes; // every local time the download dated its files with, in order
    QString port;                    // the device, e.g. /dev/ttyUSB0
    QString programVersion;          // QUORVEL_VERSION
    QByteArray settingsFile;         // Quorvel.ini as it stood (empty when absent)
    QString settingsPath;            // the settings file that was read, as found; empty: none
    // A settings file larger than kLargestPart is not kept: only its digest.
    std::optional<FileDigest> settingsNotKept;
    QList<QPair<QString, QString>> settings; // the values in force: EE_READ_TIMER, FastRead...
    bool debugData = false;
    QString csvPath;                            // the CSV file the user chose
    QByteArray memory;                          // the 8192-byte memory image
    QBitArray arrived;                          // 8192 bits: which bytes of it arrived
    std::vector<Frame> frames;                  // the exchange with the unit, in order
    QStringList messages;                       // the message boxes the download showed, in order
    bool complete = false;                      // the download completed
    std::optional<QByteArray> report, log, csv; // the files as written; nullopt when not written
};

} // namespace archive
