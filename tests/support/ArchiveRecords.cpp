/*
 * Builds download records of the simulator's demo unit for the archive's tests and writes a small
 * archive from them. demoRecord copies the scenario's shot or bow force memory into a full-size
 * image and marks each copied byte as arrived. It then adds a fixed exchange of frames and the
 * golden report, log and CSV read from the test data folder. brokenBfmRecord starts from a bow
 * force demoRecord and cuts it down to a failed download. writeDemoArchive writes four such
 * records and then damages one folder's memory.bin. ScopedEnvironment saves and restores one
 * environment variable around a test.
 */
#include "support/ArchiveRecords.h"

#include "archive/DownloadArchive.h"
#include "sim/Scenario.h"
#include "support/DownloadRig.h"

#include <QFile>
#include <cerrno>
#include <stdexcept>

namespace testsupport
{

namespace
{

QByteArray dataFile(const QString &name)
{
    // The folder comes from the build as a string literal that is joined to "/". A missing file
    // throws rather than returning an empty array, so a test cannot silently compare against
    // nothing.
    QFile file(QStringLiteral(QUORVEL_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing test data file");
    return file.readAll();
}

archive::Frame frame(qint64 atMs, archive::Frame::Kind kind, const QByteArray &hex)
{
    archive::Frame result;
    result.atMs = atMs;
    result.kind = kind;
    // An empty hex string gives an empty frame, which records a read that received nothing.
    result.bytes = QByteArray::fromHex(hex);
    return result;
}

} // namespace

archive::DownloadRecord demoRecord(const QString &kind, const QDateTime &startedUtc)
{
    using Kind = archive::Frame::Kind;
    const bool shots = kind == QLatin1String("shots");
    const sim::Scenario demo = sim::Scenario::demo();
    const std::vector<uint8_t> &memory = shots ? demo.shotMemory() : demo.bfmMemory();

    archive::DownloadRecord record;
    record.kind = kind;
    record.startedUtc = startedUtc;
    // Both local times come from the fixed test clock, so the files written from this record do
    // not depend on when the test runs.
    record.localTimes = {fixedTestTime(), fixedTestTime()};
    record.port = QStringLiteral("/dev/ttyUSB0");
    record.programVersion = QStringLiteral(QUORVEL_VERSION);
    record.settingsFile = "[Browser]\r\nBrowserType=2\r\n[General]\r\nEE_READ_TIMER=625\r\n";
    record.settings = {{QStringLiteral("EE_READ_TIMER"), QStringLiteral("625")},
                       {QStringLiteral("FastRead"), QStringLiteral("0")}};
    record.csvPath = QStringLiteral("/home/archer/chrono/%1-demo.csv").arg(kind);
    // The image the download fills: all of shot memory, the first 832
    // bytes for a bow force curve.
    const int read = shots ? archive::kMemoryBytes : 832;
    // The image is always kMemoryBytes long. For a bow force record, the bytes from 832 on stay
    // zero with their arrived bits clear, so they read as never received rather than received as
    // zero. The scenario's memory must hold at least read bytes.
    record.memory = QByteArray(archive::kMemoryBytes, '\0');
    record.arrived = QBitArray(archive::kMemoryBytes);
    for (int i = 0; i < read; ++i) {
        record.memory[i] = char(memory[size_t(i)]);
        record.arrived.setBit(i);
    }
    record.frames = {frame(0, Kind::Sent, "05"), frame(3, Kind::Received, "06"),
                     frame(4, Kind::Sent, "048F008000"), frame(630, Kind::Received, ""),
                     frame(1255, Kind::Received, record.memory.left(64).toHex())};
    record.messages.clear(); // a download that goes through shows no box
    record.complete = true;
    // The golden file names follow the kind string as given, while any kind other than "shots"
    // takes the bow force memory.
    record.report = dataFile(QStringLiteral("golden/%1.txt").arg(kind));
    record.log = dataFile(QStringLiteral("golden/%1.log").arg(kind));
    record.csv = dataFile(QStringLiteral("analysis/demo-%1.csv").arg(kind));
    return record;
}

archive::DownloadRecord brokenBfmRecord(const QDateTime &startedUtc)
{
    archive::DownloadRecord record = demoRecord(QStringLiteral("bfm"), startedUtc);
    // Keeps the first three frames of demoRecord; the Failed frame below takes the place of the
    // empty read at 630 ms.
    record.frames.resize(3); // the handshake and the first block read
    archive::Frame failed;
    failed.atMs = 630;
    failed.kind = archive::Frame::Kind::Failed;
    failed.error = EIO;
    failed.errorText = QStringLiteral("Input/output error");
    record.frames.push_back(failed);
    record.complete = false;
    // The report and CSV are cleared and the log is kept, so the archive sees a download that
    // ended before them.
    record.report.reset();
    record.csv.reset();
    return record;
}

QStringList writeDemoArchive(const QString &root)
{
    // A fixed UTC time, so the folders and their order are the same on every run.
    const QDateTime morning(QDate(2026, 12, 17), QTime(8, 45, 12), Qt::UTC);
    const archive::DownloadRecord broken = brokenBfmRecord(morning.addDays(-3));
    const archive::DownloadArchive archive(root);
    QStringList folders;
    for (const archive::DownloadRecord &record :
         {demoRecord(QStringLiteral("bfm"), morning.addSecs(60)),
          demoRecord(QStringLiteral("shots"), morning),
          demoRecord(QStringLiteral("shots"), morning.addDays(-1)), broken}) {
        const archive::WriteResult written = archive.write(record);
        // A single failed write gives an empty list, though the folders written before it stay on
        // disk.
        if (!written.ok())
            return {};
        folders << written.folder;
    }
    // folders[2] is the shot download from the day before. Its memory.bin is replaced by 100 zero
    // bytes, shorter than the image, which makes a damaged entry.
    QFile memory(folders[2] + QStringLiteral("/memory.bin"));
    if (!memory.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        memory.write(QByteArray(100, '\0')) != 100)
        return {};
    return folders;
}

// m_previous stays nullopt when the variable was unset, so the destructor can tell an unset
// variable from one set to an empty value.
ScopedEnvironment::ScopedEnvironment(const char *name, const std::optional<QByteArray> &value)
    : m_name(name)
{
    if (qEnvironmentVariableIsSet(name))
        m_previous = qgetenv(name);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

// Restores either the saved value or the unset state. Two objects on the same name must be
// destroyed in the reverse order of their making.
ScopedEnvironment::~ScopedEnvironment()
{
    if (m_previous)
        qputenv(m_name.constData(), *m_previous);
    else
        qunsetenv(m_name.constData());
}

} // namespace testsupport
