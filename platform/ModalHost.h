#pragma once

// The one seam for everything modal that a handler opens: message boxes, the
// save dialog, the beep and the wait cursor. The window installs QtModalHost
// as the default host (platform/DesktopServices.h); tests and the headless
// command line install a host of their own that answers without a screen.

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace platform
{

// Box styles and answers are bit values, so that a caller combines a button
// set and an icon in one argument and tests can compare the exact flags that
// a box was asked for.
enum : unsigned {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_TYPEMASK = 0x000F,
    MB_ICONHAND = 0x0010,
    MB_ICONERROR = MB_ICONHAND,
    MB_ICONSTOP = MB_ICONHAND,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONWARNING = MB_ICONEXCLAMATION,
    MB_ICONASTERISK = 0x0040,
    MB_ICONINFORMATION = MB_ICONASTERISK,
    MB_ICONMASK = 0x00F0,
    MB_SYSTEMMODAL = 0x1000,
};

enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

enum class BoxOwner {
    MainWindow, // the application's box: owned by the main window, disables it
    None,       // the owner-less box with a caption of its own
    Window,     // owned by another window of the program (the request names it)
};

struct MessageBoxRequest {
    BoxOwner owner = BoxOwner::MainWindow;
    QString caption;
    QString text;
    unsigned style = MB_OK;    // as shown, icon included
    QWidget *window = nullptr; // the owner for BoxOwner::Window

    unsigned icon() const { return style & MB_ICONMASK; }
    unsigned buttons() const { return style & MB_TYPEMASK; }
};

struct SaveFileRequest {
    QString defaultSuffix; // appended when the user types a name without one
    QString initialName;   // the name field's first text
    QStringList nameFilters;
    bool confirmOverwrite = true;
    // The window the dialog belongs to and opens over; none: the main window.
    QWidget *owner = nullptr;
};

struct OpenFileRequest {
    QString caption;
    QStringList nameFilters;
    // The window the dialog belongs to and opens over; none: the main window.
    QWidget *owner = nullptr;
};

struct TextRequest {
    QString caption;
    QString label; // the question, above the field
    QString text;  // the field's first text
    // The window the question belongs to and opens over; none: the main window.
    QWidget *owner = nullptr;
};

class ModalHost
{
public:
    virtual ~ModalHost() = default;

    // Shows the box and returns the button pressed (IDOK, IDCANCEL, ...).
    virtual int showMessageBox(const MessageBoxRequest &request) = 0;
    // The full path chosen, or nothing when the user cancelled.
    virtual std::optional<QString> askSaveFileName(const SaveFileRequest &request) = 0;
    // The files chosen to open, none when the user cancelled. A host that
    // shows no dialog cancels.
    virtual QStringList askOpenFileNames(const OpenFileRequest &) { return {}; }
    // A line the user types, or nothing when they cancelled. A host that shows
    // no dialog cancels.
    virtual std::optional<QString> askText(const TextRequest &) { return std::nullopt; }
    virtual void beep() = 0;
    // Shown while a slow operation runs; setting it twice is harmless.
    virtual void setWaitCursor(bool shown) = 0;
};

// The host in force: the one installed, else the default host.
ModalHost &modalHost();
// Installs a host (not owned); nullptr goes back to the default host.
void setModalHost(ModalHost *host);
// The host used while none is installed (not owned; the window's is the Qt
// widgets host). Without one, boxes go to standard error, answered as if
// closed, and the save dialog is cancelled: the engine links no widgets.
void setDefaultModalHost(ModalHost *host);
// The host installed with setModalHost; nullptr while the default is in force.
ModalHost *installedModalHost();
// The default host: the one set with setDefaultModalHost, or the unattended
// one, whichever host is installed.
ModalHost &defaultModalHost();

// The caption of the application's boxes: the program file's base name.
QString applicationTitle();

// The application's box. An OK or OK/Cancel box for which the caller gives
// no icon shows the exclamation icon.
int AfxMessageBox(const QString &text, unsigned style = MB_OK);
// The owner-less box with its own caption; the main window stays enabled.
int MessageBoxA(const QString &text, const QString &caption, unsigned style);
// A box owned by another window of the program than the main window: it
// opens over that window and blocks only it.
int WindowMessageBox(QWidget *owner, const QString &text, const QString &caption, unsigned style);
// The standard beep.
void MessageBeep();
void BeginWaitCursor();
void EndWaitCursor();

} // namespace platform
