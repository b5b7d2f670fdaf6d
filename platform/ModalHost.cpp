/*
 * Routes message boxes, the beep and the wait cursor to the installed host, else to the default
 * host, else to a built-in unattended host. The box functions differ only in the owner kind,
 * caption and window they put into the MessageBoxRequest.
 */
#include "platform/ModalHost.h"

#include <cstdio>

namespace platform
{

namespace
{
ModalHost *g_installedHost = nullptr;
ModalHost *g_defaultHost = nullptr;

// Without a screen and without a host: nothing may be lost silently, and
// nothing may be agreed to that nobody saw.
class UnattendedHost : public ModalHost
{
public:
    int showMessageBox(const MessageBoxRequest &request) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(request.caption), qPrintable(request.text));
        // The answer is Cancel when the box offers it, No for yes/no, and OK for an OK-only box.
        switch (request.buttons()) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        default:
            return IDOK;
        }
    }
    std::optional<QString> askSaveFileName(const SaveFileRequest &) override
    {
        return std::nullopt;
    }
    void beep() override {}
    void setWaitCursor(bool) override {}
};

ModalHost &defaultHost()
{
    // The function-local static always exists, so a usable host is returned when no host has been
    // set.
    static UnattendedHost unattended;
    return g_defaultHost ? *g_defaultHost : unattended;
}
} // namespace

ModalHost &modalHost()
{
    return g_installedHost ? *g_installedHost : defaultHost();
}

void setModalHost(ModalHost *host)
{
    g_installedHost = host;
}

ModalHost &defaultModalHost()
{
    return defaultHost();
}

ModalHost *installedModalHost()
{
    return g_installedHost;
}

void setDefaultModalHost(ModalHost *host)
{
    g_defaultHost = host;
}

QString applicationTitle()
{
    return QStringLiteral("Quorvel");
}

int AfxMessageBox(const QString &text, unsigned style)
{
    const unsigned buttons = style & MB_TYPEMASK;
    // For example, MB_OKCANCEL (0x0001) becomes 0x0031, while MB_YESNO, or any style that already
    // has an icon, is left unchanged.
    if ((style & MB_ICONMASK) == 0 && (buttons == MB_OK || buttons == MB_OKCANCEL))
        style |= MB_ICONEXCLAMATION;
    return modalHost().showMessageBox({BoxOwner::MainWindow, applicationTitle(), text, style});
}

int MessageBoxA(const QString &text, const QString &caption, unsigned style)
{
    return modalHost().showMessageBox({BoxOwner::None, caption, text, style});
}

int WindowMessageBox(QWidget *owner, const QString &text, const QString &caption, unsigned style)
{
    return modalHost().showMessageBox({BoxOwner::Window, caption, text, style, owner});
}

void MessageBeep()
{
    modalHost().beep();
}

void BeginWaitCursor()
{
    modalHost().setWaitCursor(true);
}

void EndWaitCursor()
{
    modalHost().setWaitCursor(false);
}

} // namespace platform
