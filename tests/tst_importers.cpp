// The readers of other chronographs' files: the real sample files read as
// their devices meant them, small files for every edge case, and files that
// are none of the formats (or break part way) refused with a reason.

#include "analysis/ShotStatistics.h"
#include "importers/Reader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using shots::ShotFile;
using shots::ShotString;
using shots::SpeedUnit;

namespace
{

// Every shot's velocity in the string's own unit, in file order.
QList<double> velocitiesOf(const shots::ShotString &string)
{
    // In the string's own unit, unlike velocitiesFps, which converts metric strings.
    QList<double> velocities;
    for (const shots::Shot &shot : string.shots)
        velocities.append(shot.velocity);
    return velocities;
}

QString sample(const QString &name)
{
    // QUORVEL_TEST_DATA_DIR is a string literal, joined at compile time with "/samples/".
    return QStringLiteral(QUORVEL_TEST_DATA_DIR "/samples/") + name;
}

ShotFile importText(const QByteArray &bytes)
{
    // Every fixture is named fixture.csv, so each error message starts with "fixture.csv ".
    return importers::readShotBytes(bytes, QStringLiteral("fixture.csv"));
}

// A literal with its NUL bytes.
template <qsizetype N> QByteArray bytesOf(const char (&text)[N])
{
    // N counts the literal's terminating NUL, so N - 1 keeps embedded NULs that a plain C-string
    // constructor would stop at; bytesOf("\0 \r\n\0") is 5 bytes.
    return QByteArray(text, N - 1);
}

double rounded(double value, int decimals)
{
    // rounded(2794.2947, 2) scales to 279429.47, rounds to 279429 and divides back to 2794.29.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// The text in UTF-16 with its byte-order mark, as a spreadsheet saves
// "Unicode text".
QByteArray utf16(const QString &text, bool bigEndian)
{
    // The byte-order mark comes first: FE FF for big-endian, FF FE for little-endian.
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        // Each 16-bit code unit is split into its two bytes in the chosen order: 'T' (0x0054)
        // becomes 54 00 little-endian, 00 54 big-endian.
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

QString remarksOf(const ShotFile &file)
{
    // File remarks come first, then each string's, joined with '|' so that one contains() search
    // covers them all.
    QStringList all = file.remarks;
    for (const ShotString &string : file.strings)
        all += string.remarks;
    return all.join(QLatin1Char('|'));
}

} // namespace

// Slots feed sample files through readShotFile and byte fixtures through readShotBytes, then
// compare what each reader produced or the reason it refused.
class TestImporters : public QObject
{
    Q_OBJECT

private slots:
    // Every figure the samples' notes give, read through readShotFile as a user
    // opens them.
    void readsSampleFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("strings");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("shots");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("sd"); // sample SD, fps; -1: not checked
        // "skipped" counts lines the reader took as no shot; every real sample has none.
        QTest::addColumn<int>("skipped");

        QTest::newRow("ShotView iOS")
            << "Shotview_i.csv"
            << "shotview-csv" << 1 << 0 << "105 hybrid 31.0gt" << 19 << 2794.29 << 8.70 << 0;
        QTest::newRow("ShotView Android German m/s")
            << "Shotview_a.csv"
            << "shotview-csv" << 1 << 0 << "Marlin,.357, 15,3grs W296, 158,0 gr" << 10 << 1555.54
            << 59.18 << 0;
        QTest::newRow("LabRadar 87")
            << "SR0087 Report.csv"
            << "labradar" << 1 << 0 << "Series 0087" << 3 << 2760.33 << 2.08 << 0;
        QTest::newRow("LabRadar 90")
            << "SR0090 Report.csv"
            << "labradar" << 1 << 0 << "Series 0090" << 10 << 2774.40 << 6.79 << 0;
        QTest::newRow("MagnetoSpeed first")
            << "magnetospeed-20190624.CSV"
            << "magnetospeed" << 4 << 0 << "Series 15" << 25 << 2746.28 << 10.24 << 0;
        // Index 3 of four strings; the label carries the file's own series number, 18, while
        // number stays 4.
        QTest::newRow("MagnetoSpeed last")
            << "magnetospeed-20190624.CSV"
            << "magnetospeed" << 4 << 3 << "Series 18" << 10 << 2720.20 << -1.0 << 0;
        QTest::newRow("two-box list")
            << "two-box-list.csv"
            << "plain-list" << 1 << 0 << "" << 75 << 2596.85 << 97.37 << 0;
        QTest::newRow("ShotMarker first")
            << "SM_shotslog_Jan_26.csv"
            << "shotmarker" << 2 << 0 << "real 50" << 48 << 2330.48 << 11.05 << 0;
        QTest::newRow("ShotMarker sighters")
            << "SM_shotslog_Jan_26.csv"
            << "shotmarker" << 2 << 1 << "20190126 sighters" << 3 << 2312.00 << -1.0 << 0;
    }
    void readsSampleFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, format);
        QFETCH(int, strings);
        QFETCH(int, index);
        QFETCH(QString, label);
        QFETCH(int, shots);
        QFETCH(double, mean);
        QFETCH(double, sd);
        QFETCH(int, skipped);

        const ShotFile read = importers::readShotFile(sample(file));
        QCOMPARE(read.error, QString());
        QCOMPARE(read.format, format);
        QCOMPARE(read.strings.size(), strings);
        const ShotString &string = read.strings.at(index);
        QCOMPARE(string.label, label);
        // Strings are numbered by place from 1, whatever their label.
        QCOMPARE(string.number, index + 1);
        QCOMPARE(string.skipped, skipped);
        // Statistics are computed from velocitiesFps, so metric files are compared in fps: the
        // German ShotView mean is 1555.54 fps.
        const analysis::StringStatistics stats = analysis::stringStatistics(string.velocitiesFps());
        QCOMPARE(stats.n, shots);
        QCOMPARE(rounded(*stats.mean, 2), mean);
        if (sd >= 0.0)
            QCOMPARE(rounded(*stats.sd, 2), sd);
    }

    // What the devices say about their strings, in their own unit and SD.
    void readsStatedFigures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("metric");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("sd");
        QTest::addColumn<double>("es"); // -1: not stated
        QTest::addColumn<bool>("population");

        // Stated figures stay in the file's unit: the German ShotView mean 474.1 is m/s, matching
        // 1555.54 fps × 0.3048 ≈ 474.13. ShotView's stated SD 8.5 is a population SD: the sample
        // SD 8.70 over 19 shots × √(18/19) ≈ 8.47.
        QTest::newRow("ShotView iOS")
            << "Shotview_i.csv" << 0 << false << 2794.3 << 8.5 << 31.7 << true;
        QTest::newRow("ShotView German")
            << "Shotview_a.csv" << 0 << true << 474.1 << 17.1 << 62.8 << true;
        QTest::newRow("LabRadar") << "SR0087 Report.csv" << 0 << false << 2760.5 << 2.33 << 4.5
                                  << false;
        QTest::newRow("MagnetoSpeed")
            << "magnetospeed-20190624.CSV" << 1 << false << 2591.0 << 112.0 << 326.0 << false;
        // ShotMarker's SD is the population SD too: 9.1 fps for three shots
        // whose sample SD is 11.3.
        QTest::newRow("ShotMarker")
            << "SM_shotslog_Jan_26.csv" << 0 << false << 2330.4 << 11.0 << -1.0 << true;
        QTest::newRow("ShotMarker, 3 shots")
            << "SM_shotslog_Jan_26.csv" << 1 << false << 2312.2 << 9.1 << -1.0 << true;
    }
    void readsStatedFigures()
    {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(bool, metric);
        QFETCH(double, mean);
        QFETCH(double, sd);
        QFETCH(double, es);
        QFETCH(bool, population);

        const ShotFile read = importers::readShotFile(sample(file));
        QCOMPARE(read.error, QString());
        const ShotString &string = read.strings.at(index);
        QCOMPARE(string.unit, metric ? SpeedUnit::Mps : SpeedUnit::Fps);
        QVERIFY(string.stated);
        QCOMPARE(string.stated->mean, std::optional<double>(mean));
        QCOMPARE(string.stated->sd, std::optional<double>(sd));
        // An es of -1 in the data expects no stated extreme spread at all.
        QCOMPARE(string.stated->es, es < 0 ? std::nullopt : std::optional<double>(es));
        QCOMPARE(string.stated->sdIsPopulation, population);
    }

    void shotViewSummaryAndDate()
    {
        const ShotFile ios = importers::readShotFile(sample(QStringLiteral("Shotview_i.csv")));
        QCOMPARE(ios.strings[0].recorded, QDateTime(QDate(2024, 4, 6), QTime(13, 36)));
        const ShotFile android = importers::readShotFile(sample(QStringLiteral("Shotview_a.csv")));
        QCOMPARE(android.strings[0].recorded, QDateTime(QDate(2024, 7, 2), QTime(17, 8)));
        QCOMPARE(android.strings[0].projectileGrains, std::optional<double>(158.0));
        // Metric files keep their own numbers: no round trip through fps.
        QCOMPARE(velocitiesOf(android.strings[0]).first(), 488.3);
        QCOMPARE(android.strings[0].velocitiesFps().first(), 488.3 / 0.3048);
    }

    void shotMarkerSaysWhatItLeftOut()
    {
        const ShotFile read =
            importers::readShotFile(sample(QStringLiteral("SM_shotslog_Jan_26.csv")));
        // Both ShotMarker strings report their own two left-out sighters.
        QVERIFY(read.strings[0].remarks.contains(QStringLiteral("2 sighter(s) left out")));
        QVERIFY(read.strings[1].remarks.contains(QStringLiteral("2 sighter(s) left out")));
    }

    // Small files for what real files do: each read as given.
    void readsEdgeCases_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("label");
        // Most rows hold the two speeds 300 and 310.5 plus lines the reader must drop or count as
        // skipped.
        QTest::addColumn<QList<double>>("velocities"); // of the last string
        QTest::addColumn<int>("skipped");
        QTest::addColumn<bool>("metric");
        // An empty remark is not checked.
        QTest::addColumn<QString>("remark"); // found among the remarks

        const QList<double> two = {300.0, 310.5};
        // The "STRING 01" heading becomes the label.
        QTest::newRow("own CSV") << QByteArray(
                                        "STRING 01\r\nSHOT,VELOCITY\r\n1,300.0\r\n2,310.5\r\n")
                                 << "quorvel-csv"
                                 << "STRING 01" << two << 0 << false << "";
        QTest::newRow("own CSV saved again: BOM, CR only")
            << QByteArray("\xEF\xBB\xBFSTRING 01\rSHOT,VELOCITY\r1,300.0\r2,310.5\r")
            << "quorvel-csv"
            << "STRING 01" << two << 0 << false << "";
        // A quoted decimal comma "310,5" reads as 310.5; the trailing ";" line adds nothing.
        QTest::newRow("own CSV saved again: ';', quotes, decimal comma")
            << QByteArray("\xEF\xBB\xBF\"STRING 07\";\r\n\"SHOT\";\"VELOCITY\"\r\n1;300\r\n"
                          "2;\"310,5\"\r\n;\r\n")
            << "quorvel-csv"
            << "STRING 07" << two << 0 << false << "";
        // A 0 velocity is no shot: it counts as skipped, not as a shot.
        QTest::newRow("own CSV saved again: ';' only after the heading, a 0")
            << QByteArray("STRING 01\r\nSHOT;VELOCITY\r\n1;300\r\n2;0\r\n3;310,5\r\n")
            << "quorvel-csv"
            << "STRING 01" << two << 1 << false << "";
        QTest::newRow("own CSV saved again: padded cells")
            << QByteArray("STRING 02,,\nSHOT,VELOCITY,\n\"1\",\"300.0\",\n2,310.5,\n")
            << "quorvel-csv"
            << "STRING 02" << two << 0 << false << "";
        // An empty speed and a 0 make skipped 2; an impossible date leaves the recording time
        // unknown and says so in a remark.
        QTest::newRow("ShotView: empty and 0 speeds, bad date")
            << QByteArray("\"Test, 1\"\n#,SPEED (FPS),x\n1, 300.0,\n2, ,\n3, 0,\n4, 310.5,\n"
                          "-,,\nAVERAGE SPEED,305.25,\nDATE,\"FEBRUARY 30, 2024 at 1:00 PM\",\n")
            << "shotview-csv"
            << "Test, 1" << two << 2 << false
            << "DATE \"FEBRUARY 30, 2024 at 1:00 PM\" makes no sense; left unknown";
        // A byte-order mark on the second line is still tolerated; "TEMPO (MPS)" makes the string
        // metric.
        QTest::newRow("ShotView: BOM on the second line, German")
            << QByteArray("Titel\n\xEF\xBB\xBF#,TEMPO (MPS),x\n1,\"300,0\",\n2,\"310,5\",\n-,,\n"
                          "STANDARDABWEICHUNG,\"7,4\",\nDatum,\"MÄRZ 31, 2024 09:15\",\n")
            << "shotview-csv"
            << "Titel" << two << 0 << true << "";
        // Without a title line the label is empty, and the missing summary is said, not fatal.
        QTest::newRow("ShotView: no summary")
            << QByteArray("#,SPEED (FPS),x\n1, 300.0,\n2, 310.5,\n") << "shotview-csv"
            << "" << two << 0 << false << "The file ends without its summary.";
        // NULs around the series line do not hide "Series 0003"; V0 is read and V10 ignored;
        // "0002;0;0" counts as skipped; an unreadable stated average is said and left unknown.
        QTest::newRow("LabRadar in m/s, a lost shot")
            << bytesOf("sep=;\r\nDevice ID;LBR-1;;\r\n\0Series No;0003;;\0   \r\n"
                       "Units velocity;m/s;;\r\nStats - Average;abc;m/s;\r\n"
                       "Shot ID;V0;V10\r\n0001;300,0;290\r\n0002;0;0\r\n0003;310.5;300\r\n")
            << "labradar"
            << "Series 0003" << two << 1 << true
            << "Stats - Average \"abc\" makes no sense; left unknown";
        // The last string is the second block, although both blocks are numbered series 1.
        QTest::newRow("MagnetoSpeed: series numbers start again")
            << QByteArray("Series,1, Shots:,1\nSeries,Shot,Speed\n1, 1, 290, m/s\n----,----\n"
                          "Series,1, Shots:,2\nAvg,305 ,S-D,7.4\n\nSeries,Shot,Speed\n"
                          "1, 1, 300, m/s\n1, 2, 310.5, m/s\n1, 3, 0, m/s\n----,----,----,----\n")
            << "magnetospeed"
            << "Series 1" << two << 1 << true << "";
        // The sighter and the hidden 400 are left out, the hidden one with a remark; the shot
        // without a velocity counts as skipped.
        QTest::newRow("ShotMarker: hidden shot and no velocity")
            << QByteArray("ShotMarker Archived Data\n\nJan 1 2020,load A,rifle\n\n"
                          ",time,id,tags,score,v (fps)\n,1:00 pm,S1,sighter,9,299\n"
                          ",1:01 pm,1,,10,300\n,1:02 pm,2,hidden,10,400\n,1:03 pm,3,,9,\n"
                          ",1:04 pm,4,,9,310.5\n\n,,,,avg:,305.25\n")
            << "shotmarker"
            << "load A" << two << 1 << false << "1 hidden shot(s) left out";
        // A heading naming m/s makes the list metric; a blank line is ignored and a 0 is skipped.
        QTest::newRow("plain list with a heading, metric")
            << QByteArray("Velocity (m/s)\r\n300\r\n\r\n0\r\n310.5\r\n") << "plain-list"
            << "" << two << 1 << true << "";
        QTest::newRow("plain list without one") << QByteArray("300\n310.5") << "plain-list"
                                                << "" << two << 0 << false << "";
        // Saved as "Unicode text": the label is the title, not its bytes.
        QTest::newRow("ShotView in UTF-16LE")
            << utf16(QStringLiteral("\"Test, 1\"\r\n#,SPEED (FPS),x\r\n1, 300.0,\r\n"
                                    "2, 310.5,\r\n-,,\r\n"),
                     false)
            << "shotview-csv"
            << "Test, 1" << two << 0 << false << "";
        QTest::newRow("plain list in UTF-16BE")
            << utf16(QStringLiteral("Geschwindigkeit m/s\n300\n310.5\n"), true) << "plain-list"
            << "" << two << 0 << true << "";
        // The speeds the range holds at its ends, a 0 and an empty cell as
        // no shot, in every reader alike.
        QTest::newRow("plain list at the ends of the range")
            << QByteArray("0.1\n10000\n0\n") << "plain-list"
            << "" << QList<double>{0.1, 10000.0} << 1 << false << "";
        QTest::newRow("LabRadar: an empty V0")
            << QByteArray("sep=;\nDevice ID;LBR-1;;\nUnits velocity;fps\nShot ID;V0\n0001;300\n"
                          "0002;\n0003;310.5\n")
            << "labradar"
            << "" << two << 1 << false << "";
        // A figure the device states that cannot be one is left unknown and
        // said; the shots still read.
        QTest::newRow("LabRadar: a stated mean beyond the range")
            << QByteArray("sep=;\nDevice ID;LBR-1;;\nUnits velocity;m/s\n"
                          "Stats - Average;5000;m/s;\nShot ID;V0\n0001;300\n0002;310.5\n")
            << "labradar"
            << "" << two << 0 << true
            << "The stated mean makes no sense: 5000 m/s is not a velocity (0.03048 to 3048 m/s); "
               "left unknown";
        QTest::newRow("ShotView: a projectile of 100 kg")
            << QByteArray("#,SPEED (FPS),x\n1, 300.0,\n2, 310.5,\n-,,\n"
                          "PROJECTILE WEIGHT (G),100000,\n")
            << "shotview-csv"
            << "" << two << 0 << false
            << "PROJECTILE WEIGHT (G) \"100000\" makes no sense: 100000 g is not a weight";
    }
    void readsEdgeCases()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, format);
        QFETCH(QString, label);
        QFETCH(QList<double>, velocities);
        QFETCH(int, skipped);
        QFETCH(bool, metric);
        QFETCH(QString, remark);

        const ShotFile read = importText(bytes);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.format, format);
        QVERIFY(!read.strings.isEmpty());
        // Only the last string is checked, which for the MagnetoSpeed row is the second series 1.
        const ShotString &string = read.strings.last();
        QCOMPARE(string.label, label);
        QCOMPARE(velocitiesOf(string), velocities);
        QCOMPARE(string.skipped, skipped);
        QCOMPARE(string.unit, metric ? SpeedUnit::Mps : SpeedUnit::Fps);
        if (!remark.isEmpty())
            QVERIFY2(remarksOf(read).contains(remark), qPrintable(remarksOf(read)));
    }

    void ownBowForceFileSavedAgain()
    {
        // The heading row is not a data row; the quoted decimal comma "5,25" becomes 5.25.
        const ShotFile read = importText("Distance;Weight;Notes\r\n10;0,00;Baseline\r\n"
                                         "11;\"5,25\";Pull Weight\r\n");
        QCOMPARE(read.error, QString());
        QVERIFY(read.curve);
        QCOMPARE(read.curve->rows.size(), 2);
        QCOMPARE(read.curve->rows[1].weight, 5.25);
    }

    // None of the formats: the message names the file and every format tried.
    // A file that starts as one and breaks: the line where it broke.
    void refuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");

        QFile powder(sample(QStringLiteral("powder_weights.csv")));
        QVERIFY(powder.open(QIODevice::ReadOnly));
        // The prefix ends at "(", where the list of every format tried begins.
        const QString none = QStringLiteral("fixture.csv is none of the formats Quorvel reads (");
        QTest::newRow("powder weights") << powder.readAll() << none;
        // An empty file and one of only blanks and NULs get different reasons.
        QTest::newRow("empty") << QByteArray()
                               << "fixture.csv is none of the formats Quorvel reads: the file is "
                                  "empty";
        QTest::newRow("only blanks and NULs")
            << bytesOf("\0 \r\n\0")
            << "fixture.csv is none of the formats Quorvel reads: the "
               "file holds nothing but blanks";
        QTest::newRow("weather log")
            << QByteArray("time,temperature,humidity\n10:00,21.5,40\n11:00,22.0,38\n") << none;
        // One heading and one number column is still not taken as a list of velocities.
        QTest::newRow("a number column of a table")
            << QByteArray("Weight (g)\n20.000\n20.007\n") << none;
        QTest::newRow("numbers beside each other") << QByteArray("2639;2644\n2650;2651\n") << none;
        QTest::newRow("list broken")
            << QByteArray("2639\n2644\n26x7\n") << "line 3: \"26x7\" is not a velocity";
        // "2639,5" may be 2639.5 or two numbers: refused with the reason,
        // never guessed.
        QTest::newRow("list with decimal commas")
            << QByteArray("2639,5\n2644,1\n") << "line 1: decimal commas are not read";
        QTest::newRow("list with a decimal comma later")
            << QByteArray("2639.5\n2644,1\n") << "line 2: decimal commas are not read";
        QTest::newRow("negative in a list") << QByteArray("2639\n-2644\n") << "line 2:";
        QTest::newRow("own CSV broken")
            << QByteArray("STRING 01\nSHOT,VELOCITY\n1,300\nfoo\n") << "line 4:";
        QTest::newRow("own CSV with a negative velocity")
            << QByteArray("STRING 02\nSHOT,VELOCITY\n1,-300\n")
            << "line 3: -300 fps is not a velocity (0.1 to 10000 fps)";
        QTest::newRow("ShotView broken") << QByteArray("T\n#,SPEED (FPS)\n1,300\n2,abc\n")
                                         << "line 4: \"abc\" is not a velocity";
        QTest::newRow("LabRadar without units")
            << QByteArray("sep=;\nDevice ID;LBR-1;;\nShot ID;V0\n0001;300\n")
            << "line 3: the report does not say its velocity unit";
        QTest::newRow("LabRadar broken row")
            << QByteArray("sep=;\nDevice ID;LBR-1;;\nUnits velocity;fps\nShot ID;V0\n0001;300\n"
                          "oops\n")
            << "line 6: not a shot line";
        // A shot numbered for series 2 inside series 1's block breaks the file.
        QTest::newRow("MagnetoSpeed shot of another series")
            << QByteArray("Series,1, Shots:,2\n1, 1, 300, ft/s\n2, 2, 310, ft/s\n")
            << "line 3: not a shot of series 1";
        QTest::newRow("ShotMarker shot before columns")
            << QByteArray("ShotMarker Archived Data\nday,name\n,1:00,1,,9,300\n")
            << "line 3: a shot before the column line";
    }
    void refuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const ShotFile read = importText(bytes);
        QVERIFY(!read.isValid());
        QVERIFY2(read.error.contains(message), qPrintable(read.error));
        // Every refusal starts with the file's name and a space.
        QVERIFY2(read.error.startsWith(QLatin1String("fixture.csv ")), qPrintable(read.error));
        // For files that are none of the formats, the list must name the LabRadar reader among
        // those tried.
        if (message.endsWith(QLatin1String("reads (")))
            QVERIFY(read.error.contains(QLatin1String("LabRadar series report")));
    }

    // One range per kind of number, the same in every reader: a velocity
    // outside 0.1 to 10,000 fps (m/s files checked in fps, said in m/s), a
    // bow force row's distance or weight beyond theirs, is refused where it
    // stands; so is a number with a NUL byte inside.
    void refusesImplausibleNumbers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");

        // Numbers are printed as "1e+308" with six significant digits.
        const QString huge = QStringLiteral("1e+308 fps is not a velocity (0.1 to 10000 fps)");
        QTest::newRow("list: 1e308") << QByteArray("2639\n1e308\n") << "line 2: " + huge;
        // 1e-320 lies below the normal double range and is held only approximately, so it prints
        // as 9.99989e-321.
        QTest::newRow("list: 1e-320")
            << QByteArray("2639\n1e-320\n")
            << "line 2: 9.99989e-321 fps is not a velocity (0.1 to 10000 fps)";
        QTest::newRow("list: 0.0000001")
            << QByteArray("0.0000001\n") << "line 1: 1e-07 fps is not a velocity";
        // The literal is split because "\000" would form one octal escape and swallow the two
        // zeros; the NUL shows as a space in the message.
        QTest::newRow("list: NUL inside a number") << bytesOf("2800\n28\0"
                                                              "00\n")
                                                   << "line 2: \"28 00\" is not a velocity";
        QTest::newRow("list in m/s: 4000 m/s")
            << QByteArray("Speed (m/s)\n900\n4000\n")
            << "line 3: 4000 m/s is not a velocity (0.03048 to 3048 m/s)";
        QTest::newRow("own CSV: 1e308")
            << QByteArray("STRING 01\nSHOT,VELOCITY\n1,300\n2,1e308\n") << "line 4: " + huge;
        QTest::newRow("own CSV saved again: 1e308")
            << QByteArray("STRING 01;\nSHOT;VELOCITY\n1;\"1e308\"\n") << "line 3: " + huge;
        QTest::newRow("own bow force: distance")
            << QByteArray("Distance, Weight, Notes\n28.0, 0.00, Baseline\n"
                          "250.0, 12.30, Pull Weight\n")
            << "line 3: 250 in is not a distance (0 to 100 in)";
        QTest::newRow("own bow force: weight")
            << QByteArray("Distance, Weight, Notes\n28.0, 0.00, Baseline\n"
                          "28.1, -5000, Pull Weight\n")
            << "line 3: -5000 lb is not a force (0 to 1000 lb)";
        // LabRadar messages also name the column, "V0: ".
        QTest::newRow("LabRadar in m/s")
            << QByteArray("sep=;\nDevice ID;LBR-1;;\nUnits velocity;m/s\nShot ID;V0\n0001;300\n"
                          "0002;4000\n")
            << "line 6: V0: 4000 m/s is not a velocity (0.03048 to 3048 m/s)";
        QTest::newRow("MagnetoSpeed")
            << QByteArray("Series,1, Shots:,2\nSeries,Shot,Speed\n1, 1, 2721, ft/s\n"
                          "1, 2, 99999, ft/s\n")
            << "line 4: 99999 fps is not a velocity";
        QTest::newRow("ShotMarker")
            << QByteArray("ShotMarker Archived Data\nJan 1 2020,load A,rifle\n"
                          ",time,id,tags,score,v (fps)\n,1:01 pm,1,,10,300\n"
                          ",1:02 pm,2,,10,1e308\n")
            << "line 5: " + huge;
        QTest::newRow("ShotView") << QByteArray("T\n#,SPEED (FPS)\n1,300\n2,\"1e308\"\n")
                                  << "line 4: " + huge;
        QTest::newRow("ShotView in m/s: 0,0001")
            << QByteArray("T\n#,TEMPO (MPS)\n1,\"0,0001\"\n")
            << "line 3: 0.0001 m/s is not a velocity (0.03048 to 3048 m/s)";
    }
    void refusesImplausibleNumbers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const ShotFile read = importText(bytes);
        // One implausible number refuses the whole file: no string is kept.
        QVERIFY(read.strings.isEmpty());
        QVERIFY2(read.error.contains(message), qPrintable(read.error));
    }

    // A line of a text file is held to 16,384 characters and 1,024 cells, a
    // file read by lines to a million of them: a file of 64 MiB never turns
    // into gigabytes of cells.
    void refusesLinesBeyondTheCaps_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");

        // 8 << 20 is 8,388,608 commas, that is 8,388,609 cells; the expected reason is the cell
        // cap, although the line is also far over 16,384 characters.
        QTest::newRow("ShotMarker: a line of empty cells")
            << "ShotMarker Archived Data\n" + QByteArray(8 << 20, ',')
            << "line 2: the line has more than 1024 cells";
        // 2000 semicolons make 2001 cells on a 2000-character line, so only the cell cap is
        // passed.
        QTest::newRow("own CSV: a line of empty cells")
            << "STRING 01\nSHOT,VELOCITY\n" + QByteArray(2000, ';')
            << "line 3: the line has more than 1024 cells";
        // One quoted cell of 20000 characters passes the cell cap but not the length cap.
        QTest::newRow("ShotView: a long shot line")
            << "T\n#,SPEED (FPS)\n1,300,\"" + QByteArray(20000, 'x') + "\"\n"
            << "line 3: the line is longer than 16384 characters";
        QTest::newRow("LabRadar: a million and one lines")
            << "sep=;\nDevice ID;LBR-1;;\n" + QByteArray(1000000, '\n')
            << "line 1000001: the file has more than 1000000 lines";
    }
    void refusesLinesBeyondTheCaps()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const ShotFile read = importText(bytes);
        QVERIFY(read.strings.isEmpty());
        // Only the first 300 characters of the error are printed on failure.
        QVERIFY2(read.error.contains(message), qPrintable(read.error.left(300)));
    }

    // Formats without string numbers are numbered by place, as the tables,
    // the charts and "string" in the JSON show them.
    void stringsWithoutNumbersAreNumberedByPlace()
    {
        // A workbook sample and a FIT sample, read by readShotFile like the text files.
        const ShotFile workbook = importers::readShotFile(sample(QStringLiteral("Shotview_a.xls")));
        QVERIFY2(workbook.isValid(), qPrintable(workbook.error));
        for (qsizetype i = 0; i < workbook.strings.size(); ++i)
            QCOMPARE(workbook.strings[i].number, int(i) + 1);
        const ShotFile fit =
            importers::readShotFile(sample(QStringLiteral("06-18-2024_15-47-11.fit")));
        QVERIFY2(fit.isValid(), qPrintable(fit.error));
        QCOMPARE(fit.strings.value(0).number, 1);
    }

    // The file's key in the user's notebook is the SHA-256 of its bytes,
    // whether they come from a file or from elsewhere, read or refused; a
    // file on disk keeps its path.
    void keysFilesByTheirContent()
    {
        const auto sha256 = [](const QByteArray &bytes) {
            // toHex gives lowercase hex, the form contentKey must match.
            return QString::fromLatin1(
                QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        };
        const QByteArray list = "300\n310.5\n";
        const QByteArray noFormat = "\x01\x02 nothing";
        QCOMPARE(importers::readShotBytes(list, QStringLiteral("l")).contentKey, sha256(list));
        const ShotFile refused = importers::readShotBytes(noFormat, QStringLiteral("n"));
        QVERIFY(!refused.isValid());
        // Refused bytes still get their content key.
        QCOMPARE(refused.contentKey, sha256(noFormat));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        QFile out(path);
        // The write must put down every byte so that the hash matches the bytes in memory.
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(list) == list.size());
        out.close();
        const ShotFile read = importers::readShotFile(path);
        QCOMPARE(read.error, QString());
        // A file read from disk keeps its path beside its content key.
        QCOMPARE(read.path, path);
        QCOMPARE(read.contentKey, sha256(list));
        QCOMPARE(read.strings.value(0).shots.size(), 2);
    }

    void refusesWhatIsNoFile()
    {
        // The test data folder itself is passed where a file is expected.
        const ShotFile read = importers::readShotFile(QStringLiteral(QUORVEL_TEST_DATA_DIR));
        QVERIFY(!read.isValid());
        QVERIFY2(read.error.contains(QLatin1String("it is a folder, not a file")),
                 qPrintable(read.error));
    }
};

QTEST_GUILESS_MAIN(TestImporters)
#include "tst_importers.moc"
