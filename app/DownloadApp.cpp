/*
 * Runs the main dialog modally, then returns false so the program ends.
 */
#include "app/DownloadApp.h"

#include "app/MainDlg.h"

bool CDownloadApp::InitInstance()
{
    SetRegistryKey(QStringLiteral("Local AppWizard-Generated Applications"));
    {
        CMainDlg dialog;
        dialog.DoModal();
    }
    return false;
}
