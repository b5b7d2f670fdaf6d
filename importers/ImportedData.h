#pragma once

// LEGACY: the old name of importers/LegacyImport.h, for the consumers that
// still include it; goes with it.

#include "importers/LegacyImport.h"
