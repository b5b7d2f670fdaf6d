#pragma once

#include "platform/ModalHost.h"

namespace platform
{

// The window that owns the application's boxes and the save dialog.
void setMainWindow(QWidget *window);
QWidget *mainWindow();

// Real windows: QMessageBox, Qt's own (non-native) file dialog, the
// application's beep and override cursor.
class QtModalHost : public ModalHost
{
public:
    int showMessageBox(const MessageBoxRequest &request) override;
    std::optional<QString> askSaveFileName(const SaveFileRequest &request) override;
    QStringList askOpenFileNames(const OpenFileRequest &request) override;
    std::optional<QString> askText(const TextRequest &request) override;
    void beep() override;
    void setWaitCursor(bool shown) override;

private:
    bool m_waitCursorShown = false;
};

} // namespace platform
