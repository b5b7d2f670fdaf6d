// The notebook: notes and exclusions read back by file content and string,
// written so that a program killed while writing leaves a whole notebook,
// an unreadable one set aside and a newer one left untouched.

#include "notebook/Notebook.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <random>

using namespace notebook;

namespace
{

// Set in the environment of the child that writes until it is killed.
const char kWriterVariable[] = "QUORVEL_TEST_NOTEBOOK_WRITER";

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
            contentKey("abc"),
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
            book.setNotes(contentKey("file one"), 3, notes, QStringLiteral("shots.csv"));
            book.setLadderAxis({QStringLiteral("Charge"), QStringLiteral("gr")});
            QVERIFY(book.save());
        }
        Notebook book(path());
        QCOMPARE(book.state(), Notebook::State::Read);
        QVERIFY(book.message().isEmpty());
        QCOMPARE(book.notes(contentKey("file one"), 3), notes);
        QCOMPARE(book.notes(contentKey("file one"), 3).excludedShots(), (QList<int>{2, 7}));
        QCOMPARE(book.notes(contentKey("file one"), 3).reasonFor(7), QStringLiteral("flyer"));
        QVERIFY(book.notes(contentKey("file one"), 2).isEmpty());
        QVERIFY(book.notes(contentKey("file two"), 3).isEmpty());
        QCOMPARE(book.ladderAxis().unit, QStringLiteral("gr"));

        // Emptied notes leave nothing behind.
        book.setNotes(contentKey("file one"), 3, {});
        QVERIFY(book.save());
        QVERIFY(!readAll(path()).contains(contentKey("file one").toLatin1()));
        QVERIFY(!readAll(path()).contains("shots.csv"));
    }

    // What this version does not know is kept when it writes.
    void unknownMembersSurvive()
    {
        QDir().mkpath(QFileInfo(path()).path());
        writeFile(path(),
                  "{\"format\": \"quorvel-notebook\", \"version\": 1, \"colours\": [\"red\"]}");
        Notebook book(path());
        book.setNotes(contentKey("x"), 1, {QStringLiteral("a"), {}, {}, {}});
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
        book.setNotes(contentKey("x"), 1, {QStringLiteral("a"), {}, {}, {}});
        QVERIFY(book.save());
        QCOMPARE(Notebook(path()).notes(contentKey("x"), 1).label, QStringLiteral("a"));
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
        book.setNotes(contentKey("x"), 1, {QStringLiteral("a"), {}, {}, {}});
        QString error;
        QVERIFY(!book.save(&error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path()), newer);
        QCOMPARE(QDir(QFileInfo(path()).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("notebook.json")});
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
            if (QFile::exists(path() + QStringLiteral(".new")))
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
    QCoreApplication app(argc, argv);
    TestNotebook test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_notebook.moc"
