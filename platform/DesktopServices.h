#pragma once

// The desktop behind the platform's seams, for the window: real message boxes
// and dialogs (QtModalHost) as the default modal host, and the desktop's
// applications (GIO) behind the registry's file type keys. The command line
// runs without them and so without widgets or GIO.

namespace platform
{

void installDesktopServices();

} // namespace platform
