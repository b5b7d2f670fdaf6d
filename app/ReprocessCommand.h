#pragma once

// "Quorvel reprocess ARCHIVE_FOLDER --into FOLDER [--overwrite]": writes the
// report, the log and the CSV file of an archived download again, from its
// raw record, byte for byte as they were written at the time. Every part is
// checked against the record's manifest first; the files are rebuilt from
// the frames in a private folder and compared with the copies kept (a
// damaged copy or memory image is rebuilt, and said so) before anything
// reaches FOLDER, and there they are created relative to the opened folder,
// never through a link; FOLDER itself must be a folder, not a link to one.

#include <QStringList>

namespace commandline
{

// The arguments after "reprocess". Exit status 0 when the files were written
// as at the time, 1 when the record or its frames are damaged, the record
// does not fit this program's download, its rebuilt files differ from the
// kept copies or they cannot be written, 2 for a wrong command line, a
// FOLDER that cannot be one (a file, a link) or files (or folders) in the
// way. Only a wrong command line adds the usage.
int reprocess(const QStringList &arguments);
// What "reprocess --help" prints.
const char *reprocessHelp();

} // namespace commandline
