// Compiled for a layer below importers/: must not build (see CMakeLists.txt).
#include "importers/Reader.h"
