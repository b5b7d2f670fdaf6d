// Fuzz target: the reader of ShotView's .xls workbooks (the OLE2 compound file and its BIFF8
// records).
//
// Input: the whole file. What must hold: see ImportCheck.h.

#include "ImportCheck.h"

namespace importers
{
extern const Reader kShotViewXlsReader;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzcheck::checkReader(importers::kShotViewXlsReader, data, size);
    return 0;
}
