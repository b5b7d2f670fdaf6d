/*
 * Checks that cformat and cstrftime give C-locale text (a decimal point, English day and month
 * names, 12-hour clock) under German and French process locales, and that they leave the process
 * locale as it was. reportHeaderLines and logAttemptText build their dated lines on these helpers.
 * fromCp1252 and toCp1252 are checked to map each byte to one character and back, and to write '?'
 * for each character the code page cannot hold. withCrLf ends every line with CR LF.
 */
#include "download/ReportFormat.h"
#include "download/TextFormat.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <cstdio>
#include <string>

using testsupport::ScopedProcessLocale;

namespace
{

// What plain snprintf makes of 301.2 in the process locale.
QByteArray processLocaleDecimal()
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 301.2);
    return text;
}

// tm_year counts from 1900 and tm_mon from 0, so 2005 and 3 are stored as 105 and 2. The weekday
// is passed in rather than worked out from the date, so callers must pick one that fits: 1 March
// 2005 was a Tuesday, which is 2.
std::tm makeTime(int year, int month, int day, int hour, int minute, int second, int weekday)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    time.tm_wday = weekday;
    return time;
}

// The explicit length keeps embedded NUL bytes, which a plain const char* conversion would cut
// off.
QByteArray bytes(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

class TestTextFormat : public QObject
{
    Q_OBJECT

private slots:
    void formatsInCLocaleWhateverTheProcessLocale_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QByteArray>("localDecimal"); // proves the locale is really in force
        QTest::newRow("C") << QByteArray("C") << QByteArray("301.2");
        QTest::newRow("German desktop") << QByteArray("de_DE.UTF-8") << QByteArray("301,2");
        QTest::newRow("French desktop") << QByteArray("fr_FR.UTF-8") << QByteArray("301,2");
    }
    void formatsInCLocaleWhateverTheProcessLocale()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QByteArray, localDecimal);
        // The row's locale stays in force for the rest of the test. ok() is false when the system
        // lacks that locale, and the test then fails instead of quietly running in C.
        ScopedProcessLocale scope(locale.constData());
        QVERIFY2(scope.ok(), "locale not installed (Debian: locales-all)");
        QCOMPARE(processLocaleDecimal(), localDecimal);

        // %03u turns 1 into 001, and %6.1f pads 301.2 to " 301.2", hence the two spaces after the
        // dash.
        QCOMPARE(bytes(cformat("Shot #%03u - %6.1f FPS", 1u, 301.2)), "Shot #001 -  301.2 FPS");
        // The comma here is the format's own field separator, so a locale decimal comma would make
        // "12,1234,5" ambiguous.
        QCOMPARE(bytes(cformat("%u,%.1f", 12u, 1234.5)), "12,1234.5");
        QCOMPARE(bytes(cformat("%5.1f, %5.2f, Pull Weight", 28.1, -12.3)),
                 " 28.1, -12.30, Pull Weight");
        QCOMPARE(bytes(cformat("%d", 1234567)), "1234567");

        const std::tm tuesday = makeTime(2005, 3, 1, 14, 5, 9, 2);
        QCOMPARE(bytes(cstrftime("%A, %B %d, %Y at %I:%M:%S %p", tuesday)),
                 "Tuesday, March 01, 2005 at 02:05:09 PM");

        // The process locale is left as it was for everything else.
        QCOMPARE(processLocaleDecimal(), localDecimal);
    }

    void headerAndLogTexts_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QByteArray>("generated");
        QTest::addColumn<QByteArray>("attempt");
        const QByteArray attempt = "Shot download attempt on Tuesday, March 01, 2005\n\n";
        for (const char *locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
            const QByteArray name(locale);
            QTest::addRow("%s afternoon", locale)
                << name << 14 << QByteArray("Generated on Tuesday, March 01, 2005 at 02:05:09 PM")
                << attempt;
            // Hour 0 and hour 12 are where the 12-hour clock wraps: 0 must read 12 AM and 12 must
            // read 12 PM, never 00.
            QTest::addRow("%s midnight", locale)
                << name << 0 << QByteArray("Generated on Tuesday, March 01, 2005 at 12:05:09 AM")
                << attempt;
            QTest::addRow("%s noon", locale)
                << name << 12 << QByteArray("Generated on Tuesday, March 01, 2005 at 12:05:09 PM")
                << attempt;
        }
    }
    void headerAndLogTexts()
    {
        QFETCH(QByteArray, locale);
        QFETCH(int, hour);
        QFETCH(QByteArray, generated);
        QFETCH(QByteArray, attempt);
        ScopedProcessLocale scope(locale.constData());
        QVERIFY2(scope.ok(), "locale not installed (Debian: locales-all)");
        const std::tm time = makeTime(2005, 3, 1, hour, 5, 9, 2);

        const std::vector<std::string> header = reportHeaderLines(time);
        // The header is exactly the title, the generated line and an empty line.
        QCOMPARE(header.size(), size_t(3));
        QCOMPARE(bytes(header[0]), QByteArray(kReportTitle));
        QCOMPARE(bytes(header[1]), generated);
        QCOMPARE(bytes(header[2]), QByteArray());
        QCOMPARE(bytes(logAttemptText(time)), attempt);
    }

    void titleIsOneLineWithTheCopyrightByte()
    {
        const QByteArray title(kReportTitle);
        QVERIFY(title.contains('\xA9'));
        QVERIFY(!title.contains('\r') && !title.contains('\n'));
        QVERIFY(fromCp1252(kReportTitle).contains(QChar(0x00A9)));
        QCOMPARE(bytes(toCp1252(fromCp1252(kReportTitle))), title);
    }

    void longOutputIsComplete()
    {
        // The 1000-character argument, the 300-wide field and the 600-character date format are
        // longer than a small fixed buffer. The results must still come back whole, and empty
        // output must give an empty string.
        const std::string wide(1000, 'x');
        QCOMPARE(cformat("[%s]", wide.c_str()), "[" + wide + "]");
        QCOMPARE(cformat("%300.1f", 1.5).size(), size_t(300));
        QCOMPARE(cformat("%s", ""), std::string());
        const std::string longDate = cstrftime(std::string(600, 'y').append("%Y").c_str(),
                                               makeTime(2005, 3, 1, 14, 5, 9, 2));
        QCOMPARE(longDate, std::string(600, 'y') + "2005");
    }

    void decodesCp1252_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("ASCII") << QByteArray("Shot #001") << QStringLiteral("Shot #001");
        QTest::newRow("copyright sign") << QByteArray("\xA9") << QString(QChar(0x00A9));
        // In 0x80 to 0x9F CP1252 differs from Latin-1, so 0x80 is the euro sign, not a control.
        QTest::newRow("euro sign") << QByteArray("\x80") << QString(QChar(0x20AC));
        QTest::newRow("quotes and dashes")
            << QByteArray("\x93\x94\x96\x97") << QString::fromUtf16(u"\u201C\u201D\u2013\u2014");
        QTest::newRow("Y diaeresis") << QByteArray("\x9F") << QString(QChar(0x0178));
        // Bytes the code page leaves unassigned decode to the C1 control with the same number, so
        // no byte is lost.
        QTest::newRow("unassigned bytes keep their value")
            << QByteArray("\x81\x8D\x8F\x90\x9D")
            << QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D");
        QTest::newRow("Latin-1 range")
            << QByteArray("Gr\xFC\xDF\x65 \xFF") << QString::fromUtf16(u"Gr\u00FC\u00DFe \u00FF");
        QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\u0000b", 3);
    }
    void decodesCp1252()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(QString, decoded);
        QCOMPARE(fromCp1252(std::string_view(encoded.constData(), size_t(encoded.size()))),
                 decoded);
        QCOMPARE(bytes(toCp1252(decoded)), encoded);
    }

    void everyByteSurvivesTheRoundTrip()
    {
        std::string all;
        for (int byte = 0; byte < 256; ++byte)
            all.push_back(char(byte));
        const QString text = fromCp1252(all);
        // 256 bytes give 256 distinct characters, so encoding them must restore every byte.
        QCOMPARE(text.size(), qsizetype(256));
        QCOMPARE(toCp1252(text), all);
    }

    void encodesWhatItCannotHoldAsQuestionMark_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        // The en dash maps to 0x96 and ä to 0xE4, so German system error text keeps its
        // characters.
        QTest::newRow("system error text")
            << QString::fromUtf8("Zugriff verweigert \xE2\x80\x93 Ger\xC3\xA4t belegt")
            << QByteArray("Zugriff verweigert \x96 Ger\xE4t belegt");
        QTest::newRow("arrow") << QString::fromUtf8("a \xE2\x86\x92 b") << QByteArray("a ? b");
        QTest::newRow("Cyrillic") << QString::fromUtf8("\xD0\x9F\xD0\xBE\xD1\x80\xD1\x82")
                                  << QByteArray("????");
        // The emoji is a surrogate pair of two QChars, yet it must become a single '?'.
        QTest::newRow("outside the BMP is one character")
            << QString::fromUtf8("x\xF0\x9F\x98\x80y") << QByteArray("x?y");
        QTest::newRow("lone surrogate")
            << QString(QChar(0xD800)) + QLatin1Char('z') << QByteArray("?z");
        // U+0080 becomes '?' because byte 0x80 stands for the euro. Only the unassigned C1
        // controls of the earlier row encode to themselves.
        QTest::newRow("C1 control the code page uses for the euro")
            << QString(QChar(0x0080)) << QByteArray("?");
        QTest::newRow("A macron") << QString(QChar(0x0100)) << QByteArray("?");
    }
    void encodesWhatItCannotHoldAsQuestionMark()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(bytes(toCp1252(text)), encoded);
    }

    void joinsLinesWithCrLf()
    {
        // The last line also gets CR LF, and an empty line becomes a bare CR LF.
        QCOMPARE(withCrLf({"STRING 01", "", "1,301.2"}),
                 std::string("STRING 01\r\n\r\n1,301.2\r\n"));
        QCOMPARE(withCrLf({}), std::string());
    }
};

QTEST_MAIN(TestTextFormat)
#include "tst_textformat.moc"
