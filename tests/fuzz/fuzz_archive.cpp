// Fuzz target: the readers of an archived download's record.json and
// frames.json, which may have been edited, cut short or written by anything.
//
// Input: byte 0 chooses the reader (bit 0 set: record.json, clear:
// frames.json), the rest is the file.
//
// What must hold for any file: reading ends with a record or a reason, never
// both missing; what reads as a record writes back to a file that reads as
// the same record (nothing is lost or changed on the way); every frame's
// bytes write as hex that reads back as the same bytes.

#include "FuzzCheck.h"

#include "archive/RecordFormat.h"

#include <QByteArray>
#include <string>

using archive::DownloadRecord;
using archive::Frame;

namespace
{

std::string text(const QString &value)
{
    return value.toStdString();
}

std::string describe(const std::tm &t)
{
    return std::to_string(t.tm_year) + "-" + std::to_string(t.tm_mon) + "-" +
           std::to_string(t.tm_mday) + " " + std::to_string(t.tm_hour) + ":" +
           std::to_string(t.tm_min) + ":" + std::to_string(t.tm_sec) + " " +
           std::to_string(t.tm_wday) + "/" + std::to_string(t.tm_yday) + "/" +
           std::to_string(t.tm_isdst) + "/" + std::to_string(t.tm_gmtoff);
}

std::string describe(const std::vector<Frame> &frames)
{
    std::string out;
    for (const Frame &frame : frames)
        out += std::to_string(frame.atMs) + " " + std::to_string(int(frame.kind)) + " [" +
               text(archive::hexText(frame.bytes)) + "] " + std::to_string(frame.error) + " " +
               text(frame.errorText) + "\n";
    return out;
}

// The values record.json holds, one per line.
std::string describe(const DownloadRecord &r, const archive::RecordFiles &files)
{
    std::string out = text(r.kind) + "\n" + text(r.startedUtc.toString(Qt::ISODateWithMs)) + "\n";
    for (const std::tm &time : r.localTimes)
        out += describe(time) + "\n";
    out += text(r.port) + "\n" + text(r.programVersion) + "\n";
    for (const auto &[key, value] : r.settings)
        out += text(key) + "=" + text(value) + "\n";
    out += std::to_string(r.debugData) + std::to_string(r.complete) + "\n" + text(r.csvPath) + "\n";
    for (const QString &message : r.messages)
        out += text(message) + "\n";
    out += text(files.settings) + "|" + text(files.report) + "|" + text(files.log) + "\n";
    return out;
}

void record(const QByteArray &json)
{
    DownloadRecord first;
    archive::RecordFiles files;
    if (!archive::parseRecordJson(json, first, files).isEmpty())
        return;
    // Written again with the same files present.
    if (!files.report.isEmpty())
        first.report = QByteArray();
    if (!files.log.isEmpty())
        first.log = QByteArray();
    if (!files.settings.isEmpty())
        first.settingsFile = "x";
    DownloadRecord second;
    archive::RecordFiles secondFiles;
    const QByteArray written = archive::recordJson(first);
    const QString problem = archive::parseRecordJson(written, second, secondFiles);
    FUZZ_CHECK(problem.isEmpty(), text(problem) + "\n" + written.toStdString());
    FUZZ_CHECK(describe(first, files) == describe(second, secondFiles),
               describe(first, files) + "--- read back as\n" + describe(second, secondFiles));
}

void frames(const QByteArray &json)
{
    std::vector<Frame> first;
    if (!archive::parseFramesJson(json, first).isEmpty())
        return;
    for (const Frame &frame : first) {
        const std::optional<QByteArray> bytes =
            archive::parseHexText(archive::hexText(frame.bytes));
        FUZZ_CHECK(bytes && *bytes == frame.bytes, "hex of " + frame.bytes.toStdString());
    }
    std::vector<Frame> second;
    const QByteArray written = archive::framesJson(first);
    const QString problem = archive::parseFramesJson(written, second);
    FUZZ_CHECK(problem.isEmpty(), text(problem) + "\n" + written.toStdString());
    FUZZ_CHECK(describe(first) == describe(second),
               describe(first) + "--- read back as\n" + describe(second));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzcheck::InputReader input(data, size);
    const uint8_t mode = input.byte();
    const std::string_view rest = input.rest();
    const QByteArray file(rest.data(), qsizetype(rest.size()));
    if (mode & 1)
        record(file);
    else
        frames(file);
    return 0;
}
