#pragma once

// LEGACY: the download's CSV reader is importers/QuorvelCsv.h, its strings
// shots::ShotString. This name stays only for the consumers above importers/
// that still include it (they link the importers), and goes with
// importers/LegacyImport.h. Nothing in analysis/ includes it.

#include "importers/LegacyImport.h"
