/*
 * Tests the settings reader CIniFile: the number and layout rules it uses to read a value, how it
 * composes and fixes its path from the working directory at construction, and which file it picks
 * when names differ only in case or the directory is unusable or very long. Each lookup re-reads
 * the file, so one object can see several contents in a row. Static lookups go through the global
 * g_pIniFile, which tests set and must leave null again. The program also acts as its own child:
 * run with "--lookup", main does one lookup and prints it, so lookups that might block are run in
 * a separate process.
 */
#include "app/DownloadArchiving.h"
#include "app/IniFile.h"
#include "platform/PathSplit.h"
#include "platform/ProfileReader.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScopedWorkDir;
using testsupport::writeSettings;

namespace
{

// The settings path the object must compose in the current directory.
QByteArray expectedPathHere()
{
    // Lowercases the whole current directory and appends the lowercased name, so ".../Ann/Range"
    // gives ".../ann/range/quorvel.ini". On a case-sensitive system this need not name an existing
    // file.
    return QDir::currentPath().toLower().toUtf8() + "/quorvel.ini";
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv
{
public:
    // Records whether the variable existed and its old value before overwriting it, so the
    // destructor can tell an unset variable from one set to empty.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // Puts the earlier value back, or removes the variable if it had none, so later tests see the
    // environment unchanged.
    ~ScopedEnv() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

private:
    // Only the pointer is kept, so the caller's string must outlive the object; the string
    // literals used here do.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

struct OtherLookup {
    std::optional<int> value; // nothing when the run did not end
    QString said;             // its standard error
};

// One lookup of "BrowserType" in a separate run of this program, in the
// directory given, so that a lookup that never returns fails the test instead
// of holding it up.
OtherLookup browserTypeInOtherProcess(const QString &directory)
{
    // A timeout gives an empty result, with no value and no text, so the test's comparison fails
    // instead of waiting.
    QProcess process;
    process.setWorkingDirectory(directory);
    // Runs this same executable, which main turns into a single lookup before any test setup.
    process.start(QCoreApplication::applicationFilePath(), {"--lookup"});
    // The limit is 20 seconds; on timeout the child is killed and then reaped before returning.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    bool ok = false;
    // Output "2\n" trims to "2" and gives 2. Non-numeric output or a nonzero exit code gives no
    // value.
    const int value = process.readAllStandardOutput().trimmed().toInt(&ok);
    return {ok && process.exitCode() == 0 ? std::optional<int>(value) : std::nullopt,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Removes a folder tree however deep, which QDir cannot past PATH_MAX.
void removeTree(const QString &path)
{
    // The exit status is ignored, so a failed removal does not fail the test.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), path});
}

} // namespace

// Each private slot is a test; a slot ending in _data supplies the rows for the slot of the same
// name.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void leadingNumberOfTheValueIsRead_data();
    void leadingNumberOfTheValueIsRead();
    void fileLayoutRules_data();
    void fileLayoutRules();
    void oddFilesGiveDefaultsWithoutHarm();
    void missingFileGivesDefaults();
    void editsTakeEffectAtTheNextLookup();
    void lookupWithoutSettingsObjectGivesDefault();
    void pathIsComposedFromWorkingDirectoryInLowerCase();
    void exactCaseIsPreferred();
    void settingsComeFromTheRealWorkingDirectory_data();
    void settingsComeFromTheRealWorkingDirectory();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void rootDirectoryGetsDoubleSeparator();
    void unusableWorkingDirectoryFallsBackToBareName_data();
    void unusableWorkingDirectoryFallsBackToBareName();
    void longWorkingDirectoryIsReadWhole_data();
    void longWorkingDirectoryIsReadWhole();
    void settingsPastThePathLimitAreRead();
    void splitPathIntoItsParts_data();
    void splitPathIntoItsParts();
    void lowerCasingTouchesOnlyAsciiLetters();
};

// The rows show the rules. A leading number is read with blanks and sign allowed, and "0x"/"0X"
// selects hex. Leading zeros stay decimal, so "010" is 10. Overflow wraps modulo 2^32 instead of
// clamping: 2147483648 gives INT_MIN, and 4294967297 = 2^32+1 gives 1. Text with no digits gives
// 0, but empty or blank-only text gives the default.
void TestIniFile::leadingNumberOfTheValueIsRead_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << QByteArray("625") << 625;
    QTest::newRow("leading blanks") << QByteArray("   12") << 12;
    QTest::newRow("trailing letters") << QByteArray("12abc") << 12;
    QTest::newRow("inner blank stops") << QByteArray("1 2") << 1;
    QTest::newRow("not a number") << QByteArray("abc") << 0;
    QTest::newRow("negative") << QByteArray("-5") << -5;
    QTest::newRow("plus sign") << QByteArray("+7") << 7;
    QTest::newRow("sign alone") << QByteArray("-") << 0;
    QTest::newRow("hexadecimal") << QByteArray("0x1F") << 31;
    QTest::newRow("hexadecimal upper X") << QByteArray("0X1f") << 31;
    QTest::newRow("negative hexadecimal") << QByteArray("-0x10") << -16;
    QTest::newRow("prefix without digits") << QByteArray("0x") << 0;
    QTest::newRow("hex digit in decimal") << QByteArray("1f") << 1;
    QTest::newRow("leading zeros stay decimal") << QByteArray("010") << 10;
    QTest::newRow("largest") << QByteArray("2147483647") << INT_MAX;
    QTest::newRow("wraps past 31 bits") << QByteArray("2147483648") << INT_MIN;
    QTest::newRow("wraps past 32 bits") << QByteArray("4294967297") << 1;
    // 10^5000 - 1 is -1 modulo 2^32.
    QTest::newRow("very long number") << QByteArray(5000, '9') << -1;
    // Matching quotes around the value are stripped before the number is read.
    QTest::newRow("double quotes removed") << QByteArray("\"42\"") << 42;
    QTest::newRow("single quotes removed") << QByteArray("'42'") << 42;
    QTest::newRow("empty gives default") << QByteArray("") << 625;
    QTest::newRow("blanks only give default") << QByteArray("   ") << 625;
}

void TestIniFile::leadingNumberOfTheValueIsRead()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    ScopedWorkDir dir;
    writeSettings("[General]\r\nEE_READ_TIMER=" + value + "\r\n");
    // The object is built after ScopedWorkDir has changed the working directory, because the path
    // is fixed at construction.
    const CIniFile ini("Quorvel.ini");
    QCOMPARE(ini.GetInt("General", "EE_READ_TIMER", 625), expected);
}

// The rows show the rules. Section and key names match without regard to case, with blanks
// trimmed. CR, LF and CRLF all end lines, and a UTF-8 mark at the start is skipped. Only the first
// matching section, and the first matching key in it, count. A ';' after leading blanks comments
// the line out. Text after ']' is ignored, and '[' without ']' starts no section.
void TestIniFile::fileLayoutRules_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected"); // of Browser/BrowserType, default -1
    QTest::newRow("plain") << QByteArray("[Browser]\nBrowserType=2\n") << 2;
    QTest::newRow("names in other case") << QByteArray("[browser]\nbrowsertype=2\n") << 2;
    QTest::newRow("names in upper case") << QByteArray("[BROWSER]\nBROWSERTYPE=2\n") << 2;
    QTest::newRow("blanks around names and value")
        << QByteArray("  [ Browser ]  \n\t BrowserType \t=  2 \n") << 2;
    QTest::newRow("CR LF line ends") << QByteArray("[Browser]\r\nBrowserType=2\r\n") << 2;
    QTest::newRow("CR line ends") << QByteArray(
                                         "[General]\rBrowserType=1\r[Browser]\rBrowserType=2")
                                  << 2;
    QTest::newRow("no line end at the end") << QByteArray("[Browser]\nBrowserType=2") << 2;
    QTest::newRow("UTF-8 mark first") << QByteArray("\xEF\xBB\xBF[Browser]\nBrowserType=2\n") << 2;
    QTest::newRow("first key wins") << QByteArray("[Browser]\nBrowserType=2\nbrowsertype=3\n") << 2;
    // The first BrowserType is empty, so the default -1 comes back and the later "3" is never
    // reached.
    QTest::newRow("empty first key wins")
        << QByteArray("[Browser]\nBrowserType=\nBrowserType=3\n") << -1;
    QTest::newRow("first section wins")
        << QByteArray("[Browser]\nBrowserType=2\n[Browser]\nBrowserType=3\n") << 2;
    // The search stops at the first [Browser]; a later section of the same name is not merged into
    // it.
    QTest::newRow("later section of the name not searched")
        << QByteArray("[Browser]\nDisplayMode=1\n[Browser]\nBrowserType=3\n") << -1;
    QTest::newRow("key of another section")
        << QByteArray("[General]\nBrowserType=2\n[Browser]\nDisplayMode=2\n") << -1;
    QTest::newRow("key before any section") << QByteArray("BrowserType=2\n[Browser]\n") << -1;
    QTest::newRow("missing section") << QByteArray("[General]\nEE_READ_TIMER=500\n") << -1;
    QTest::newRow("key only as prefix") << QByteArray("[Browser]\nBrowserTypeX=2\n") << -1;
    QTest::newRow("commented key")
        << QByteArray("[Browser]\n;BrowserType=5\n  ; BrowserType=6\nBrowserType=2\n") << 2;
    QTest::newRow("commented section")
        << QByteArray(";[Browser]\nBrowserType=5\n[Browser]\nBrowserType=2\n") << 2;
    QTest::newRow("line without equals sign")
        << QByteArray("[Browser]\nBrowserType\nBrowserType=2\n") << 2;
    QTest::newRow("text after the bracket") << QByteArray("[Browser] old\nBrowserType=2\n") << 2;
    QTest::newRow("unclosed bracket is no section")
        << QByteArray("[Browser]\n[General\nBrowserType=2\n") << 2;
    // The value runs to the line end, and "2=3" reads its leading number 2.
    QTest::newRow("equals sign in value") << QByteArray("[Browser]\nBrowserType=2=3\n") << 2;
}

void TestIniFile::fileLayoutRules()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    ScopedWorkDir dir;
    writeSettings(text);
    const CIniFile ini("Quorvel.ini");
    QCOMPARE(ini.GetInt("Browser", "BrowserType", -1), expected);
}

// One object is reused across several file contents, which works because each lookup reads the
// file again.
void TestIniFile::oddFilesGiveDefaultsWithoutHarm()
{
    ScopedWorkDir dir;
    const CIniFile ini("Quorvel.ini");

    // Binary bytes, NULs included, around the settings.
    QByteArray binary;
    // 37 is odd, so 256 consecutive i give every byte value, NUL and line ends included.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 37) & 0xff));
    // The leading newline puts the section header at the start of its own line, whatever the last
    // binary byte is.
    writeSettings(binary + "\n[Browser]\nBrowserType=2\n" + binary);
    QCOMPARE(ini.GetInt("Browser", "BrowserType", -1), 2);

    // A line of several megabytes is neither a section nor a key.
    const QByteArray huge(8 * 1024 * 1024, 'x');
    writeSettings("[Browser]\n" + huge + "\nBrowserType=2\n");
    QCOMPARE(ini.GetInt("Browser", "BrowserType", -1), 2);
    // The huge run sits on the key's own line, and -1 shows that the line is rejected as a whole,
    // not read as a leading 2.
    writeSettings("[Browser]\nBrowserType=2" + huge + "\n");
    QCOMPARE(ini.GetInt("Browser", "BrowserType", -1), -1);

    // Null names ask for nothing.
    QCOMPARE(ini.GetInt(nullptr, "BrowserType", 7), 7);
    QCOMPARE(ini.GetInt("Browser", nullptr, 7), 7);

    // A directory of the settings' name is no file.
    QFile::remove(dir.filePath("Quorvel.ini"));
    // A directory in place of the file makes the lookup give the default.
    QVERIFY(QDir(dir.path()).mkdir("Quorvel.ini"));
    QCOMPARE(ini.GetInt("Browser", "BrowserType", -1), -1);
}

void TestIniFile::missingFileGivesDefaults()
{
    ScopedWorkDir dir;
    const CIniFile ini("Quorvel.ini");
    QCOMPARE(ini.GetInt("General", "EE_READ_TIMER", 625), 625);
    QCOMPARE(ini.GetInt("Charts", "Gallery", 4), 4);
}

// Contents are not cached: a write or a removal shows at the next GetInt.
void TestIniFile::editsTakeEffectAtTheNextLookup()
{
    ScopedWorkDir dir;
    const CIniFile ini("Quorvel.ini");
    QCOMPARE(ini.GetInt("General", "EE_READ_TIMER", 625), 625);
    writeSettings("[General]\nEE_READ_TIMER=500\n");
    QCOMPARE(ini.GetInt("General", "EE_READ_TIMER", 625), 500);
    writeSettings("[General]\nEE_READ_TIMER=700\n");
    QCOMPARE(ini.GetInt("General", "EE_READ_TIMER", 625), 700);
    QVERIFY(QFile::remove(dir.filePath("Quorvel.ini")));
    QCOMPARE(ini.GetInt("General", "EE_READ_TIMER", 625), 625);
}

// The static Lookup goes through g_pIniFile and gives the default while it is null.
void TestIniFile::lookupWithoutSettingsObjectGivesDefault()
{
    ScopedWorkDir dir;
    writeSettings("[Charts]\nGallery=9\n");
    // Precondition: no earlier test left a global object behind.
    QVERIFY(!g_pIniFile);
    QCOMPARE(CIniFile::Lookup("Charts", "Gallery", 4), 4);
    g_pIniFile = new CIniFile("Quorvel.ini");
    QCOMPARE(CIniFile::Lookup("Charts", "Gallery", 4), 9);
    delete g_pIniFile;
    g_pIniFile = nullptr;
    QCOMPARE(CIniFile::Lookup("Charts", "Gallery", 4), 4);
}

// m_szPath is lowercased as a whole. m_szDir keeps the real case with a trailing '/', the drive is
// empty here, and the name and extension keep the case passed in.
void TestIniFile::pathIsComposedFromWorkingDirectoryInLowerCase()
{
    ScopedWorkDir dir;
    QVERIFY(QDir(dir.path()).mkpath("Ann/Range"));
    QVERIFY(QDir::setCurrent(dir.filePath("Ann/Range")));
    writeSettings("[Browser]\nBrowserType=2\n");

    const CIniFile ini("Quorvel.ini");
    QCOMPARE(QByteArray::fromStdString(ini.m_szPath), expectedPathHere());
    QVERIFY(QByteArray::fromStdString(ini.m_szPath).endsWith("/ann/range/quorvel.ini"));
    QCOMPARE(QByteArray::fromStdString(ini.m_szDrive), QByteArray());
    QCOMPARE(QByteArray::fromStdString(ini.m_szDir), QDir::currentPath().toUtf8() + '/');
    QCOMPARE(QByteArray::fromStdString(ini.m_szFname), QByteArray("Quorvel"));
    QCOMPARE(QByteArray::fromStdString(ini.m_szExt), QByteArray(".ini"));
    QCOMPARE(ini.GetInt("Browser", "BrowserType", 0), 2);

    // The path stays fixed when the working directory changes later.
    QVERIFY(QDir::setCurrent(dir.path()));
    QCOMPARE(ini.GetInt("Browser", "BrowserType", 0), 2);
}

// An exact-case name wins. Otherwise the first case-insensitive match in byte order is used: 'Q'
// is 0x51 and 'q' is 0x71, so "QUORVEL.INI" comes first.
void TestIniFile::exactCaseIsPreferred()
{
    ScopedWorkDir dir;
    dir.writeFile("QUORVEL.INI", "[Browser]\nBrowserType=1\n");
    dir.writeFile("quorvel.ini", "[Browser]\nBrowserType=2\n");
    dir.writeFile("Quorvel.ini", "[Browser]\nBrowserType=3\n");
    const CIniFile ini("Quorvel.ini");
    QCOMPARE(ini.GetInt("Browser", "BrowserType", 0), 3);
    QVERIFY(QFile::remove(dir.filePath("Quorvel.ini")));
    // Of the others, the first in byte order: "QUORVEL.INI" < "quorvel.ini".
    QCOMPARE(ini.GetInt("Browser", "BrowserType", 0), 1);
}

void TestIniFile::settingsComeFromTheRealWorkingDirectory_data()
{
    // What stands beside the working directory "Mixed" under its lower-case
    // name: another folder with settings of its own, or a file.
    QTest::addColumn<bool>("siblingIsFolder");
    QTest::newRow("folder with other settings") << true;
    QTest::newRow("file of the lower-case name") << false;
}

// m_szPath names the lowercase "mixed", which is a different entry here. The expected 2 shows the
// file is found through the real directory "Mixed" instead.
void TestIniFile::settingsComeFromTheRealWorkingDirectory()
{
    QFETCH(bool, siblingIsFolder);
    ScopedWorkDir dir;
    QVERIFY(QDir(dir.path()).mkdir("Mixed"));
    dir.writeFile("Mixed/Quorvel.ini", "[Browser]\nBrowserType=2\n");
    if (siblingIsFolder) {
        QVERIFY(QDir(dir.path()).mkdir("mixed"));
        dir.writeFile("mixed/quorvel.ini", "[Browser]\nBrowserType=1\n");
    } else {
        dir.writeFile("mixed", "[Browser]\nBrowserType=1\n");
    }
    QVERIFY(QDir::setCurrent(dir.filePath("Mixed")));

    const CIniFile ini("Quorvel.ini");
    QVERIFY(QByteArray::fromStdString(ini.m_szPath).endsWith("/mixed/quorvel.ini"));
    QCOMPARE(ini.GetInt("Browser", "BrowserType", 0), 2);
    // Only the name itself is matched without regard to case.
    QVERIFY(QFile::rename(dir.filePath("Mixed/Quorvel.ini"), dir.filePath("Mixed/QUORVEL.ini")));
    // After the rename only the file name's case differs, and it is still found inside "Mixed".
    QCOMPARE(ini.GetInt("Browser", "BrowserType", 0), 2);
}

// A FIFO and a link to /dev/zero are refused with a message and the default -1. A link to a
// regular file is followed and read.
void TestIniFile::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("said"); // why the defaults apply; empty: nothing to say
    QTest::newRow("named pipe") << "fifo" << -1 << "it is a named pipe, not a file";
    QTest::newRow("link to a device") << "device" << -1 << "it is a device or socket, not a file";
    QTest::newRow("link to a regular file") << "link" << 2 << "";
}

// Only a regular file is read, and one that is there but is not read is
// said: the defaults never stand in for it silently.
void TestIniFile::onlyRegularFilesAreRead()
{
    QFETCH(QString, kind);
    QFETCH(int, expected);
    QFETCH(QString, said);
    ScopedWorkDir dir;
    // encodeName gives the bytes the system uses for this file name.
    const QByteArray settings = QFile::encodeName(dir.filePath("Quorvel.ini"));
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(settings.constData(), 0600), 0);
    } else if (kind == "device") {
        QVERIFY(QFile::link("/dev/zero", settings));
    } else {
        dir.writeFile("real.ini", "[Browser]\nBrowserType=2\n");
        QVERIFY(QFile::link(dir.filePath("real.ini"), settings));
    }
    // Read in another process: a pipe without a writer would block the
    // lookup, and a device that never ends would keep it reading.
    const OtherLookup lookup = browserTypeInOtherProcess(dir.path());
    QCOMPARE(lookup.value, std::optional<int>(expected));
    // The message names the directory by its canonical path, so the expectation is built from
    // canonicalPath and not from dir.path().
    QCOMPARE(lookup.said, said.isEmpty()
                              ? QString()
                              : QStringLiteral("Quorvel: the settings file %1 is not "
                                               "read (%2); the defaults apply\n")
                                    .arg(QDir(dir.path()).canonicalPath() + "/Quorvel.ini", said));
}

// No ScopedWorkDir is used here, so the old directory is restored by hand right after
// construction, before any QCOMPARE can return early.
void TestIniFile::rootDirectoryGetsDoubleSeparator()
{
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent("/"));
    const CIniFile ini("Quorvel.ini");
    QDir::setCurrent(previous);
    // The directory "/" gets a separator appended, giving "//".
    QCOMPARE(QByteArray::fromStdString(ini.m_szDir), QByteArray("//"));
    QCOMPARE(QByteArray::fromStdString(ini.m_szPath), QByteArray("//quorvel.ini"));
    // Two separators in a row name the same directory as one.
    QCOMPARE(platform::findFileIgnoringCase("//TMP"), std::optional<std::string>("//tmp"));
}

void TestIniFile::unusableWorkingDirectoryFallsBackToBareName_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("removed") << "removed";
}

// The working directory is removed while current, so it cannot be read back. The object then keeps
// the bare lowercase name with an empty directory.
void TestIniFile::unusableWorkingDirectoryFallsBackToBareName()
{
    QFETCH(QString, how);
    ScopedWorkDir dir;
    const QString sub = dir.filePath("gone");
    QVERIFY(QDir().mkpath(sub));
    QVERIFY(QDir::setCurrent(sub));
    QVERIFY(QDir().rmdir(sub));

    QTemporaryDir config;
    // The configuration directory points at a temporary one, so the result is known and the user's
    // real settings are untouched.
    const ScopedEnv env("XDG_CONFIG_HOME", config.path().toUtf8());
    QFile file(config.filePath("Quorvel.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Browser]\nBrowserType=2\n");
    file.close();

    const CIniFile ini("Quorvel.ini");
    QCOMPARE(QByteArray::fromStdString(ini.m_szPath), QByteArray("quorvel.ini"));
    QCOMPARE(QByteArray::fromStdString(ini.m_szDir), QByteArray());
    // Without a directory the file is looked for in the user's configuration
    // directory, never in whatever the working directory is at the moment.
    QCOMPARE(ini.GetInt("Browser", "BrowserType", 0), 2);
}

void TestIniFile::longWorkingDirectoryIsReadWhole_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("255 characters, past the old directory part") << 255;
    QTest::newRow("300 characters, past the old path") << 300;
    QTest::newRow("near PATH_MAX") << PATH_MAX - 64;
}

// However long the working directory, its own settings file is read, under
// any case of its name, and no other: not the one in the user's
// configuration directory.
void TestIniFile::longWorkingDirectoryIsReadWhole()
{
    QFETCH(int, length);
    ScopedWorkDir dir;
    QString sub = dir.path();
    // Appends '/' plus up to 100 'D's, sized to land exactly on the length. For example, from 40
    // characters toward 255: 141, then 242, then min(100, 12) brings it to 255.
    while (sub.size() < length)
        sub += '/' + QString(qMin(100, length - int(sub.size()) - 1), QLatin1Char('D'));
    QCOMPARE(sub.size(), length);
    QVERIFY(QDir().mkpath(sub));
    QVERIFY(QDir::setCurrent(sub));
    // The file is written as "quorvel.INI", so it can only be found by matching without regard to
    // case.
    QFile here(QDir(sub).filePath("quorvel.INI"));
    QVERIFY(here.open(QIODevice::WriteOnly));
    here.write("[Browser]\nBrowserType=1\n");
    here.close();

    QTemporaryDir config;
    // A second file with a different value sits in the configuration directory; the expected 1
    // shows the working directory's file wins.
    const ScopedEnv env("XDG_CONFIG_HOME", config.path().toUtf8());
    QFile other(config.filePath("Quorvel.ini"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("[Browser]\nBrowserType=2\n");
    other.close();

    const CIniFile ini("Quorvel.ini");
    QCOMPARE(QByteArray::fromStdString(ini.m_szPath), sub.toLower().toUtf8() + "/quorvel.ini");
    QCOMPARE(QByteArray::fromStdString(ini.m_szDir), sub.toUtf8() + '/');
    QCOMPARE(ini.GetInt("Browser", "BrowserType", 0), 1);
    // FileRead reports the file actually chosen, in its real case.
    QCOMPARE(ini.FileRead(), std::optional<std::string>(here.fileName().toStdString()));
    QVERIFY(QDir::setCurrent(dir.path()));
}

// A working folder whose path is longer than the system opens whole
// (PATH_MAX, 4096 bytes): its settings are read all the same, Archive=0
// turns the archive off, and the settings file is found and opened for the
// archive to keep.
void TestIniFile::settingsPastThePathLimitAreRead()
{
    // Directories are made and entered one relative 200-character name at a time, because a whole
    // path past PATH_MAX cannot be passed to the system.
    ScopedWorkDir dir;
    const QString top = dir.filePath(QStringLiteral("deep"));
    // The guard runs on every exit, including an early return from a failed QCOMPARE. It moves out
    // of the tree and deletes it with rm.
    const auto cleanUp = qScopeGuard([&] {
        QDir::setCurrent(dir.path());
        removeTree(top);
    });
    QVERIFY(QDir::setCurrent(dir.path()));
    QByteArray path = QFile::encodeName(QDir::currentPath());
    const QByteArray part(200, 'D');
    QCOMPARE(::mkdir("deep", 0700), 0);
    QCOMPARE(::chdir("deep"), 0);
    path += "/deep";
    // The loop goes on until the tracked path is past PATH_MAX plus 200, so even the directory
    // part alone is too long to open whole.
    while (path.size() <= PATH_MAX + 200) {
        QCOMPARE(::mkdir(part.constData(), 0700), 0);
        QCOMPARE(::chdir(part.constData()), 0);
        path += '/' + part;
    }
    const QByteArray settings = "[General]\nArchive=0\n[Browser]\nBrowserType=1\n";
    // O_EXCL makes sure the file is newly created by this test.
    const int fd = ::open("quorvel.INI", O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, settings.constData(), size_t(settings.size())), ssize_t(settings.size()));
    ::close(fd);

    g_pIniFile = new CIniFile("Quorvel.ini");
    // Locals are destroyed in reverse order: forget nulls the global first, then owner deletes the
    // object, then cleanUp removes the tree.
    const std::unique_ptr<CIniFile> owner(g_pIniFile);
    const auto forget = qScopeGuard([] { g_pIniFile = nullptr; });
    QCOMPARE(QByteArray::fromStdString(g_pIniFile->m_szDir), path + '/');
    QCOMPARE(g_pIniFile->GetInt("Browser", "BrowserType", 0), 1);
    // LookupText gives the raw value text, "0" here.
    QCOMPARE(CIniFile::LookupText("General", "Archive"), std::optional<std::string>("0"));
    // With Archive=0 in [General], ArchiveEnabled reads false through the global object.
    QVERIFY(!ArchiveEnabled());
    QCOMPARE(CIniFile::LookupFileRead(),
             std::optional<std::string>(path.toStdString() + "/quorvel.INI"));
    // LookupOpenFileRead gives a descriptor that the caller must close.
    const int opened = CIniFile::LookupOpenFileRead();
    QVERIFY(opened >= 0);
    QByteArray read(settings.size() + 1, '\0');
    // Reading one byte more than was written checks that exactly the whole file comes back.
    QCOMPARE(::read(opened, read.data(), size_t(read.size())), ssize_t(settings.size()));
    ::close(opened);
}

// The drive is a leading "X:". The directory runs through the last separator of either kind, and
// the extension starts at the last dot after it.
void TestIniFile::splitPathIntoItsParts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("parts"); // drive, dir, fname, ext
    QTest::newRow("drive and backslashes")
        << "C:\\Tools\\Download\\Quorvel.ini"
        << QStringList{"C:", "\\Tools\\Download\\", "Quorvel", ".ini"};
    QTest::newRow("slashes") << "/home/Ann/Quorvel.ini"
                             << QStringList{"", "/home/Ann/", "Quorvel", ".ini"};
    QTest::newRow("mixed separators") << "/a\\b/c" << QStringList{"", "/a\\b/", "c", ""};
    QTest::newRow("bare name") << "Quorvel.ini" << QStringList{"", "", "Quorvel", ".ini"};
    QTest::newRow("last dot counts") << "a.b.c" << QStringList{"", "", "a.b", ".c"};
    QTest::newRow("dot in directory only") << "/x.d/name" << QStringList{"", "/x.d/", "name", ""};
    QTest::newRow("only an extension") << ".ini" << QStringList{"", "", "", ".ini"};
    QTest::newRow("directory only") << "/tmp/" << QStringList{"", "/tmp/", "", ""};
    QTest::newRow("drive only") << "C:" << QStringList{"C:", "", "", ""};
    QTest::newRow("empty") << "" << QStringList{"", "", "", ""};
}

void TestIniFile::splitPathIntoItsParts()
{
    QFETCH(QString, path);
    QFETCH(QStringList, parts);
    const auto split = platform::splitPath(path.toStdString());
    QCOMPARE(QStringList({QString::fromStdString(split.drive), QString::fromStdString(split.dir),
                          QString::fromStdString(split.fname), QString::fromStdString(split.ext)}),
             parts);
}

// Only 'A' to 'Z' change. The bytes of 0x80 and above and the neighbours '@', '[', '`' and '{'
// stay as they are.
void TestIniFile::lowerCasingTouchesOnlyAsciiLetters()
{
    char text[] = "C:\\ABC xyz\xC3\x84\xC9@[`{Z";
    platform::lowerCaseAscii(text);
    QCOMPARE(QByteArray(text), QByteArray("c:\\abc xyz\xC3\x84\xC9@[`{z"));
}

int main(int argc, char *argv[])
{
    // Exactly one argument, "--lookup", selects child mode: one lookup in the current directory,
    // printed, then exit 0 before QCoreApplication exists.
    if (argc == 2 && std::string_view(argv[1]) == "--lookup") {
        const CIniFile ini("Quorvel.ini");
        std::printf("%d\n", ini.GetInt("Browser", "BrowserType", -1));
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestIniFile test;
    // Sets the source path the test framework uses before it runs every slot.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_inifile.moc"
