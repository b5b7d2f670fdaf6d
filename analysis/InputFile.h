#pragma once

// Reading a file that comes from outside the program: a CSV file a download
// wrote years ago, another device's export. Whatever the user names is read
// only when it is a regular file of a sensible size, so that a named pipe
// cannot block the program, a device such as /dev/zero cannot fill the
// memory, and a signal or a closed window ends a long read at once.
//
// Every reader of outside files (the analysis, the importers of other
// devices' files) calls this one function.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace analysis
{

// 64 MiB. The downloads' CSV files are a few kilobytes (the unit's memory is
// 8 KiB) and other devices' exports rarely reach a megabyte; a file far
// larger is not one of them, and refusing it keeps the memory of the
// program, which holds the file and its figures, well under a gigabyte.
constexpr qint64 kInputFileLimit = qint64(64) * 1024 * 1024;

struct InputFile {
    QByteArray content;
    // Why the file was not read, to follow "PATH cannot be read: "; empty
    // when it was read whole.
    QString error;
    // `stop` ended the read (error says so too).
    bool interrupted = false;
};

// platform::readRegularFile with `limit` (kInputFileLimit unless a reader
// states a smaller cap of its own): only a regular file, opened without
// blocking, refused with a clear reason when over the limit, and stopped
// early when `stop` (may be empty) returns true.
InputFile readInputFile(const QString &path, const std::function<bool()> &stop = {},
                        qint64 limit = kInputFileLimit);

// The SHA-256 of a file's content, in hex: how the user's notebook knows the
// file wherever it lies.
QString contentKey(const QByteArray &content);

// "64 MiB", "1.5 MiB", "900 bytes": a size as the refusals state it.
QString sizeText(qint64 bytes);

} // namespace analysis
