// Compiled for a layer below download/: must not build (see CMakeLists.txt).
#include "download/DownloadSession.h"
