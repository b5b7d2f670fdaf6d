// Compiled for a layer below app/: must not build (see CMakeLists.txt).
#include "app/MainDlg.h"
