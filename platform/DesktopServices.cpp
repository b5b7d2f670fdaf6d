/*
 * Installs a program-lifetime QtModalHost as the default modal host and GIO's application lookup
 * as the file type query.
 */
#include "platform/DesktopServices.h"

#include "platform/DesktopApplications.h"
#include "platform/QtModalHost.h"
#include "platform/Registry.h"

namespace platform
{

void installDesktopServices()
{
    static QtModalHost host;
    setDefaultModalHost(&host);
    setFileTypeQuery(&desktopHasApplicationFor);
}

} // namespace platform
