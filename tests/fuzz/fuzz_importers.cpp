// Fuzz target: the readers of other chronographs' files.
//
// Input: byte 0 chooses the reader. 0: the file goes through readShotBytes, as
// the window and the command line read it (every reader's match, then the
// best one's read); n: straight to the read of reader n - 1 (modulo their
// count), so that each reader sees every kind of bytes, not only what its
// match lets through. The rest is the file.
//
// What must hold for any file: every match score is 0 to 100; a file is read
// or refused with a reason, never both; what is read holds only velocities
// within their range, counts that are not negative and stated figures within
// theirs (ImportCheck.h), a bow force curve's rows within the ranges of
// distance and force; a refusal by readShotBytes names the file.

#include "FuzzCheck.h"
#include "ImportCheck.h"

#include "importers/Reader.h"

#include <QByteArray>
#include <cmath>
#include <string>

using fuzzcheck::InputReader;

namespace
{

void checkRead(const shots::ShotFile &file)
{
    if (!file.isValid()) {
        FUZZ_CHECK(file.strings.isEmpty() && !file.curve,
                   "refused, yet read: " + file.error.toStdString());
        return;
    }
    FUZZ_CHECK(!file.strings.isEmpty() || file.curve, "read, yet holds nothing");
    for (const shots::ShotString &string : file.strings) {
        FUZZ_CHECK(string.number >= 0, "string number " + std::to_string(string.number));
        fuzzcheck::checkString(string);
    }
    if (file.curve) {
        for (const analysis::BfmSample &row : file.curve->rows) {
            FUZZ_CHECK(
                analysis::outOfRangeReason(analysis::Quantity::Length, row.distance).isEmpty(),
                "distance " + std::to_string(row.distance));
            FUZZ_CHECK(analysis::outOfRangeReason(analysis::Quantity::Force, std::fabs(row.weight))
                           .isEmpty(),
                       "weight " + std::to_string(row.weight));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InputReader input(data, size);
    const uint8_t mode = input.byte();
    const std::string_view rest = input.rest();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));
    const auto &readers = importers::readers();
    if (mode == 0) {
        for (const importers::Reader *reader : readers) {
            const int score = reader->match(bytes);
            FUZZ_CHECK(score >= 0 && score <= 100, reader->name + (" " + std::to_string(score)));
        }
        const shots::ShotFile file = importers::readShotBytes(bytes, QStringLiteral("f.csv"));
        checkRead(file);
        if (!file.isValid())
            FUZZ_CHECK(file.error.startsWith(QLatin1String("f.csv ")), file.error.toStdString());
        else
            FUZZ_CHECK(!file.format.isEmpty(), "read without a format");
        return 0;
    }
    checkRead(readers.at((mode - 1) % readers.size())->read(bytes));
    return 0;
}
