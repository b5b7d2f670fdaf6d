#pragma once

// One reader per file format, laid out like a table of input modules: a
// short name, a title for people, a match score from the file's content and
// the reading itself. Every reader is a pair of pure functions over the
// file's bytes.

#include "importers/ImportedData.h"
#include "shots/ShotFile.h"

#include <QByteArray>
#include <QList>

#include <QString>
#include <functional>

namespace importers
{

struct Reader {
    const char *name;  // short, for JSON and the command line: "labradar"
    const char *title; // for people: "LabRadar series report"
    // How sure the reader is, from the content alone, that the bytes are its
    // format: 0 not at all, 100 certain. Never from the file's name.
    int (*match)(const QByteArray &content);
    // Reads the bytes; a file that breaks part way is refused with the line
    // or record where it broke (ImportedFile::error).
    ImportedFile (*read)(const QByteArray &content);
};

// Every reader, in the order they are tried when two give the same score.
const QList<const Reader *> &readers();

// Reads the bytes with the reader most sure of them; refuses them, naming
// the formats tried, when none is. `fileName` is only used in messages.
ImportedFile importBytes(const QByteArray &content, const QString &fileName);
// The same for a file on disk, read with analysis::readInputFile (a regular
// file of a sensible size only); a file that cannot be read is refused too,
// and `stop` (may be empty) ends a long read early (then `interrupted`).
// contentKey (may be null) receives the SHA-256 of the bytes read, in hex:
// the file's key in the user's notebook.
ImportedFile importFile(const QString &path, const std::function<bool()> &stop = {},
                        QString *contentKey = nullptr);

// The file on disk as the one model of a file of shots: read as importFile
// reads it, with its path and content key.
shots::ShotFile readShotFile(const QString &path, const std::function<bool()> &stop = {});
// The same for bytes from elsewhere; `fileName` is only used in messages.
shots::ShotFile readShotBytes(const QByteArray &content, const QString &fileName);

} // namespace importers
