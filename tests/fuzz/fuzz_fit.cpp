// Fuzz target: the reader of the Xero's FIT session files.
//
// Input: the whole file. What must hold: see ImportCheck.h; and a single FIT
// file that reads is refused once its last byte is cut off, as the CRC or
// the length in its header no longer fits.

#include "ImportCheck.h"

#include <QtEndian>

namespace importers
{
extern const Reader kXeroFitReader;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const shots::ShotFile file = fuzzcheck::checkReader(importers::kXeroFitReader, data, size);
    if (!file.isValid() || size < 12)
        return 0;
    const size_t length = size_t(data[0]) + qFromLittleEndian<quint32>(data + 4) + 2;
    if (length == size) {
        const shots::ShotFile cut = importers::kXeroFitReader.read(
            QByteArray(reinterpret_cast<const char *>(data), qsizetype(size - 1)));
        FUZZ_CHECK(!cut.isValid(), "a FIT file read with its last byte cut off");
    }
    return 0;
}
