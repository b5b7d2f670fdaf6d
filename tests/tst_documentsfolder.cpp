// Started from the desktop menu (--in-documents), the window works in a
// folder of its own below the user's documents; every other start keeps the
// working directory it was given.

#include "app/CommandLine.h"
#include "app/DocumentsFolder.h"
#include "platform/RecordingModalHost.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace
{

// Sets an environment variable for the lifetime of the object.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

// A home folder of the test's own, with no XDG user-dirs.dirs unless the
// test writes one.
struct ScopedHome {
    QTemporaryDir dir;
    ScopedVariable home{"HOME", QFile::encodeName(dir.path())};
    ScopedVariable config{"XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(".config"))};

    QString path(const QString &relative) const { return dir.filePath(relative); }
};

mode_t modeOf(const QString &path)
{
    struct stat info {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

bool commandLine(QStringList arguments)
{
    arguments.prepend(QStringLiteral("Quorvel"));
    std::vector<QByteArray> bytes;
    std::vector<char *> argv;
    for (const QString &argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    return commandline::isCommandLineRequest(int(argv.size()), argv.data());
}

} // namespace

class TestDocumentsFolder : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_host.clear();
        platform::setModalHost(&m_host);
    }
    void cleanup() { platform::setModalHost(nullptr); }

    void onlyTheWindowOptionAloneStartsTheWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("commandLine");
        QTest::newRow("no arguments") << QStringList{} << false;
        QTest::newRow("the menu's option") << QStringList{"--in-documents"} << false;
        QTest::newRow("with a command") << QStringList{"--in-documents", "ports"} << true;
        QTest::newRow("after a command") << QStringList{"ports", "--in-documents"} << true;
        QTest::newRow("with a value") << QStringList{"--in-documents=yes"} << true;
    }
    void onlyTheWindowOptionAloneStartsTheWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, commandLine);
        QCOMPARE(::commandLine(arguments), commandLine);
    }

    // The folder and, on the first start, the documents folder too are made;
    // the documents folder is the one the user's XDG settings name.
    void theFirstStartMakesTheFolder_data()
    {
        QTest::addColumn<QByteArray>("userDirs"); // .config/user-dirs.dirs; empty: none
        QTest::addColumn<QString>("folder");      // relative to the home folder
        QTest::newRow("no XDG settings") << QByteArray() << "Documents/Quorvel";
        QTest::newRow("documents named by XDG")
            << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n") << "Dokumente/Quorvel";
    }
    void theFirstStartMakesTheFolder()
    {
        QFETCH(QByteArray, userDirs);
        QFETCH(QString, folder);
        ScopedHome home;
        if (!userDirs.isEmpty()) {
            QVERIFY(QDir().mkpath(home.path(".config")));
            QFile file(home.path(".config/user-dirs.dirs"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(userDirs);
        }
        testsupport::ScopedWorkDir started;

        QVERIFY(EnterDocumentsWorkFolder());
        QCOMPARE(QDir::currentPath(), QFileInfo(home.path(folder)).canonicalFilePath());
        QCOMPARE(modeOf(home.path(folder)), mode_t(0700));
        QVERIFY(m_host.boxes.isEmpty());
    }

    // A folder already there is the user's: used as it is, its settings read.
    void anExistingFolderIsUsedAsItIs()
    {
        ScopedHome home;
        const QString folder = home.path("Documents/Quorvel");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup));
        testsupport::ScopedWorkDir started;

        QVERIFY(EnterDocumentsWorkFolder());
        QCOMPARE(QDir::currentPath(), QFileInfo(folder).canonicalFilePath());
        QCOMPARE(modeOf(folder), mode_t(0750));
        QVERIFY(m_host.boxes.isEmpty());
    }

    void aFolderThatCannotBeMadeIsReported()
    {
        ScopedHome home;
        // A file where the documents folder should be.
        QFile blocker(home.path("Documents"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        testsupport::ScopedWorkDir started;

        QVERIFY(!EnterDocumentsWorkFolder());
        QCOMPARE(QDir::currentPath(), QFileInfo(started.path()).canonicalFilePath());
        QCOMPARE(m_host.boxes.size(), 1);
        const platform::MessageBoxRequest &box = m_host.boxes.first();
        QCOMPARE(box.caption, QStringLiteral("Quorvel"));
        QCOMPARE(box.icon(), unsigned(platform::MB_ICONEXCLAMATION));
        QVERIFY2(box.text.startsWith(QStringLiteral("Quorvel cannot use the folder %1: %2.")
                                         .arg(home.path("Documents/Quorvel"),
                                              QString::fromLocal8Bit(std::strerror(ENOTDIR)))),
                 qPrintable(box.text));
        QVERIFY(box.text.contains(QDir::currentPath()));
    }

private:
    platform::RecordingModalHost m_host;
};

QTEST_MAIN(TestDocumentsFolder)
#include "tst_documentsfolder.moc"
