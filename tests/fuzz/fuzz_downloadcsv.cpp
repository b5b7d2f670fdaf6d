// Fuzz target: the reader of the downloads' CSV files, which the analysis
// window and "Quorvel analyze" use on whatever file the user names. The
// input is the whole file.
//
// What must hold for any file: the parse ends with strings or a curve and no
// error, or with neither and the reason; every number it gives is within the
// range of its kind (a velocity; a distance; a weight of a force's size); a file it
// reads, written again as a download writes it, reads as the same figures;
// CR LF line ends read as LF ones; and a parse asked to stop gives the whole
// result or none, never a part.

#include "FuzzCheck.h"

#include "analysis/ValueRanges.h"
#include "importers/QuorvelCsv.h"

#include <QByteArray>
#include <QLocale>
#include <cmath>

namespace
{

bool inRange(analysis::Quantity quantity, double value)
{
    return analysis::outOfRangeReason(quantity, value).isEmpty();
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QList<analysis::BfmSample> rowsOf(const shots::ShotFile &file)
{
    return file.curve ? file.curve->rows : QList<analysis::BfmSample>();
}

// The file as a download would write these figures (its shots; a 0, which
// no download writes, is no shot and not written again).
QByteArray written(const shots::ShotFile &file)
{
    QByteArray text;
    if (!file.isBowForce()) {
        for (const shots::ShotString &string : file.strings) {
            text += "STRING " + QByteArray::number(string.number).rightJustified(2, '0') +
                    "\r\nSHOT,VELOCITY\r\n";
            for (qsizetype i = 0; i < string.shots.size(); ++i)
                text += QByteArray::number(i + 1) + ',' + number(string.shots[i].velocity) + "\r\n";
            text += "\r\n";
        }
    } else {
        const QList<analysis::BfmSample> rows = rowsOf(file);
        text = "Distance, Weight, Notes\r\n";
        for (qsizetype i = 0; i < rows.size(); ++i)
            text += number(rows[i].distance) + ", " + number(rows[i].weight) +
                    (i == 0 ? ", Baseline\r\n" : ", Pull Weight\r\n");
    }
    return text;
}

bool sameFigures(const shots::ShotFile &a, const shots::ShotFile &b)
{
    const QList<analysis::BfmSample> aRows = rowsOf(a);
    const QList<analysis::BfmSample> bRows = rowsOf(b);
    if (a.isValid() != b.isValid() || a.isBowForce() != b.isBowForce() ||
        a.strings.size() != b.strings.size() || aRows.size() != bRows.size())
        return false;
    for (qsizetype i = 0; i < a.strings.size(); ++i) {
        if (a.strings[i].number != b.strings[i].number ||
            a.strings[i].velocitiesFps() != b.strings[i].velocitiesFps())
            return false;
    }
    for (qsizetype i = 0; i < aRows.size(); ++i) {
        if (aRows[i].distance != bRows[i].distance || aRows[i].weight != bRows[i].weight)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::string_view bytes(content.constData(), size_t(content.size()));
    const shots::ShotFile file = importers::parseQuorvelCsv(content);
    FUZZ_CHECK(file.isValid() || (file.strings.isEmpty() && !file.curve), bytes);
    FUZZ_CHECK(!file.interrupted, bytes);
    for (const shots::ShotString &string : file.strings) {
        FUZZ_CHECK(string.number >= 0 && string.number <= 999 && string.skipped >= 0, bytes);
        for (const shots::Shot &shot : string.shots)
            FUZZ_CHECK(inRange(analysis::Quantity::Velocity, shot.velocity), bytes);
    }
    for (const analysis::BfmSample &row : rowsOf(file))
        FUZZ_CHECK(inRange(analysis::Quantity::Length, row.distance) &&
                       inRange(analysis::Quantity::Force, std::fabs(row.weight)),
                   bytes);

    if (file.isValid()) {
        const shots::ShotFile again = importers::parseQuorvelCsv(written(file));
        FUZZ_CHECK(sameFigures(file, again), bytes);
        QByteArray crlf = content;
        crlf.replace("\r\n", "\n").replace('\n', "\r\n");
        FUZZ_CHECK(sameFigures(file, importers::parseQuorvelCsv(crlf)), bytes);
    }

    const shots::ShotFile stopped = importers::parseQuorvelCsv(content, [] { return true; });
    FUZZ_CHECK(stopped.interrupted
                   ? !stopped.isValid() && stopped.strings.isEmpty() && !stopped.curve
                   : sameFigures(file, stopped) && stopped.error == file.error,
               bytes);
    return 0;
}
