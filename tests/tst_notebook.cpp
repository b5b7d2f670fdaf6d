// The notebook: notes and exclusions read back by file content and string,
// written so that a program killed while writing leaves a whole notebook and
// two programs saving at once lose nothing, an unreadable one set aside, and
// a newer one, one too large, a pipe or a link left untouched.

#include "notebook/Notebook.h"
#include "shots/ShotFile.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace notebook;

namespace
{

// Set in the environment of the child that writes until it is killed.
const char kWriterVariable[] = "QUORVEL_TEST_NOTEBOOK_WRITER";
// Set in the environment of a child that saves notes of its own many times;
// its arguments are its name and how it saves ("save" or "update").
const char kSaverVariable[] = "QUORVEL_TEST_NOTEBOOK_SAVER";
// Set in the environment of a child that only opens the notebook and says
// its state and message.
const char kLoaderVariable[] = "QUORVEL_TEST_NOTEBOOK_LOADER";
constexpr int kSaves = 120;

// A notebook big enough that writing it takes a while: every string's notes
// are `fill` repeated, so a notebook read back tells which one was written.
void fillNotebook(Notebook &book, QChar fill)
{
    for (int string = 1; string <= 200; ++string)
        book.setNotes(QStringLiteral("f%1").arg(string % 7), string,
                      {QStringLiteral("label"), 24.5, QString(5000, fill), {{2, "misread"}}});
}

// The child: writes notebooks of 'A's and 'B's in turn until killed.
[[noreturn]] void writeUntilKilled(const QString &path)
{
    for (int round = 0;; ++round) {
        Notebook book(path);
        fillNotebook(book, round % 2 ? QChar('B') : QChar('A'));
        if (!book.save())
            std::_Exit(3);
        std::printf("saved\n");
        std::fflush(stdout);
    }
}

// The child: saves kSaves notes, each from a notebook opened anew as a window
// does. "save": a string of its own each time; "update": one shot more taken
// out of the string both children share (its own shots: odd for "a", even
// for "b").
[[noreturn]] void saveMany(const QString &path, const QString &name, const QString &how)
{
    for (int i = 1; i <= kSaves; ++i) {
        Notebook book(path);
        QString error;
        bool saved = false;
        if (how == QLatin1String("update")) {
            const int shot = 2 * i - (name == QLatin1String("a") ? 1 : 0);
            saved = book.update(
                            QStringLiteral("shared"), 1,
                            [&](StringNotes &notes) {
                                notes.excluded.append({shot, name});
                                std::sort(notes.excluded.begin(), notes.excluded.end(),
                                          [](const Exclusion &x, const Exclusion &y) {
                                              return x.shot < y.shot;
                                          });
                            },
                            {}, &error)
                        .has_value();
        } else {
            book.setNotes(name, i, {{}, {}, name, {}});
            saved = book.save(&error);
        }
        if (!saved) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            std::_Exit(3);
        }
    }
    std::_Exit(0);
}

// Runs this program as a child in the mode the variable names.
QProcess *startChild(const char *variable, const QString &path, const QStringList &arguments = {})
{
    auto *child = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(variable), path);
    child->setProcessEnvironment(environment);
    child->start(QCoreApplication::applicationFilePath(), arguments);
    return child;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestNotebook : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("quorvel/notebook.json")); }

private slots:
    void init()
    {
        QFile::remove(path());
        QDir(m_dir.filePath(QStringLiteral("quorvel"))).removeRecursively();
    }

    void besideTheArchive()
    {
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        QCOMPARE(notebookPath(), path());
        qunsetenv("XDG_DATA_HOME");

        // Without a data folder the notes are not kept, and it is said: never
        // a notebook in whatever folder the program runs in.
        const QByteArray home = qgetenv("HOME");
        qunsetenv("HOME");
        Notebook book;
        qputenv("HOME", home);
        QVERIFY(book.path().isEmpty());
        QCOMPARE(book.state(), Notebook::State::Refused);
        QVERIFY(book.message().contains(QLatin1String("no data folder")));
        QString error;
        QVERIFY(!book.save(&error));
        QVERIFY(!QFileInfo::exists(QStringLiteral("notebook.json")));
    }

    void contentKeyIsSha256()
    {
        QCOMPARE(
            shots::contentKey("abc"),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    void notesReadBack()
    {
        const StringNotes notes{QStringLiteral("24.5 gr H4350"),
                                24.5,
                                QStringLiteral("cold barrel\nwind 5 mph"),
                                {{2, QStringLiteral("misread")}, {7, QStringLiteral("flyer")}}};
        {
            Notebook book(path());
            QCOMPARE(book.state(), Notebook::State::New);
            book.setNotes(shots::contentKey("file one"), 3, notes, QStringLiteral("shots.csv"));
            book.setLadderAxis({QStringLiteral("Charge"), QStringLiteral("gr")});
            QVERIFY(book.save());
        }
        Notebook book(path());
        QCOMPARE(book.state(), Notebook::State::Read);
        QVERIFY(book.message().isEmpty());
        QCOMPARE(book.notes(shots::contentKey("file one"), 3), notes);
        QCOMPARE(book.notes(shots::contentKey("file one"), 3).excludedShots(), (QList<int>{2, 7}));
        QCOMPARE(book.notes(shots::contentKey("file one"), 3).reasonFor(7),
                 QStringLiteral("flyer"));
        QVERIFY(book.notes(shots::contentKey("file one"), 2).isEmpty());
        QVERIFY(book.notes(shots::contentKey("file two"), 3).isEmpty());
        QCOMPARE(book.ladderAxis().unit, QStringLiteral("gr"));

        // Emptied notes leave nothing behind.
        book.setNotes(shots::contentKey("file one"), 3, {});
        QVERIFY(book.save());
        QVERIFY(!readAll(path()).contains(shots::contentKey("file one").toLatin1()));
        QVERIFY(!readAll(path()).contains("shots.csv"));
    }

    // What this version does not know is kept when it writes.
    void unknownMembersSurvive()
    {
        QDir().mkpath(QFileInfo(path()).path());
        writeFile(path(),
                  "{\"format\": \"quorvel-notebook\", \"version\": 1, \"colours\": [\"red\"]}");
        Notebook book(path());
        book.setNotes(shots::contentKey("x"), 1, {QStringLiteral("a"), {}, {}, {}});
        QVERIFY(book.save());
        QVERIFY(readAll(path()).contains("\"red\""));
    }

    void unreadableIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut short") << QByteArray("{\"format\": \"quorvel-notebook\", \"vers");
        QTest::newRow("not JSON") << QByteArray("\x00\x01garbage", 9);
        QTest::newRow("another program's JSON") << QByteArray("{\"version\": 1}");
        QTest::newRow("no version") << QByteArray("{\"format\": \"quorvel-notebook\"}");
        QTest::newRow("empty") << QByteArray();
    }
    void unreadableIsSetAside()
    {
        QFETCH(QByteArray, content);
        QDir().mkpath(QFileInfo(path()).path());
        writeFile(path(), content);
        Notebook book(path());
        QCOMPARE(book.state(), Notebook::State::SetAside);
        QVERIFY(book.message().contains(path()));
        const QStringList aside = QDir(QFileInfo(path()).path())
                                      .entryList({QStringLiteral("notebook.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(book.message().contains(aside.first()));
        QCOMPARE(readAll(QFileInfo(path()).path() + QLatin1Char('/') + aside.first()), content);
        QVERIFY(!QFile::exists(path()));
        // A new notebook is begun.
        book.setNotes(shots::contentKey("x"), 1, {QStringLiteral("a"), {}, {}, {}});
        QVERIFY(book.save());
        QCOMPARE(Notebook(path()).notes(shots::contentKey("x"), 1).label, QStringLiteral("a"));
    }

    void newerVersionIsRefusedAndKept()
    {
        QDir().mkpath(QFileInfo(path()).path());
        const QByteArray newer = "{\"format\": \"quorvel-notebook\", \"version\": 2, \"files\": "
                                 "{\"k\": {\"strings\": {}}}}";
        writeFile(path(), newer);
        Notebook book(path());
        QCOMPARE(book.state(), Notebook::State::Refused);
        QVERIFY(book.message().contains(QStringLiteral("newer")));
        book.setNotes(shots::contentKey("x"), 1, {QStringLiteral("a"), {}, {}, {}});
        QString error;
        QVERIFY(!book.save(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path()), newer);
        QCOMPARE(QDir(QFileInfo(path()).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("notebook.json")});
    }

    // Two programs save at once, many times, each a notebook opened anew as a
    // window does: every save says it was saved, and every note saved is
    // there.
    void twoProgramsSavingAtOnceLoseNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("each its own strings") << "save";
        QTest::newRow("both the same string") << "update";
    }
    void twoProgramsSavingAtOnceLoseNothing()
    {
        QFETCH(QString, how);
        const std::unique_ptr<QProcess> a(startChild(kSaverVariable, path(), {"a", how}));
        const std::unique_ptr<QProcess> b(startChild(kSaverVariable, path(), {"b", how}));
        QStringList said;
        for (QProcess *child : {a.get(), b.get()}) {
            QVERIFY(child->waitForFinished(120000));
            said << QString::fromLocal8Bit(child->readAllStandardError()).trimmed();
            said.removeAll(QString());
            if (child->exitStatus() != QProcess::NormalExit || child->exitCode() != 0)
                said << QStringLiteral("a saver ended with %1").arg(child->exitCode());
        }
        const Notebook book(path());
        QCOMPARE(book.state(), Notebook::State::Read);
        int lost = 0;
        if (how == "update") {
            const QList<int> shots = book.notes(QStringLiteral("shared"), 1).excludedShots();
            for (int shot = 1; shot <= 2 * kSaves; ++shot)
                lost += shots.contains(shot) ? 0 : 1;
        } else {
            for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")}) {
                for (int i = 1; i <= kSaves; ++i)
                    lost += book.notes(name, i).notes == name ? 0 : 1;
            }
        }
        QVERIFY2(lost == 0,
                 qPrintable(QStringLiteral("%1 of %2 notes lost").arg(lost).arg(2 * kSaves)));
        QCOMPARE(said, QStringList());
        // Each had a temporary file of its own, and none is left.
        QCOMPARE(QDir(QFileInfo(path()).path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"notebook.json", "notebook.json.lock"}));
    }

    // What stands at the notebook's name, or at a name a writer might use
    // beside it, is never written through; the notebook says why it keeps
    // nothing.
    void linksAreNeverWrittenThrough_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("reason"); // why the notebook keeps nothing; empty: it does
        QTest::newRow("the notebook a link to a notebook") << "link"
                                                           << "symbolic link";
        QTest::newRow("the notebook a link to nothing") << "dangling"
                                                        << "symbolic link";
        QTest::newRow("the notebook a folder") << "folder"
                                               << "it is a folder, not a file";
        QTest::newRow("a link beside it, where the old writer wrote") << "new link"
                                                                      << "";
    }
    void linksAreNeverWrittenThrough()
    {
        QFETCH(QString, planted);
        QFETCH(QString, reason);
        const QString outside = m_dir.filePath(QStringLiteral("outside.json"));
        QFile::remove(outside);
        QDir().mkpath(QFileInfo(path()).path());
        const QByteArray theirs =
            R"({"format": "quorvel-notebook", "version": 1, "files": {"k": {"strings": {"1": {"label": "theirs"}}}}})";
        if (planted == "link") {
            writeFile(outside, theirs);
            QVERIFY(QFile::link(outside, path()));
        } else if (planted == "dangling") {
            QVERIFY(QFile::link(outside, path()));
        } else if (planted == "folder") {
            QVERIFY(QDir().mkpath(path()));
        } else {
            QVERIFY(QFile::link(outside, path() + QStringLiteral(".new")));
        }

        Notebook book(path());
        book.setNotes(shots::contentKey("x"), 1, {QStringLiteral("mine"), {}, {}, {}});
        QString error;
        const bool saved = book.save(&error);
        if (reason.isEmpty()) {
            QVERIFY2(saved, qPrintable(error));
            QVERIFY(!QFileInfo(path()).isSymLink());
            QCOMPARE(Notebook(path()).notes(shots::contentKey("x"), 1).label,
                     QStringLiteral("mine"));
            QVERIFY(QFileInfo(path() + QStringLiteral(".new")).isSymLink());
        } else {
            QCOMPARE(book.state(), Notebook::State::Refused);
            QVERIFY2(book.message().contains(reason), qPrintable(book.message()));
            QVERIFY(!saved);
            QVERIFY2(error.contains(reason), qPrintable(error));
        }
        if (planted == "link") {
            // Shown, but left as it is.
            QCOMPARE(book.notes(QStringLiteral("k"), 1).label, QStringLiteral("theirs"));
            QCOMPARE(readAll(outside), theirs);
            QVERIFY(QFileInfo(path()).isSymLink());
        } else {
            QVERIFY(!QFileInfo::exists(outside));
        }
    }

    // A notebook that is a named pipe holds no program: neither the notebook
    // opened on its own nor the report on the command line.
    void aPipeHoldsNoProgram()
    {
        QDir().mkpath(QFileInfo(path()).path());
        QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
        const std::unique_ptr<QProcess> child(startChild(kLoaderVariable, path()));
        const bool ended = child->waitForFinished(20000);
        if (!ended) {
            child->kill();
            child->waitForFinished();
        }
        QVERIFY2(ended, "opening a notebook that is a named pipe does not return");
        const QString said = QString::fromLocal8Bit(child->readAllStandardOutput());
        QVERIFY2(said.startsWith(QLatin1String("refused: ")) &&
                     said.contains(QLatin1String("it is a named pipe, not a file")),
                 qPrintable(said));

        writeFile(m_dir.filePath(QStringLiteral("shots.csv")),
                  testsupport::shotCsv({{2770, 2771}}));
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        const testsupport::ProgramRun run = testsupport::runProgram(
            {"report", m_dir.filePath(QStringLiteral("shots.csv")), "-o", "shots.pdf"},
            m_dir.path());
        qputenv("XDG_DATA_HOME", dataHome);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(QLatin1String("it is a named pipe, not a file")),
                 qPrintable(run.err));
        struct stat info;
        QVERIFY(::lstat(QFile::encodeName(path()).constData(), &info) == 0 &&
                S_ISFIFO(info.st_mode));
    }

    // A file far larger than any notebook is not read, and left as it is.
    void aNotebookTooLargeIsLeftAlone_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("a byte over the cap") << kNotebookLimit + 1;
        QTest::newRow("a gigabyte") << (qint64(1) << 30);
    }
    void aNotebookTooLargeIsLeftAlone()
    {
        QFETCH(qint64, size);
        QDir().mkpath(QFileInfo(path()).path());
        {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size)); // sparse: no disk is filled
        }
        Notebook book(path());
        QCOMPARE(book.state(), Notebook::State::Refused);
        QVERIFY2(book.message().contains(QLatin1String("more than the 16 MiB that Quorvel reads")),
                 qPrintable(book.message()));
        book.setNotes(shots::contentKey("x"), 1, {QStringLiteral("a"), {}, {}, {}});
        QVERIFY(!book.save());
        QCOMPARE(QFileInfo(path()).size(), size);
        QCOMPARE(QDir(QFileInfo(path()).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("notebook.json")});
    }

    // A notebook that cannot be written gives the system's reason.
    void aFolderThatCannotBeWrittenSaysWhy_data()
    {
        QTest::addColumn<bool>("folderMade");
        QTest::newRow("no notebook folder yet, the data folder read-only") << false;
        QTest::newRow("the notebook folder read-only") << true;
    }
    void aFolderThatCannotBeWrittenSaysWhy()
    {
        QFETCH(bool, folderMade);
        const testsupport::SmallDisk disk(1 << 20);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        const QString book = disk.filePath(QStringLiteral("quorvel/notebook.json"));
        if (folderMade) {
            Notebook first(book);
            first.setNotes(shots::contentKey("x"), 1, {QStringLiteral("kept"), {}, {}, {}});
            QVERIFY(first.save());
        }
        QCOMPARE(::mount(nullptr, QFile::encodeName(disk.path()).constData(), nullptr,
                         MS_REMOUNT | MS_RDONLY, nullptr),
                 0);
        Notebook notebook(book);
        notebook.setNotes(shots::contentKey("x"), 1, {QStringLiteral("new"), {}, {}, {}});
        QString error;
        QVERIFY(!notebook.save(&error));
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(EROFS))), qPrintable(error));
        if (folderMade)
            QCOMPARE(Notebook(book).notes(shots::contentKey("x"), 1).label, QStringLiteral("kept"));
    }

    // A child writes big notebooks in turn and is killed (SIGKILL) at
    // moments spread over its writes: every time, the notebook reads whole,
    // as one of the two it wrote.
    void killedWhileWriting()
    {
        {
            Notebook first(path());
            fillNotebook(first, 'A');
            QVERIFY(first.save());
        }
        std::mt19937 random(22);
        int caughtWriting = 0;
        for (int round = 0; round < 12; ++round) {
            QProcess writer;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QLatin1String(kWriterVariable), path());
            writer.setProcessEnvironment(environment);
            writer.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(writer.waitForStarted());
            QVERIFY(writer.waitForReadyRead(10000)); // one notebook written whole
            QTest::qWait(int(random() % 60));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished());
            if (!QDir(QFileInfo(path()).path())
                     .entryList({QStringLiteral(".notebook.json.*.tmp")},
                                QDir::Files | QDir::Hidden)
                     .isEmpty())
                ++caughtWriting;

            Notebook book(path());
            QCOMPARE(book.state(), Notebook::State::Read);
            const QString notes = book.notes(QStringLiteral("f1"), 1).notes;
            QVERIFY(notes == QString(5000, 'A') || notes == QString(5000, 'B'));
            QCOMPARE(book.notes(QStringLiteral("f3"), 199).label, QStringLiteral("label"));
        }
        qInfo("killed while a new notebook was being written: %d of 12", caughtWriting);
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kWriterVariable))
        writeUntilKilled(qEnvironmentVariable(kWriterVariable));
    if (qEnvironmentVariableIsSet(kSaverVariable) && argc == 3)
        saveMany(qEnvironmentVariable(kSaverVariable), QString::fromLocal8Bit(argv[1]),
                 QString::fromLocal8Bit(argv[2]));
    if (qEnvironmentVariableIsSet(kLoaderVariable)) {
        const Notebook book(qEnvironmentVariable(kLoaderVariable));
        std::printf("%s: %s\n", book.state() == Notebook::State::Refused ? "refused" : "used",
                    qPrintable(book.message()));
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestNotebook test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_notebook.moc"
