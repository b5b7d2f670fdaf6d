#pragma once

// A desktop of its own for tests of GIO's applications, in a temporary
// directory: the XDG data and configuration folders, applications (.desktop
// files whose program is a small script recording its arguments) and the
// defaults in mimeapps.list. GIO reads the desktop once per process, so each
// scenario runs in a fresh copy of the test program started in this desktop's
// environment (see runScenario).

#include <QMap>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace testsupport
{

class FakeDesktop
{
public:
    FakeDesktop();

    // Adds the application "<id>.desktop", registered for the MIME types.
    // Each launch writes its arguments, one a line, to recordPath(id). One
    // that runs in a terminal (Terminal=true, as a console editor's entry
    // has) cannot start where the PATH holds no terminal program.
    void addApplication(const QString &id, const QStringList &mimeTypes, bool inTerminal = false);
    // Makes the application the default of a MIME type in mimeapps.list, as
    // the desktop's "set as default" does.
    void setDefault(const QString &mimeType, const QString &id);
    // Makes one MIME type a kind of another (text/csv of text/plain), as the
    // system's MIME database does.
    void addSubclass(const QString &mimeType, const QString &parent);

    // The current environment, pointed at this desktop only.
    QProcessEnvironment environment() const;

    QString recordPath(const QString &id) const;
    // The arguments of the application's launch, once its record is complete;
    // nothing when none came within the deadline. Waits by sleeping.
    std::optional<QStringList> waitForRecord(const QString &id, int deadlineMs = 10000) const;

private:
    QString path(const QString &relative) const;
    void writeFile(const QString &relative, const QByteArray &text) const;
    void writeMimeApps() const;

    QTemporaryDir m_dir;
    QMap<QString, QStringList> m_handlers; // MIME type: desktop files
    QList<QPair<QString, QString>> m_defaults;
    QByteArray m_subclasses;
};

struct ScenarioResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs this test program again as "<program> --scenario <arguments...>" in the
// environment and working directory given, and waits for it to end.
ScenarioResult runScenario(const QProcessEnvironment &environment, const QString &workingDirectory,
                           const QStringList &arguments);

// In a scenario: every program the process starts from now on stays its
// descendant, even when a launcher leaves it orphaned (GIO starts
// applications through a process that ends at once), so that
// waitForLaunchedPrograms() can wait for it.
void adoptLaunchedPrograms();
// Waits, sleeping, until every program the scenario started has ended (at
// most deadlineMs, for a launcher that leaves a daemon behind). A program's
// record is then complete, and a record that is missing belongs to a
// program that was never started: the test need not wait for it.
void waitForLaunchedPrograms(int deadlineMs = 10000);

// True when main() was started for a scenario; the scenario's arguments then.
bool isScenarioRun(int argc, char **argv);
QStringList scenarioArguments(int argc, char **argv);

} // namespace testsupport
