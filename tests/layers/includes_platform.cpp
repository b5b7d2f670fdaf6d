// Compiled for a layer below platform/ (or beside it): must not build (see CMakeLists.txt).
#include "platform/SafeFile.h"
