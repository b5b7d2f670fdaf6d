/*
 * Builds a throwaway XDG desktop in a temporary folder and helps run test scenarios against it in
 * child processes. Each change rebuilds its whole file from the state kept in m_handlers,
 * m_defaults and m_subclasses, so the adding calls may come in any order. environment() points a
 * child at the folder. runScenario re-runs the test program with the scenario flag, and
 * isScenarioRun and scenarioArguments recognise that run in main(). Inside a scenario,
 * adoptLaunchedPrograms must come before anything is launched, so that waitForLaunchedPrograms can
 * reap what the launchers leave orphaned.
 */
#include "support/FakeDesktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace testsupport
{

namespace
{
// runScenario puts this flag first, and isScenarioRun looks for it only in argv[1].
const char kScenarioFlag[] = "--scenario";

// Written to a temporary file first and renamed, so that a record that exists
// is complete.
const char kRecordScript[] = "#!/bin/sh\n"
                             "record='%1'\n"
                             "tmp=\"$record.$$\"\n"
                             ": > \"$tmp\"\n"
                             "for arg in \"$@\"; do printf '%s\\n' \"$arg\" >> \"$tmp\"; done\n"
                             "mv \"$tmp\" \"$record\"\n";
} // namespace

FakeDesktop::FakeDesktop()
{
    // An invalid temporary folder throws here, before any path is built under it.
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make the fake desktop's directory");
    for (const char *sub :
         {"data/applications", "config", "system-data", "system-config", "bin", "records"})
        QDir().mkpath(path(sub));
    // With no defaults yet, this writes only the two empty group headers.
    writeMimeApps();
}

QString FakeDesktop::path(const QString &relative) const
{
    return m_dir.filePath(relative);
}

void FakeDesktop::writeFile(const QString &relative, const QByteArray &text) const
{
    QFile file(path(relative));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        throw std::runtime_error("cannot write a fake desktop file");
}

void FakeDesktop::addApplication(const QString &id, const QStringList &mimeTypes, bool inTerminal)
{
    const QString script = "bin/" + id + ".sh";
    // QString::arg replaces only numbered markers, so the script's printf '%s' is left alone and
    // only %1 becomes the record path.
    writeFile(script, QString::fromLatin1(kRecordScript).arg(recordPath(id)).toUtf8());
    // The script is given owner execute permission, so the .desktop entry can run it directly.
    QFile::setPermissions(path(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile("data/applications/" + id + ".desktop",
              QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\" %F\n"
                             "MimeType=%3;\nTerminal=%4\n")
                  .arg(id, path(script), mimeTypes.join(';'),
                       inTerminal ? QStringLiteral("true") : QStringLiteral("false"))
                  .toUtf8());
    // GIO learns which applications handle a type from this index (made by
    // update-desktop-database on a real desktop), not from the files.
    for (const QString &mimeType : mimeTypes)
        m_handlers[mimeType].append(id + ".desktop");
    // The cache is rebuilt from every handler so far, sorted by type. For example, adding "a" and
    // then "b" for text/csv gives "text/csv=a.desktop;b.desktop;".
    QByteArray cache = "[MIME Cache]\n";
    for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it)
        cache += (it.key() + '=' + it.value().join(';') + ";\n").toUtf8();
    writeFile("data/applications/mimeinfo.cache", cache);
}

void FakeDesktop::setDefault(const QString &mimeType, const QString &id)
{
    // Appends rather than replaces, so setting one type twice writes two lines for it.
    m_defaults.append({mimeType, id});
    writeMimeApps();
}

void FakeDesktop::addSubclass(const QString &mimeType, const QString &parent)
{
    QDir().mkpath(path("system-data/mime"));
    // Lines accumulate, and the file is rewritten whole each time.
    m_subclasses += (mimeType + ' ' + parent + '\n').toUtf8();
    writeFile("system-data/mime/subclasses", m_subclasses);
}

void FakeDesktop::writeMimeApps() const
{
    // As the desktop writes a choice of "set as default": the default, and
    // the association with the type.
    QByteArray defaults = "[Default Applications]\n";
    QByteArray added = "[Added Associations]\n";
    for (const auto &[mimeType, id] : m_defaults) {
        defaults += (mimeType + '=' + id + ".desktop\n").toUtf8();
        added += (mimeType + '=' + id + ".desktop;\n").toUtf8();
    }
    // A blank line separates the two groups.
    writeFile("config/mimeapps.list", defaults + '\n' + added);
}

QProcessEnvironment FakeDesktop::environment() const
{
    // Starts from the whole current environment, so PATH and the rest are kept. Removing
    // XDG_CURRENT_DESKTOP keeps any desktop-specific choice out.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", path("data"));
    environment.insert("XDG_CONFIG_HOME", path("config"));
    environment.insert("XDG_DATA_DIRS", path("system-data"));
    environment.insert("XDG_CONFIG_DIRS", path("system-config"));
    environment.remove("XDG_CURRENT_DESKTOP");
    return environment;
}

QString FakeDesktop::recordPath(const QString &id) const
{
    return path("records/" + id + ".args");
}

std::optional<QStringList> FakeDesktop::waitForRecord(const QString &id, int deadlineMs) const
{
    QDeadlineTimer deadline(deadlineMs);
    QFile record(recordPath(id));
    // Existence is enough, because the script renames its complete temporary file into place.
    while (!record.exists()) {
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(20);
    }
    if (!record.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList arguments;
    for (const QByteArray &line : record.readAll().split('\n'))
        arguments.append(QString::fromUtf8(line));
    // Each argument ends with a newline, so the split leaves one empty last element. For example,
    // "a\nb\n" splits to "a", "b", "", and this keeps "a", "b"; a launch with no arguments gives
    // an empty list.
    arguments.removeLast(); // after the last line end
    return arguments;
}

ScenarioResult runScenario(const QProcessEnvironment &environment, const QString &workingDirectory,
                           const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(QCoreApplication::applicationFilePath(), QStringList{kScenarioFlag} + arguments);
    ScenarioResult result;
    // On a timeout, the child is killed and waited for, and its output is dropped.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        result.err = "the scenario did not end";
        return result;
    }
    // A crash reports -1 instead of an exit code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void adoptLaunchedPrograms()
{
    // Orphaned descendants are reparented to this process instead of init, so waitpid below can
    // collect them.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        throw std::runtime_error("cannot adopt the programs a scenario starts");
}

void waitForLaunchedPrograms(int deadlineMs)
{
    QDeadlineTimer deadline(deadlineMs);
    for (;;) {
        // A reaped child or an EINTR loops again at once. Zero means children are still running,
        // so it sleeps unless the deadline has passed. Any other error, such as having no children
        // left, ends the wait.
        const pid_t ended = ::waitpid(-1, nullptr, WNOHANG);
        if (ended > 0 || (ended < 0 && errno == EINTR))
            continue;
        if (ended < 0 || deadline.hasExpired())
            return; // ECHILD: none left
        QThread::msleep(10);
    }
}

bool isScenarioRun(int argc, char **argv)
{
    return argc >= 2 && std::strcmp(argv[1], kScenarioFlag) == 0;
}

QStringList scenarioArguments(int argc, char **argv)
{
    QStringList arguments;
    // Skips the program name and the flag, and decodes the rest with the local 8-bit encoding.
    for (int i = 2; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace testsupport
