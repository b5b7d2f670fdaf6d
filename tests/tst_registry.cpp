/*
 * Checks the emulated registry that the port list reads. A source installed with
 * setSerialDeviceSourceForTesting, plus any paths in QUORVEL_EXTRA_PORTS, becomes the values of
 * the SerialComm key under HKEY_LOCAL_MACHINE, which CRegistryKey enumerates and reads by name.
 * Other tests cover the natural path order, keys that do not exist, and the ".csv" key under
 * HKEY_CLASSES_ROOT. The last of these runs this same program again as a child in a fake desktop,
 * and main sends such runs to csvKeyScenario before QTest starts.
 */
#include "platform/DesktopServices.h"
#include "platform/DeviceRegister.h"
#include "platform/RegistryKey.h"
#include "support/FakeDesktop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdio>

using platform::SerialDevice;

namespace
{

// Only this path under HKEY_LOCAL_MACHINE opens, in any letter case, and only with backslashes as
// separators (see keysThatDoNotExist_data).
const char kSerialComm[] = "Hardware\\DeviceMap\\SerialComm";

using ValueList = QList<QPair<QString, QString>>; // value name, data

// The key's values as the port list reads them: enumerated, then each read.
ValueList enumerate(CRegistryKey &key)
{
    // Enumeration gives only names, and each value is then read back by that name, so two values
    // with the same name would both read one datum unless the names are first made unique.
    ValueList values;
    std::string name;
    for (bool more = key.EnumFirstValue(name); more; more = key.EnumNextValue(name))
        values.append({QString::fromStdString(name), QString::fromStdString(key.ReadString(name))});
    return values;
}

ValueList serialCommValues()
{
    // As the port list opens it: for reading, then again with full access.
    CRegistryKey key(HKEY_LOCAL_MACHINE, kSerialComm);
    // The sentinel row makes a key that fails to open differ from the empty list expected by the
    // "no devices" row, so such a failure cannot pass as an empty list.
    if (!key.IsOpen() || !key.Open(HKEY_LOCAL_MACHINE, kSerialComm, true))
        return {{"not open", ""}};
    return enumerate(key);
}

// Keeps the row order, because the key is expected to list values in the order the source gives
// them.
std::vector<SerialDevice> devices(const ValueList &values)
{
    std::vector<SerialDevice> list;
    for (const auto &[name, path] : values)
        list.push_back({name.toStdString(), path.toStdString()});
    return list;
}

// The variable is set even when the value is empty; cleanup unsets it too, in case a test stops
// before this object is destroyed.
class ScopedExtraPorts
{
public:
    explicit ScopedExtraPorts(const QByteArray &value) { qputenv("QUORVEL_EXTRA_PORTS", value); }
    ~ScopedExtraPorts() { qunsetenv("QUORVEL_EXTRA_PORTS"); }
};

// Run in a fresh process inside a fake desktop: whether the ".csv" key opens,
// for the window (desktop services installed) or the command line (without).
int csvKeyScenario(bool window)
{
    // Without desktop services, as on the command line, the key stays closed even when the desktop
    // has a CSV application.
    if (window)
        platform::installDesktopServices();
    const CRegistryKey key(HKEY_CLASSES_ROOT, ".csv");
    std::puts(key.IsOpen() ? "open" : "closed");
    return 0;
}

} // namespace

// Needed so ValueList can be a QTest data column.
Q_DECLARE_METATYPE(ValueList)

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Removes the source and the variable a test may have set, so the next test starts without
    // either.
    void cleanup()
    {
        platform::setSerialDeviceSourceForTesting(nullptr);
        qunsetenv("QUORVEL_EXTRA_PORTS");
    }

    void serialCommListsTheDevicesInTheirOrder_data();
    void serialCommListsTheDevicesInTheirOrder();
    void enumerationStopsAtTheEndAndKeepsItsIndex();
    void extraPortsFromTheEnvironment_data();
    void extraPortsFromTheEnvironment();
    void extraPortThroughALinkToAListedPortIsSkipped();
    void systemPortsAreNamedAndInNaturalOrder();
    void naturalPathOrder();
    void keysThatDoNotExist_data();
    void keysThatDoNotExist();
    void csvKeyFollowsTheDesktop_data();
    void csvKeyFollowsTheDesktop();
    void platformIsTheNtFamily();
};

void TestRegistry::serialCommListsTheDevicesInTheirOrder_data()
{
    QTest::addColumn<ValueList>("source");
    QTest::addColumn<ValueList>("expected");
    const ValueList windows{{"\\Device\\Serial2", "COM3"}, {"\\Device\\Serial0", "COM1"}};
    QTest::newRow("COM ports in the order given") << windows << windows;
    const ValueList linux{{"\\Device\\FT232R USB UART", "/dev/ttyUSB0"},
                          {"\\Device\\ttyS0", "/dev/ttyS0"}};
    QTest::newRow("linux ports") << linux << linux;
    QTest::newRow("name of only the prefix")
        << ValueList{{"\\Device\\", "/dev/ttyS1"}} << ValueList{{"\\Device\\", "/dev/ttyS1"}};
    QTest::newRow("empty data") << ValueList{{"\\Device\\Ghost", ""}, {"\\Device\\VCP0", "COM4"}}
                                << ValueList{{"\\Device\\Ghost", ""}, {"\\Device\\VCP0", "COM4"}};
    // Nine characters go in, but the data ends at the zero byte, so "COM5" is read.
    QTest::newRow("data cut at a zero byte")
        << ValueList{{"\\Device\\Odd", QString::fromLatin1("COM5\0junk", 9)}}
        << ValueList{{"\\Device\\Odd", "COM5"}};
    // Names are compared without regard to case, so the lower-case third name still counts as the
    // third copy and gets " (3)".
    QTest::newRow("repeated names made unique")
        << ValueList{{"\\Device\\FT232R USB UART", "/dev/ttyUSB0"},
                     {"\\Device\\FT232R USB UART", "/dev/ttyUSB1"},
                     {"\\device\\ft232r usb uart", "/dev/ttyUSB2"}}
        << ValueList{{"\\Device\\FT232R USB UART", "/dev/ttyUSB0"},
                     {"\\Device\\FT232R USB UART (2)", "/dev/ttyUSB1"},
                     {"\\device\\ft232r usb uart (3)", "/dev/ttyUSB2"}};
    // 8 prefix characters plus 300 'x' give 308, more than a value name can hold.
    const QString longName = "\\Device\\" + QString(300, 'x');
    // The first copy is cut to 259 characters; the second is cut to 255 so that " (2)" still ends
    // within those 259.
    QTest::newRow("long name cut to the name buffer")
        << ValueList{{longName, "/dev/ttyUSB0"}, {longName, "/dev/ttyUSB1"}}
        << ValueList{{longName.left(259), "/dev/ttyUSB0"},
                     {longName.left(255) + " (2)", "/dev/ttyUSB1"}};
    // The prefix and 250 'x' fill 258 bytes, and each é takes two bytes in UTF-8, so the first é
    // would end at byte 260; no part of it is kept.
    QTest::newRow("long name cut between characters")
        << ValueList{{"\\Device\\" + QString(250, 'x') + QString(10, QChar(0xE9)), "/dev/ttyUSB0"}}
        << ValueList{{"\\Device\\" + QString(250, 'x'), "/dev/ttyUSB0"}};
    QTest::newRow("no devices") << ValueList{} << ValueList{};
}

void TestRegistry::serialCommListsTheDevicesInTheirOrder()
{
    QFETCH(ValueList, source);
    QFETCH(ValueList, expected);
    // The lambda holds source by reference, so it is only valid while this test function runs.
    platform::setSerialDeviceSourceForTesting([&] { return devices(source); });
    QCOMPARE(serialCommValues(), expected);
}

// Checks the index of the enumeration, case-blind reading, and that the values are fixed when the
// key is opened.
void TestRegistry::enumerationStopsAtTheEndAndKeepsItsIndex()
{
    platform::setSerialDeviceSourceForTesting([] {
        return devices({{"\\Device\\Serial0", "COM1"}, {"\\Device\\Serial1", "COM2"}});
    });
    CRegistryKey key(HKEY_LOCAL_MACHINE, kSerialComm);
    QVERIFY(key.IsOpen());
    QCOMPARE(key.m_nIndex, 0u);
    std::string name;
    QVERIFY(key.EnumFirstValue(name));
    QVERIFY(key.EnumNextValue(name));
    QCOMPARE(name, std::string("\\Device\\Serial1"));
    QCOMPARE(key.m_nIndex, 1u);
    QVERIFY(!key.EnumNextValue(name));
    QVERIFY(!key.EnumNextValue(name));
    // Each failed EnumNextValue still advances the index: 1, then 2, then 3. EnumFirstValue starts
    // again from the first value.
    QCOMPARE(key.m_nIndex, 3u);
    QVERIFY(key.EnumFirstValue(name));
    QCOMPARE(name, std::string("\\Device\\Serial0"));

    // Value names match without regard to case; a missing one reads empty.
    QCOMPARE(key.ReadString("\\DEVICE\\SERIAL1"), std::string("COM2"));
    QCOMPARE(key.ReadString("\\Device\\Serial9"), std::string());
    QCOMPARE(key.ReadString(""), std::string());

    // The values are those of the moment the key was opened.
    platform::setSerialDeviceSourceForTesting([] { return std::vector<SerialDevice>(); });
    QCOMPARE(key.ReadString("\\Device\\Serial0"), std::string("COM1"));
    // Opening again reads the source anew, and the new source is empty, so there is nothing to
    // enumerate.
    QVERIFY(key.Open(HKEY_LOCAL_MACHINE, kSerialComm, false));
    QVERIFY(!key.EnumFirstValue(name));
}

void TestRegistry::extraPortsFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<ValueList>("expected");
    const QPair<QString, QString> real{"\\Device\\FT232R USB UART", "/dev/ttyUSB0"};
    QTest::newRow("not set") << QByteArray() << ValueList{real};
    // A path under /dev/ is named by what follows "/dev/", so "/dev/pts/3" becomes
    // "\\Device\\pts/3".
    QTest::newRow("pseudo-terminal")
        << QByteArray("/dev/pts/3") << ValueList{real, {"\\Device\\pts/3", "/dev/pts/3"}};
    // Items are separated by colons; empty ones are skipped. A path outside /dev/ is named by its
    // file name, so "/tmp/sim/port" becomes "\\Device\\port".
    QTest::newRow("several, empty items skipped")
        << QByteArray("::/dev/pts/3::/tmp/sim/port:")
        << ValueList{real, {"\\Device\\pts/3", "/dev/pts/3"}, {"\\Device\\port", "/tmp/sim/port"}};
    // "/dev/ttyUSB0" is already in the source and the second "/dev/pts/4" repeats the first, so
    // only one extra port is added.
    QTest::newRow("a listed port is not repeated")
        << QByteArray("/dev/ttyUSB0:/dev/pts/4:/dev/pts/4")
        << ValueList{real, {"\\Device\\pts/4", "/dev/pts/4"}};
    QTest::newRow("relative path named by its file name")
        << QByteArray("sim/ttyV0") << ValueList{real, {"\\Device\\ttyV0", "sim/ttyV0"}};
    QTest::newRow("same file name twice")
        << QByteArray("/a/port:/b/port")
        << ValueList{real, {"\\Device\\port", "/a/port"}, {"\\Device\\port (2)", "/b/port"}};
}

void TestRegistry::extraPortsFromTheEnvironment()
{
    QFETCH(QByteArray, variable);
    QFETCH(ValueList, expected);
    platform::setSerialDeviceSourceForTesting([] {
        return devices({{"\\Device\\FT232R USB UART", "/dev/ttyUSB0"}});
    });
    const ScopedExtraPorts extra(variable);
    // ScopedExtraPorts always sets the variable, even to an empty value, so the "not set" row
    // unsets it to test a variable that is absent.
    if (variable.isNull())
        qunsetenv("QUORVEL_EXTRA_PORTS");
    QCOMPARE(serialCommValues(), expected);
}

void TestRegistry::extraPortThroughALinkToAListedPortIsSkipped()
{
    QTemporaryDir dir;
    const QString port = dir.filePath("ttyV0");
    const QString link = dir.filePath("by-id-link");
    QFile(port).open(QIODevice::WriteOnly);
    // QFile::link makes a symbolic link here; the extra path leads to the port that is already
    // listed, so it is dropped.
    QVERIFY(QFile::link(port, link));
    platform::setSerialDeviceSourceForTesting([&] { return devices({{"\\Device\\ttyV0", port}}); });
    const ScopedExtraPorts extra(link.toUtf8());
    QCOMPARE(serialCommValues(), (ValueList{{"\\Device\\ttyV0", port}}));
}

// An empty list passes; any device found must have a name longer than the 8 characters of
// "\\Device\\", a path under /dev/, and the natural order.
void TestRegistry::systemPortsAreNamedAndInNaturalOrder()
{
    // Whatever ports this machine has: each one named and openable by path.
    const std::vector<SerialDevice> values = platform::serialDeviceValues();
    for (const SerialDevice &value : values) {
        QVERIFY(value.valueName.rfind("\\Device\\", 0) == 0);
        QVERIFY(value.valueName.size() > 8);
        QVERIFY(value.devicePath.rfind("/dev/", 0) == 0);
    }
    QVERIFY(std::is_sorted(values.begin(), values.end(), [](const auto &a, const auto &b) {
        return platform::naturalPathLess(a.devicePath, b.devicePath);
    }));
}

void TestRegistry::naturalPathOrder()
{
    // Runs of digits compare by value: "2" and "02" are equal as numbers, and the shorter comes
    // first. "100" comes before "100a".
    const std::vector<std::string> expected{"/dev/ttyACM0",  "/dev/ttyS0",     "/dev/ttyS1",
                                            "/dev/ttyS10",   "/dev/ttyUSB2",   "/dev/ttyUSB02",
                                            "/dev/ttyUSB10", "/dev/ttyUSB100", "/dev/ttyUSB100a"};
    std::vector<std::string> paths = expected;
    // Reversing the list first means the sort has to move every element to reach the expected
    // order.
    std::reverse(paths.begin(), paths.end());
    std::sort(paths.begin(), paths.end(), platform::naturalPathLess);
    QCOMPARE(paths, expected);
    QVERIFY(!platform::naturalPathLess("/dev/ttyS1", "/dev/ttyS1"));
    QVERIFY(platform::naturalPathLess("/dev/tty", "/dev/ttyS0"));
    QVERIFY(platform::naturalPathLess("", "/"));
    // These numbers are too long for a 64-bit integer, yet they must still compare by value.
    QVERIFY(platform::naturalPathLess("/dev/ttyS99999999999999999998",
                                      "/dev/ttyS99999999999999999999"));
}

void TestRegistry::keysThatDoNotExist_data()
{
    QTest::addColumn<int>("root"); // 0 local machine, 1 classes root, 2 null
    QTest::addColumn<QByteArray>("subKey");
    QTest::addColumn<bool>("exists");
    QTest::newRow("serial devices") << 0 << QByteArray(kSerialComm) << true;
    QTest::newRow("serial devices in other case")
        << 0 << QByteArray("HARDWARE\\DEVICEMAP\\SERIALCOMM") << true;
    QTest::newRow("serial devices under the wrong root") << 1 << QByteArray(kSerialComm) << false;
    QTest::newRow("serial devices under no root") << 2 << QByteArray(kSerialComm) << false;
    QTest::newRow("forward slashes") << 0 << QByteArray("Hardware/DeviceMap/SerialComm") << false;
    QTest::newRow("parent key") << 0 << QByteArray("Hardware\\DeviceMap") << false;
    QTest::newRow("other key") << 0 << QByteArray("Software\\Quorvel") << false;
    QTest::newRow("file type under the wrong root") << 0 << QByteArray(".csv") << false;
    QTest::newRow("other file type") << 1 << QByteArray(".txt") << false;
    QTest::newRow("no name") << 0 << QByteArray() << false;
}

void TestRegistry::keysThatDoNotExist()
{
    QFETCH(int, root);
    QFETCH(QByteArray, subKey);
    QFETCH(bool, exists);
    platform::setSerialDeviceSourceForTesting([] {
        return devices({{"\\Device\\Serial0", "COM1"}});
    });
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, nullptr};
    // A null QByteArray gives a null name, for the "no name" row.
    const char *name = subKey.isNull() ? nullptr : subKey.constData();

    CRegistryKey key(roots[root], name);
    QCOMPARE(key.IsOpen(), exists);
    // Opening with full access does not create a missing key, so it succeeds only where the key
    // already exists.
    QCOMPARE(key.Open(roots[root], name, true), exists); // nothing can be created
    std::string value;
    QCOMPARE(key.EnumFirstValue(value), exists);
    QCOMPARE(key.ReadString("\\Device\\Serial0"), std::string(exists ? "COM1" : ""));
    // A failed open leaves no key behind.
    QVERIFY(key.Open(HKEY_LOCAL_MACHINE, kSerialComm, false));
    QVERIFY(!key.Open(HKEY_LOCAL_MACHINE, "Software", false));
    QVERIFY(!key.m_hKey);
    QVERIFY(!key.EnumFirstValue(value));
}

void TestRegistry::csvKeyFollowsTheDesktop_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("spreadsheet for CSV") << "spreadsheet"
                                         << "csv-key-window" << QByteArray("open");
    QTest::newRow("CSV default chosen on the desktop") << "default"
                                                       << "csv-key-window" << QByteArray("open");
    QTest::newRow("no application") << "none"
                                    << "csv-key-window" << QByteArray("closed");
    // CSV is a kind of plain text; a text editor is no CSV application.
    QTest::newRow("only a text editor") << "editor"
                                        << "csv-key-window" << QByteArray("closed");
    // The command line leaves the desktop's applications to the window.
    QTest::newRow("command line, spreadsheet for CSV") << "spreadsheet"
                                                       << "csv-key-console" << QByteArray("closed");
}

void TestRegistry::csvKeyFollowsTheDesktop()
{
    QFETCH(QString, desktop);
    QFETCH(QString, scenario);
    QFETCH(QByteArray, expected);
    // text/csv is declared a subclass of text/plain, so an editor for text/plain is offered CSV
    // only by inheritance, and that does not count as a CSV application.
    testsupport::FakeDesktop fake;
    fake.addSubclass("text/csv", "text/plain");
    if (desktop != "none")
        fake.addApplication("editor", {"text/plain"});
    if (desktop == "spreadsheet")
        fake.addApplication("calc", {"text/csv", "application/vnd.ms-excel"});
    // The viewer does not list text/csv, but being chosen as its default on the desktop is enough
    // to open the key.
    if (desktop == "default") {
        fake.addApplication("viewer", {"application/pdf"});
        fake.setDefault("text/csv", "viewer");
    }
    // Runs this program as a child with the fake desktop's environment; the child prints "open" or
    // "closed".
    const auto result =
        testsupport::runScenario(fake.environment(), QDir::currentPath(), {scenario});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.trimmed(), expected);
}

void TestRegistry::platformIsTheNtFamily()
{
    QCOMPARE(platform::VersionPlatformId(), platform::VER_PLATFORM_WIN32_NT);
}

int main(int argc, char *argv[])
{
    // A scenario run is handled before QCoreApplication exists. Its first argument selects the
    // window case; any other argument is the command-line case.
    if (testsupport::isScenarioRun(argc, argv))
        return csvKeyScenario(testsupport::scenarioArguments(argc, argv).value(0) ==
                              "csv-key-window");
    QCoreApplication app(argc, argv);
    TestRegistry test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"
