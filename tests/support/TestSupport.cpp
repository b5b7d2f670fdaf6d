/*
 * Gives the tests scoped changes that their destructors undo: a working directory with its own
 * XDG_DATA_HOME, the process locale and a small tmpfs. It also gives file access inside the work
 * dir and hex views of link frames. Runs of the built program are headless and limited to two
 * minutes. Readers pull archive notes out of output and build shot CSV text and PDF page text.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport
{

ScopedWorkDir::ScopedWorkDir()
    : m_previous(QDir::currentPath()), m_previousDataHome(qgetenv("XDG_DATA_HOME")),
      m_hadDataHome(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
{
    // Nothing has changed yet if this throws. The working directory is entered only when both
    // temporary folders exist, and the environment is set last; a constructor that throws gets no
    // destructor call.
    if (!m_dir.isValid() || !m_dataHome.isValid() || !QDir::setCurrent(m_dir.path()))
        throw std::runtime_error("cannot enter a temporary working directory");
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
}

SmallDisk::SmallDisk(qint64 bytes)
{
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                options.constData()) == 0)
        m_mounted = true;
    else
        m_error = QStringLiteral("cannot mount a tmpfs: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH detaches the mount at once, even while files on it are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

void SmallDisk::fill() const
{
    QFile filler(filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QByteArray block(4096, 'x');
    // Each 4096-byte block is flushed, so a full disk shows at once as a short write or a failed
    // flush; the loop stops at the first of either.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
}

ScopedWorkDir::~ScopedWorkDir()
{
    QDir::setCurrent(m_previous);
    // An XDG_DATA_HOME that was absent before is unset again, not left pointing at the temporary
    // folder.
    if (m_hadDataHome)
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
}

QString ScopedWorkDir::archivePath() const
{
    return m_dataHome.filePath(QStringLiteral("quorvel/downloads"));
}

void ScopedWorkDir::writeFile(const QString &name, const QByteArray &bytes) const
{
    QFile file(filePath(name));
    // Truncate replaces an earlier file, and a short write throws as a failed open does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

QByteArray ScopedWorkDir::readFile(const QString &name) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool ScopedWorkDir::exists(const QString &name) const
{
    return QFile::exists(filePath(name));
}

QByteArray goldenFile(const QString &name)
{
    QFile file(QStringLiteral(QUORVEL_TEST_DATA_DIR "/golden/") + name);
    // A missing file gives a text naming it rather than a throw, so the byte comparison that
    // follows fails and shows the name.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("missing golden file ") + name.toLatin1();
    return file.readAll();
}

QString hexBytes(const std::vector<uint8_t> &bytes)
{
    QStringList parts;
    for (const uint8_t byte : bytes)
        parts << QString::asprintf("%02X", byte);
    return parts.join(QLatin1Char(' '));
}

QStringList hexFrames(const Frames &frames)
{
    QStringList result;
    for (const auto &frame : frames)
        result << hexBytes(frame);
    return result;
}

QList<int> blockAddresses(const Frames &frames)
{
    QList<int> addresses;
    for (const auto &frame : frames) {
        // A block read is a five-byte frame starting 0x04, with its address big-endian in bytes 2
        // and 3: 04 8F 00 80 00 gives 0x0080, which is 128.
        if (frame.size() == 5 && frame[0] == 0x04)
            addresses << (frame[2] << 8 | frame[3]);
    }
    return addresses;
}

void writeSettings(const QByteArray &text)
{
    QFile file(QDir::current().filePath(QStringLiteral("Quorvel.ini")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        throw std::runtime_error("cannot write Quorvel.ini");
}

ScopedProcessLocale::ScopedProcessLocale(const char *name)
{
    // The earlier name is copied before the second setlocale call, which may overwrite the string
    // the first call returned; "C" is kept when none is reported.
    const char *previous = std::setlocale(LC_ALL, nullptr);
    m_previous = previous ? previous : "C";
    m_ok = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedProcessLocale::~ScopedProcessLocale()
{
    std::setlocale(LC_ALL, m_previous.c_str());
}

QString whatHoldsTheLine(const std::string &device)
{
    // O_NONBLOCK keeps the open from waiting on the line, and O_NOCTTY keeps the device from
    // becoming the controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot open it: ") + QString::fromLocal8Bit(std::strerror(errno));
    QString held;
    int exclusive = 0;
    // Checked in order: the terminal's exclusive flag, then an advisory lock tried without
    // waiting. A lock taken here is released by the close.
    if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0)
        held = QStringLiteral("cannot ask for its exclusive mode: ") +
               QString::fromLocal8Bit(std::strerror(errno));
    else if (exclusive)
        held = QStringLiteral("left in exclusive mode");
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        held = QStringLiteral("locked by another program");
    ::close(fd);
    return held;
}

ProgramRun runProgram(const QStringList &arguments, const QString &workDir)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessEnvironment(headlessEnvironment());
    process.start(QStringLiteral(QUORVEL_BINARY), arguments);
    return finishProgram(process);
}

ProgramRun finishProgram(QProcess &process)
{
    ProgramRun run;
    // After a timeout the process is killed and reaped, and the run keeps its status of -1 with no
    // output collected.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash gives -2, so it cannot pass for a normal exit code.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QProcessEnvironment headlessEnvironment(const QProcessEnvironment &base)
{
    QProcessEnvironment env = base;
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QString takeArchiveNote(QString &err)
{
    const QString start = QStringLiteral("Quorvel: ") + kArchiveNote;
    const qsizetype at = err.indexOf(start);
    if (at < 0)
        return QString();
    const qsizetype end = err.indexOf(QLatin1Char('\n'), at);
    // The folder runs from after the prefix to the line end, or to the end of err when no newline
    // follows: "Quorvel: " + kArchiveNote + "/tmp/a\n" gives "/tmp/a".
    const QString folder = err.mid(at + start.size(), end < 0 ? -1 : end - at - start.size());
    // The newline is removed with the line, so the rest of err reads as if the note had never been
    // printed.
    err.remove(at, end < 0 ? err.size() - at : end + 1 - at);
    return folder;
}

QString takeArchiveNote(QStringList &boxTexts)
{
    for (qsizetype i = 0; i < boxTexts.size(); ++i) {
        if (boxTexts.at(i).startsWith(kArchiveNote))
            return boxTexts.takeAt(i).mid(kArchiveNote.size());
    }
    return QString();
}

QByteArray shotCsv(const QList<QList<double>> &strings)
{
    QByteArray csv;
    for (int s = 0; s < strings.size(); ++s) {
        csv +=
            QStringLiteral("STRING %1\r\nSHOT,VELOCITY\r\n").arg(s + 1, 2, 10, QChar('0')).toUtf8();
        for (int i = 0; i < strings.at(s).size(); ++i)
            csv += QByteArray::number(i + 1) + ',' +
                   QByteArray::number(strings.at(s).at(i), 'f', 1) + "\r\n";
        csv += "\r\n";
    }
    return csv;
}

QStringList pdfPages(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A missing pdftotext, a run longer than a minute or a failing exit all give no pages.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QChar('\f'));
    // A trailing form feed leaves an empty last entry, which is dropped here.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString &page : pages)
        page = page.simplified();
    return pages;
}

QList<double> radarWithMisreads()
{
    return {2771, 2768, 4399, 2774, 2766, 2011, 2770, 2772, 2769, 2775};
}

QList<double> ladderRung(double by)
{
    QList<double> shots = {2765, 2772, 2768, 2774, 2770, 2767, 2773, 2769, 2771, 2771};
    for (double &v : shots)
        v += by;
    return shots;
}

} // namespace testsupport
