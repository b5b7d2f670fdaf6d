// Fuzz target: the reader of the downloads' CSV files, which the analysis
// window and "Quorvel analyze" use on whatever file the user names. The
// input is the whole file.
//
// What must hold for any file: the parse ends with a kind and no error or
// with no kind and the reason; every number it gives is within the range of
// its kind (a velocity, or 0; a distance; a weight of a force's size); a file it
// reads, written again as a download writes it, reads as the same figures;
// CR LF line ends read as LF ones; and a parse asked to stop gives the whole
// result or none, never a part.

#include "FuzzCheck.h"

#include "analysis/DownloadCsv.h"
#include "analysis/ValueRanges.h"

#include <QByteArray>
#include <QLocale>
#include <cmath>

using analysis::CsvKind;
using analysis::DownloadCsv;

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

// The file as a download would write these figures.
QByteArray written(const DownloadCsv &file)
{
    QByteArray text;
    if (file.kind == CsvKind::Shots) {
        for (const analysis::ShotString &string : file.strings) {
            text += "STRING " + QByteArray::number(string.number).rightJustified(2, '0') +
                    "\r\nSHOT,VELOCITY\r\n";
            for (qsizetype i = 0; i < string.velocities.size(); ++i)
                text += QByteArray::number(i + 1) + ',' + number(string.velocities[i]) + "\r\n";
            text += "\r\n";
        }
    } else {
        text = "Distance, Weight, Notes\r\n";
        for (qsizetype i = 0; i < file.curve.rows.size(); ++i)
            text += number(file.curve.rows[i].distance) + ", " + number(file.curve.rows[i].weight) +
                    (i == 0 ? ", Baseline\r\n" : ", Pull Weight\r\n");
    }
    return text;
}

bool sameFigures(const DownloadCsv &a, const DownloadCsv &b)
{
    if (a.kind != b.kind || a.strings.size() != b.strings.size() ||
        a.curve.rows.size() != b.curve.rows.size())
        return false;
    for (qsizetype i = 0; i < a.strings.size(); ++i) {
        if (a.strings[i].number != b.strings[i].number ||
            a.strings[i].velocities != b.strings[i].velocities)
            return false;
    }
    for (qsizetype i = 0; i < a.curve.rows.size(); ++i) {
        if (a.curve.rows[i].distance != b.curve.rows[i].distance ||
            a.curve.rows[i].weight != b.curve.rows[i].weight)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::string_view bytes(content.constData(), size_t(content.size()));
    const DownloadCsv file = analysis::parseDownloadCsv(content);
    FUZZ_CHECK(file.isValid() == file.error.isEmpty(), bytes);
    FUZZ_CHECK(!file.interrupted, bytes);
    for (const analysis::ShotString &string : file.strings) {
        FUZZ_CHECK(string.number >= 0 && string.number <= 999, bytes);
        for (const double v : string.velocities)
            FUZZ_CHECK(v == 0.0 || inRange(analysis::Quantity::Velocity, v), bytes);
    }
    for (const analysis::BfmSample &row : file.curve.rows)
        FUZZ_CHECK(inRange(analysis::Quantity::Length, row.distance) &&
                       inRange(analysis::Quantity::Force, std::fabs(row.weight)),
                   bytes);

    if (file.isValid()) {
        const DownloadCsv again = analysis::parseDownloadCsv(written(file));
        FUZZ_CHECK(sameFigures(file, again), bytes);
        QByteArray crlf = content;
        crlf.replace("\r\n", "\n").replace('\n', "\r\n");
        FUZZ_CHECK(sameFigures(file, analysis::parseDownloadCsv(crlf)), bytes);
    }

    const DownloadCsv stopped = analysis::parseDownloadCsv(content, [] { return true; });
    FUZZ_CHECK(stopped.interrupted
                   ? !stopped.isValid() && stopped.strings.isEmpty() && stopped.curve.rows.isEmpty()
                   : sameFigures(file, stopped) && stopped.error == file.error,
               bytes);
    return 0;
}
