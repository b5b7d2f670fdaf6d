// Where the program loads its window module from: only absolute paths, from
// the program's own folder or, when that is unknown, from where the build
// installs it; never a bare name or a path in the current folder.

#include "app/WindowModulePath.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using Paths = std::vector<std::string>;

class TestWindowModule : public QObject
{
    Q_OBJECT

private slots:
    void onlyAbsolutePathsAreTried_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QStringList>("expected");
        const QString installed = "/usr/lib/x86_64-linux-gnu/quorvel/libquorvel-window.so";
        QTest::newRow("installed program")
            << "/usr/bin/Quorvel" << installed
            << QStringList{"/usr/bin/libquorvel-window.so", "/usr/bin/../lib/quorvel/"
                                                            "libquorvel-window.so"};
        QTest::newRow("build tree") << "/home/a/quorvel/build/Quorvel" << installed
                                    << QStringList{"/home/a/quorvel/build/libquorvel-window.so",
                                                   "/home/a/quorvel/build/../lib/quorvel/"
                                                   "libquorvel-window.so"};
        QTest::newRow("program unknown: the installed path")
            << "" << installed << QStringList{installed};
        QTest::newRow("program unknown, no installed path") << ""
                                                            << "" << QStringList{};
        QTest::newRow("program unknown, installed path relative")
            << ""
            << "lib/quorvel/libquorvel-window.so" << QStringList{};
        QTest::newRow("program path relative")
            << "build/Quorvel" << installed << QStringList{installed};
    }
    void onlyAbsolutePathsAreTried()
    {
        QFETCH(QString, program);
        QFETCH(QString, installed);
        QFETCH(QStringList, expected);
        QStringList paths;
        for (const std::string &path :
             windowmodule::candidates(program.toStdString(), "libquorvel-window.so",
                                      "../lib/quorvel", installed.toStdString()))
            paths << QString::fromStdString(path);
        QCOMPARE(paths, expected);
    }

    // The program started without /proc (a mount namespace of its own, where
    // /proc is unmounted) in a folder where a module has been planted, both
    // where the current folder's relative path and a bare name would find
    // it: it refuses to open the window and tries neither.
    void withoutProcAPlantedModuleIsNotLoaded()
    {
        if (::geteuid() != 0)
            QSKIP("unmounting /proc in a namespace of its own needs the superuser");
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' runtime reads /proc when the program starts and
        // ends: without it, it writes its own complaints and fails the exit.
        QSKIP("a program built with the sanitizers needs /proc");
#endif
        if (QFile::exists(QStringLiteral(QUORVEL_INSTALLED_MODULE)))
            QSKIP("an installed module would open the window");
        testsupport::ScopedWorkDir work;
        QDir folder(work.path());
        QVERIFY(folder.mkpath("run") && folder.mkpath("lib/quorvel") && folder.mkpath("libs"));
        // Not a library at all: a module tried would fail with a complaint
        // naming its path.
        work.writeFile("lib/quorvel/libquorvel-window.so", "planted\n");
        work.writeFile("libs/libquorvel-window.so", "planted\n");

        QProcess process;
        process.setWorkingDirectory(folder.filePath("run"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_LIBRARY_PATH", folder.filePath("libs"));
        process.setProcessEnvironment(environment);
        // The namespace's own copy of /proc (and what is mounted in it) is
        // made private first, so that its unmounting reaches no other.
        process.setChildProcessModifier([] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/proc", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::umount2("/proc", MNT_DETACH) != 0)
                ::_exit(99);
        });
        process.start(QStringLiteral(QUORVEL_BINARY), {});
        const testsupport::ProgramRun run = testsupport::finishProgram(process);
        if (run.status == 99)
            QSKIP("no mount namespace of its own here");
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.startsWith("Quorvel: cannot open the window: its module does not load:"),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains("/proc/self/exe"), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral(QUORVEL_INSTALLED_MODULE)), qPrintable(run.err));
        QVERIFY2(!run.err.contains(work.path()) && !run.err.contains("../lib/quorvel"),
                 qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestWindowModule)
#include "tst_windowmodule.moc"
