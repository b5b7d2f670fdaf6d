#include "platform/ModalHost.h"

#include "platform/QtModalHost.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace platform
{

namespace
{
ModalHost *g_installedHost = nullptr;
QPointer<QWidget> g_mainWindow;

ModalHost &qtHost()
{
    static QtModalHost host;
    return host;
}
} // namespace

ModalHost &modalHost()
{
    return g_installedHost ? *g_installedHost : qtHost();
}

void setModalHost(ModalHost *host)
{
    g_installedHost = host;
}

ModalHost &defaultModalHost()
{
    return qtHost();
}

ModalHost *installedModalHost()
{
    return g_installedHost;
}

void setMainWindow(QWidget *window)
{
    g_mainWindow = window;
}

QWidget *mainWindow()
{
    return g_mainWindow.data();
}

QString applicationTitle()
{
    return QStringLiteral("Quorvel");
}

int AfxMessageBox(const QString &text, unsigned style)
{
    const unsigned buttons = style & MB_TYPEMASK;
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
