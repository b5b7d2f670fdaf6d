#pragma once

// The faults of the unit and the line that every download must end plainly,
// and what each leaves behind: the one table that the download session's
// tests (the unit in the same process) and the command line's tests (the
// program against a unit on a pseudo-terminal) both run.

#include "sim/Faults.h"
#include "sim/Scenario.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <vector>

namespace testsupport
{

// The unit of the table: two strings, the second of nine slots in two
// blocks (frames: 05, the directory at 0080 and 00A0, 0100 twice, 010D
// twice, 012D, 01 88), and a bow force record of seven words (05, 26 blocks,
// 01 88).
inline sim::Scenario faultUnit()
{
    sim::Scenario scenario;
    std::vector<float> second;
    for (int i = 0; i < 9; ++i)
        second.push_back(300.0f + float(i));
    scenario.setShotStrings({{301.2f, 0.0f, 299.5f}, second});
    scenario.setBfmWords({7, 0, 0, 0, 0x011D, 0x107B, 0x087B});
    return scenario;
}

// A line that is gone: its reads see end of file and a hang-up, its writes EIO.
inline const QByteArray kLineGone = "Input/output error";

// The texts the files begin with, dated as the test sees them: by its fixed
// clock, or with the dates replaced by a placeholder.
struct FaultTexts {
    FaultTexts(const QByteArray &reportDate, const QByteArray &logDate)
        : reportHeader("VESK Browser v1.22 \xA9 Orvane Chronograph Download\r\n"
                       "Generated on " +
                       reportDate + "\r\n\r\n"),
          logAfterEnq("Shot download attempt on " + logDate + "\n\nENQ (0x05) sent\n"),
          shotLogComplete(logAfterEnq + "All Records Read\n"
                                        "End of Download Squence Complete.  Now closing port\n"),
          bfmLogComplete(logAfterEnq + "All Redords Processed\n")
    {
    }
    QByteArray reportHeader;
    QByteArray logAfterEnq;
    QByteArray firstStringReport = "STRING 01\r\n-----------------------\r\n"
                                   "Shot #001 -  301.2 FPS\r\nShot #002 -  299.5 FPS\r\n";
    QByteArray firstStringCsv = "STRING 01\r\nSHOT,VELOCITY\r\n1,301.2\r\n2,299.5\r\n";
    QByteArray shotLogComplete;
    QByteArray bfmLogComplete;
};

// One fault and how the download ends: the boxes shown (on the command line
// each is a line "Quorvel: TEXT" on standard error), the style of the first,
// the last frame the unit received, whether the record list was filled, the
// files, and whether nothing the unit holds is missing (the command line's
// status 0, else 1).
struct FaultCase {
    QByteArray name;
    QString mode; // "shots" or "bfm"
    sim::Scenario unit;
    sim::Faults faults;
    QStringList boxes;
    unsigned style;
    QString lastFrame;
    bool listed;
    FileState report;
    FileState csv;
    FileState log;
    bool complete;
};

// A fault the download gets past: everything as without it.
inline FaultCase getsPast(const QByteArray &name, const QString &mode, const sim::Faults &faults)
{
    return {name,    mode, faultUnit(), faults,     {},         0u,
            "01 88", true, complete(),  complete(), complete(), true};
}

// The faults as the plain read meets them; the fast read meets them the
// same way, and also the rows of lineRateFaultCases.
inline std::vector<FaultCase> faultCases(const FaultTexts &texts)
{
    const QByteArray readGone = "ERROR DURING READ: " + kLineGone;
    const QString readGoneBox = QString::fromLatin1(readGone);
    auto hangUpAfter = [](size_t frames) {
        sim::Faults faults;
        faults.hangUpAfterFrames = frames;
        return faults;
    };
    const sim::Scenario unit = faultUnit();
    const QByteArray &enq = texts.logAfterEnq;
    std::vector<FaultCase> cases{
        {"hang-up during the handshake", "shots", unit, hangUpAfter(0),
         QStringList{QString::fromLatin1("ERROR: Device not found. " + kLineGone)}, 0x1010u, "05",
         false, absent(), absent(), exact(enq + "ERROR: Device not found. " + kLineGone), false},
        {"hang-up during the directory", "shots", unit, hangUpAfter(1), QStringList{readGoneBox},
         0x1010u, "04 8F 00 80 00", false, exact(texts.reportHeader), exact(""),
         exact(enq + readGone), false},
        // The first string arrived whole and is kept; nothing of the second,
        // whose first block had arrived, is written.
        {"hang-up in the middle of a string", "shots", unit, hangUpAfter(7),
         QStringList{readGoneBox}, 0x1010u, "04 8F 01 2D 00", false,
         exact(texts.reportHeader + texts.firstStringReport), exact(texts.firstStringCsv),
         exact(enq + readGone), false},
        {"hang-up during the bow force blocks", "bfm", unit, hangUpAfter(10),
         QStringList{readGoneBox}, 0x1010u, "04 8E 01 20 00", false, exact(texts.reportHeader),
         exact(""), exact(enq + readGone), false},
        // Everything had arrived and been written; only the unit's answer to
        // the end of the download is missing.
        {"hang-up during the end of a shot download", "shots", unit, hangUpAfter(8),
         QStringList{readGoneBox}, 0x1010u, "01 88", true, complete(), complete(),
         exact(texts.shotLogComplete + readGone), false},
        // All 26 blocks had arrived: the curve is written and listed, and the
        // failure of the closing exchange is reported after it.
        {"hang-up during the end of a bow force download", "bfm", unit, hangUpAfter(27),
         QStringList{readGoneBox}, 0x1010u, "01 88", true, complete(), complete(),
         exact(texts.bfmLogComplete + readGone), false},
    };

    sim::Faults silent;
    silent.noEnqAnswer = true;
    // Long after the read (a wait of 50 or 100 ms), yet before the next
    // download has let the unit settle (750 ms), which then purges it.
    sim::Faults late;
    late.answerDelay = std::chrono::milliseconds(500);
    for (const char *mode : {"shots", "bfm"}) {
        cases.push_back({"no answer to ENQ (" + QByteArray(mode) + ')', mode, unit, silent,
                         QStringList{"ERROR: Device not ready."}, 0x1030u, "05", false, absent(),
                         absent(), exact(enq), false});
        cases.push_back({"answers later than the wait (" + QByteArray(mode) + ')', mode, unit, late,
                         QStringList{"ERROR: Device not ready."}, 0x1030u, "05", false, absent(),
                         absent(), exact(enq), false});
    }
    sim::Faults nak;
    nak.enqAnswer = 0x15;
    cases.push_back({"15 instead of ACK", "shots", unit, nak, QStringList{"ACK not received: 15"},
                     0x1010u, "05", false, absent(), absent(),
                     exact(enq + "ACK not received: 15\n"), false});

    sim::Faults garbage;
    garbage.garbage = {0x15, 0x3F, 0xFF};
    cases.push_back({"garbage instead of answers", "shots", unit, garbage,
                     QStringList{"ACK not received: 15"}, 0x1010u, "05", false, absent(), absent(),
                     exact(enq + "ACK not received: 15\n"), false});
    // Garbage that happens to begin like an acknowledgement passes the
    // handshake and is caught by its length at the first block.
    sim::Faults ackGarbage;
    ackGarbage.garbage = {0x06, 0xE0, 0x1F};
    cases.push_back({"garbage starting with 06, shots", "shots", unit, ackGarbage,
                     QStringList{"Address 0080: 3 bytes received."}, 0x1010u, "04 8F 00 80 00",
                     false, exact(texts.reportHeader), exact(""), exact(enq), false});
    cases.push_back({"garbage starting with 06, bow force", "bfm", unit, ackGarbage,
                     QStringList{"Address 0000: 3 bytes received."}, 0x1010u, "04 8E 00 00 00",
                     false, exact(texts.reportHeader), exact(""), exact(enq), false});

    sim::Faults shortDirectory;
    shortDirectory.shortAnswers = {{0x0080, 31}};
    cases.push_back({"short directory block", "shots", unit, shortDirectory,
                     QStringList{"Address 0080: 31 bytes received."}, 0x1010u, "04 8F 00 80 00",
                     false, exact(texts.reportHeader), exact(""), exact(enq), false});
    // A short block ends the bow force download: no partial curve.
    sim::Faults shortBfmBlock;
    shortBfmBlock.shortAnswers = {{0x0160, 10}};
    cases.push_back({"short bow force block", "bfm", unit, shortBfmBlock,
                     QStringList{"Address 0160: 10 bytes received."}, 0x1010u, "04 8E 01 60 00",
                     false, exact(texts.reportHeader), exact(""), exact(enq), false});
    // An empty unit is a download that completed and found nothing.
    cases.push_back({"no strings", "shots", sim::Scenario(), sim::Faults{},
                     QStringList{"Chronograph contains no shot data"}, 0x1010u, "04 8F 00 A0 00",
                     false, exact(texts.reportHeader), exact(""), exact(enq), true});

    // The noise is thrown away with the purge that starts the first block
    // read: the download completes.
    sim::Faults noise;
    noise.afterEnqAnswer = {0x55, 0xAA, 0x13, 0x00, 0xFF, 0x06};
    for (const char *mode : {"shots", "bfm"})
        cases.push_back(getsPast("06 followed by noise, " + QByteArray(mode), mode, noise));
    return cases;
}

// Faults that only the fast read could mistake, at the line's own pace.
inline std::vector<FaultCase> lineRateFaultCases(const FaultTexts &texts)
{
    std::vector<FaultCase> cases;
    // At the line's pace the bytes after an ACK come one by one after it:
    // the read must not end before they are in, or the purge of the first
    // block would miss them and they would land in its answer. Forty-eight
    // bytes take 4.6 ms, longer than the program needs from the ACK to the
    // first purge.
    sim::Faults noise;
    noise.afterEnqAnswer.assign(48, 0x55);
    noise.lineRate = true;
    for (const char *mode : {"shots", "bfm"}) {
        cases.push_back(
            getsPast("06 followed by noise at the line's pace, " + QByteArray(mode), mode, noise));
    }
    sim::Faults ackGarbage;
    ackGarbage.garbage.assign(31, 0x1F);
    ackGarbage.garbage.front() = 0x06;
    ackGarbage.lineRate = true;
    cases.push_back({"garbage starting with 06 at the line's pace", "shots", faultUnit(),
                     ackGarbage, QStringList{"Address 0080: 31 bytes received."}, 0x1010u,
                     "04 8F 00 80 00", false, exact(texts.reportHeader), exact(""),
                     exact(texts.logAfterEnq), false});
    return cases;
}

} // namespace testsupport
