/*
 * Shows the program's modal windows with Qt: message boxes, Qt's own file dialogs, a one-line text
 * dialog, the beep and the wait cursor. The window given to setMainWindow is held in a guarded
 * pointer, and any box or dialog whose request names no owner is given it as parent. A message
 * box's style bits are turned into an icon and a set of buttons, and the button clicked is turned
 * back into an answer code. Each dialog runs its own modal loop, so the calls return only once the
 * user has closed it.
 */
#include "platform/QtModalHost.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

namespace platform
{

namespace
{

// QPointer becomes null when the window is destroyed, so mainWindow() returns null instead of a
// dangling pointer.
QPointer<QWidget> g_mainWindow;

// Only the icon bits of the style count. An icon value not listed gives no icon.
QMessageBox::Icon iconFor(unsigned style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons buttonsFor(unsigned style)
{
    // Only the button-type bits count, so an icon flag has no effect here. For example, MB_YESNO
    // with MB_ICONQUESTION gives Yes and No. A type not listed, including plain OK, gives a single
    // OK button.
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

// exec() returns the standard button that closed the box. Anything other than Cancel, Yes or No is
// answered as IDOK.
int answerFor(int button)
{
    switch (button) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDOK;
    }
}

} // namespace

void setMainWindow(QWidget *window)
{
    g_mainWindow = window;
}

QWidget *mainWindow()
{
    return g_mainWindow.data();
}

int QtModalHost::showMessageBox(const MessageBoxRequest &request)
{
    // The application's box belongs to the main window and blocks it; a box
    // of another window blocks only that one; the owner-less box stands on
    // its own and leaves the main window enabled.
    QWidget *owner = request.owner == BoxOwner::MainWindow ? mainWindow()
                     : request.owner == BoxOwner::Window   ? request.window
                                                           : nullptr;
    QMessageBox box(iconFor(request.style), request.caption, request.text,
                    buttonsFor(request.style), owner);
    // A box with an owner blocks only that owner's window.
    box.setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    // The system-modal flag only keeps the box above other windows.
    if (request.style & MB_SYSTEMMODAL)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (!owner)
        box.setWindowModality(Qt::ApplicationModal);
    return answerFor(box.exec());
}

std::optional<QString> QtModalHost::askSaveFileName(const SaveFileRequest &request)
{
    // Qt's own dialog, so that it works without a desktop portal.
    QFileDialog dialog(request.owner ? request.owner : mainWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setNameFilters(request.nameFilters);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog.selectFile(request.initialName);
    // Loops until the user cancels or gives a name without wildcards. For example, typing "*.csv"
    // makes "*.csv" the only filter, clears the name and shows the dialog again.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        // Only the first selected name is used.
        const QString chosen = dialog.selectedFiles().constFirst();
        // A name with wildcards is a filter the user typed, not a file to
        // write: list what it matches and ask again.
        const QString name = QFileInfo(chosen).fileName();
        if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
            return chosen;
        dialog.setNameFilter(name);
        dialog.selectFile(QString());
    }
}

QStringList QtModalHost::askOpenFileNames(const OpenFileRequest &request)
{
    QFileDialog dialog(request.owner ? request.owner : mainWindow(), request.caption);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFiles lets the user pick several files, but only files that exist. A cancelled
    // dialog gives an empty list.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(request.nameFilters);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

std::optional<QString> QtModalHost::askText(const TextRequest &request)
{
    bool accepted = false;
    const QString text =
        QInputDialog::getText(request.owner ? request.owner : mainWindow(), request.caption,
                              request.label, QLineEdit::Normal, request.text, &accepted);
    // Cancelling gives nothing. An accepted empty line is returned as an empty string.
    if (!accepted)
        return std::nullopt;
    return text;
}

void QtModalHost::beep()
{
    QApplication::beep();
}

// Qt stacks override cursors, so each set must be matched by exactly one restore. The flag stops
// repeated calls from stacking more than one: the calls true, true, false leave the normal cursor.
void QtModalHost::setWaitCursor(bool shown)
{
    if (shown == m_waitCursorShown)
        return;
    m_waitCursorShown = shown;
    if (shown)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace platform
