// Compiled for a layer below serial/: must not build (see CMakeLists.txt).
#include "serial/SerialPort.h"
