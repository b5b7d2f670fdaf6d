/*
 * Builds the icon from its two bundled sizes; a function-local static registers the compiled-in
 * resources once, on the first call.
 */
#include "app/ProgramIcon.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerProgramResources()
{
    Q_INIT_RESOURCE(resources);
}

QIcon ProgramIcon()
{
    static const bool registered = (registerProgramResources(), true);
    Q_UNUSED(registered);
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/quorvel-32.png"));
    icon.addFile(QStringLiteral(":/icons/quorvel-64.png"));
    return icon;
}
