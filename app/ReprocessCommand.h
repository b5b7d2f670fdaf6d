#pragma once

// "Quorvel reprocess ARCHIVE_FOLDER --into FOLDER [--overwrite]": writes the
// report, the log and the CSV file of an archived download again, from its
// raw record, byte for byte as they were written at the time.

#include <QStringList>

namespace commandline
{

// The arguments after "reprocess". Exit status 0 when the files were written
// as at the time, 1 when the record is damaged or does not fit this
// program's download, 2 for a wrong command line or files in the way.
int reprocess(const QStringList &arguments);

} // namespace commandline
