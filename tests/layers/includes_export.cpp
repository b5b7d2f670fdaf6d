// Compiled for a layer below export/: must not build (see CMakeLists.txt).
#include "export/Handoff.h"
