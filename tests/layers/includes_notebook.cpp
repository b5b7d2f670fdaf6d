// Compiled for a layer below notebook/: must not build (see CMakeLists.txt).
#include "notebook/Notebook.h"
