#pragma once

// One reader per file format, laid out like a table of input modules: a
// short name, a title for people, a match score from the file's content and
// the reading itself. Every reader is a pair of pure functions over the
// file's bytes, and every one returns the one model of a file of shots
// (shots/ShotFile.h).

#include "shots/ShotFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace importers
{

// 64 MiB: the most of a file the readers take. The downloads' CSV files are a
// few kilobytes (the unit's memory is 8 KiB) and other devices' exports
// rarely reach a megabyte; a file far larger is not one of them, and
// refusing it keeps the memory of the program, which holds the file and its
// figures, well under a gigabyte.
constexpr qint64 kMaxInputFileBytes = qint64(64) * 1024 * 1024;

struct Reader {
    const char *name;  // short, for JSON and the command line: "labradar"
    const char *title; // for people: "LabRadar series report"
    // How sure the reader is, from the content alone, that the bytes are its
    // format: 0 not at all, 100 certain. Never from the file's name.
    int (*match)(const QByteArray &content);
    // Reads the bytes; a file that breaks part way is refused with the line
    // or record where it broke (ShotFile::error).
    shots::ShotFile (*read)(const QByteArray &content);
};

// Every reader, in the order they are tried when two give the same score.
const QList<const Reader *> &readers();

// Reads the bytes with the reader most sure of them, with their content
// key; refuses them, naming the formats tried, when none is. `fileName` is
// only used in messages. The strings a format does not number are numbered
// by their place in the file, from 1.
shots::ShotFile readShotBytes(const QByteArray &content, const QString &fileName);
// The same for a file on disk, read with platform::readRegularFile (a
// regular file of at most kMaxInputFileBytes only), with its path and
// content key; a file that cannot be read is refused too, and `stop` (may be
// empty) ends a long read early (then `interrupted`).
shots::ShotFile readShotFile(const QString &path, const std::function<bool()> &stop = {});

} // namespace importers
