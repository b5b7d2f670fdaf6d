// Compiled for a layer below report/: must not build (see CMakeLists.txt).
#include "report/ShotReport.h"
