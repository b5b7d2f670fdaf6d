// Fuzz target: the reader of ShotView's .xlsx workbooks (minizip from memory, bounded inflating,
// the XML read with QXmlStreamReader).
//
// Input: the whole file. What must hold: see ImportCheck.h.

#include "ImportCheck.h"

namespace importers
{
extern const Reader kShotViewXlsxReader;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzcheck::checkReader(importers::kShotViewXlsxReader, data, size);
    return 0;
}
