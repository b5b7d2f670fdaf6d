// Compiled for a layer below shots/: must not build (see CMakeLists.txt).
#include "shots/ShotFile.h"
