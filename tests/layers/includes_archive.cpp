// Compiled for a layer that must not reach the archive (the notebook, which
// finds its folder through platform/): must not build (see CMakeLists.txt).
#include "archive/DownloadArchive.h"
