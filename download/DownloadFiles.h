#pragma once

// The files a download writes: the log (created or emptied, other programs
// may read it meanwhile), and the report and CSV file, which this program
// holds exclusively while it writes them.

#include <QString>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The report and the log that a download of the mode writes in the working
// directory: "shots.txt" and "shots.log", or "bfm.txt" and "bfm.log".
QString reportFileName(int mode);
QString logFileName(int mode);

// The path with every symbolic link in it followed, also one whose target
// does not exist yet (the file that opening the link would create).
std::filesystem::path resolvedPath(std::filesystem::path path);

// Why a file could not be written at the path, in the system's words; empty
// when nothing stands in the way. An existing file is opened for writing and
// closed again, which changes nothing in it; for a new one, its folder is
// asked to take an unnamed file, which leaves nothing behind.
QString writeProblem(const QString &path);

// The path as messages show it: absolute, unless the working directory
// cannot be named (it has been removed).
QString shownPath(const QString &path);

// Why the working directory cannot take the report or the log of a download
// of the mode: "PATH: REASON" for the first that cannot be written; empty
// when both can. Asked before the unit is, so that nothing is fetched that
// could not be kept.
QString workingDirectoryProblem(int mode);

// The download's log. It is a record of the attempt, not part of the
// results: a log that cannot be created or written does not stop the download.
// It is held with a shared lock while open, so that no result file of the
// same download can be opened onto it.
class DownloadLog
{
public:
    explicit DownloadLog(const QString &path);
    ~DownloadLog();
    DownloadLog(const DownloadLog &) = delete;
    DownloadLog &operator=(const DownloadLog &) = delete;

    // Writes the bytes as they are (LF line ends are the caller's).
    void write(const std::string &bytes);
    void close();

private:
    std::FILE *m_file = nullptr;
};

// A report or CSV file, created or emptied, held with an exclusive lock so
// that two downloads never write one file at the same time. It refuses a file
// that a spreadsheet or another program has open and locked, and the log or
// report the download already holds, before emptying it; and anything but a
// regular file (a named pipe, a device), without waiting on it.
class ExclusiveTextFile
{
public:
    ExclusiveTextFile() = default;
    ~ExclusiveTextFile();
    ExclusiveTextFile(const ExclusiveTextFile &) = delete;
    ExclusiveTextFile &operator=(const ExclusiveTextFile &) = delete;

    // False, with the reason in the system's words where it has them, when
    // the file cannot be opened as described above.
    bool open(const QString &path, QString *reason = nullptr);
    bool isOpen() const { return m_fd >= 0; }
    // One line with a CR LF end.
    void writeLine(const std::string &line);
    void writeLines(const std::vector<std::string> &lines);
    // Flushes and closes; false (with the reason) when anything written was
    // lost, for example on a full disk.
    bool close(QString *error = nullptr);
    QString path() const { return m_path; }

private:
    void writeAll(const std::string &bytes);

    int m_fd = -1;
    int m_writeError = 0;
    QString m_path;
};

// True when a desktop spreadsheet keeps its lock file beside the file, the
// sign that the user has the file open in it.
bool spreadsheetHasFileOpen(const QString &path);

// The lines of a report, read back as the record list shows them: each
// line's LF and every CR removed. Nothing when the file cannot be read.
bool readReportLines(const QString &path, std::vector<std::string> &lines);
