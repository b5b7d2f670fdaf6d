#pragma once

// Small helpers shared by the test programs.

#include "support/FixedTestTime.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace testsupport
{

// A fresh temporary directory that is the working directory for the lifetime
// of the object; the previous working directory comes back afterwards. Every
// test that reads "Quorvel.ini" or writes reports works inside one. The
// download archive goes to a temporary data folder of its own meanwhile
// (XDG_DATA_HOME), never to the user's.
class ScopedWorkDir
{
public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir &) = delete;
    ScopedWorkDir &operator=(const ScopedWorkDir &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    void writeFile(const QString &name, const QByteArray &bytes) const;
    QByteArray readFile(const QString &name) const;
    bool exists(const QString &name) const;
    // Where downloads made meanwhile are archived.
    QString archivePath() const;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_dataHome;
    QString m_previous;
    QByteArray m_previousDataHome;
    bool m_hadDataHome = false;
};

// A small tmpfs mounted on a temporary folder for the lifetime of the
// object: a disk that fills up after `bytes`. Mounting needs root (tests run
// as root in CI); isMounted() is false elsewhere, with the reason in error().
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Writes filler until the disk is full.
    void fill() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

// Empty when the device is free for the next program; otherwise what holds
// it. The exclusive mode matters most: it belongs to the terminal, not to a
// descriptor, so a program that leaves it set keeps every later user out -
// except root, which passes it, so only asking the terminal shows it here.
QString whatHoldsTheLine(const std::string &device);

// How a run of the program ended: its exit status (-1 when it did not end in
// time and was killed, -2 when it crashed) and what it printed.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// Waits up to two minutes for a started program and collects its run.
ProgramRun finishProgram(QProcess &process);

// The environment of a command-line run: no display of any kind, since the
// command line needs none by itself.
QProcessEnvironment
headlessEnvironment(const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment());

// Runs the built program with these arguments in the folder, headless, and
// collects its run.
ProgramRun runProgram(const QStringList &arguments, const QString &workDir);

// The box a download adds when a result file could not be written: where the
// unit's data is kept.
inline const QString kArchiveNote = QStringLiteral("The unit's data is kept in the archive: ");
// Takes that box's line ("Quorvel: " + kArchiveNote + folder) out of a
// command line's standard error, or that box's text out of a window's list
// of box texts; returns the folder it named, or an empty text.
QString takeArchiveNote(QString &err);
QString takeArchiveNote(QStringList &boxTexts);

// A file of tests/data/golden: what the downloads write, to the byte.
QByteArray goldenFile(const QString &name);

// Bytes as spaced hex ("04 8F 00 80 00"), as frames are compared.
QString hexBytes(const std::vector<uint8_t> &bytes);
using Frames = std::vector<std::vector<uint8_t>>;
// Each frame as hexBytes.
QStringList hexFrames(const Frames &frames);
// The start addresses of the block reads among the frames.
QList<int> blockAddresses(const Frames &frames);

// What a file must look like after a download: absent, these exact bytes,
// or as the same download without faults writes it.
struct FileState {
    enum Kind { Absent, Exact, Complete } kind = Absent;
    QByteArray bytes; // Exact only
};
inline FileState absent()
{
    return {};
}
inline FileState exact(const QByteArray &bytes)
{
    return {FileState::Exact, bytes};
}
inline FileState complete()
{
    return {FileState::Complete, {}};
}

// Writes Quorvel.ini into the current working directory.
void writeSettings(const QByteArray &text);

// Switches the process locale, as a desktop session would through
// QApplication, and restores the previous one when it goes, so that a test
// that fails half-way leaves no locale behind for the tests after it.
class ScopedProcessLocale
{
public:
    explicit ScopedProcessLocale(const char *name);
    ~ScopedProcessLocale();
    ScopedProcessLocale(const ScopedProcessLocale &) = delete;
    ScopedProcessLocale &operator=(const ScopedProcessLocale &) = delete;

    // False when the locale is not installed (the process locale is unchanged).
    bool ok() const { return m_ok; }

private:
    std::string m_previous;
    bool m_ok = false;
};

// Makes a locale Qt's default and brings the previous default back when it
// goes.
class ScopedDefaultLocale
{
public:
    explicit ScopedDefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(m_previous); }
    ScopedDefaultLocale(const ScopedDefaultLocale &) = delete;
    ScopedDefaultLocale &operator=(const ScopedDefaultLocale &) = delete;

private:
    QLocale m_previous; // the default when made
};

// A shot CSV file as the downloads write it (CR LF ends), one string per
// list of velocities, numbered from 1.
QByteArray shotCsv(const QList<QList<double>> &strings);

// The text of a PDF's pages (pdftotext), one entry a page, its white space
// made single spaces; none when it cannot be read.
QStringList pdfPages(const QString &pdf);

// A radar's string with misreads of the kind real ones hold: 4399 and 2011
// fps among 2770s.
QList<double> radarWithMisreads();
// Ten shots about 2770 fps (SD 2.8), raised by `by` fps: one rung of a ladder.
QList<double> ladderRung(double by);

} // namespace testsupport
