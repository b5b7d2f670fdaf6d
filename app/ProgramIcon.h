#pragma once

#include <QIcon>

// The program's icon (IDR_MAINFRAME), in the sizes the resources hold. The
// icons are compiled into the core library, whose unreferenced objects the
// linker drops; asking for the icon here registers them first, so the window,
// the About box and the tests all find them.
QIcon ProgramIcon();
