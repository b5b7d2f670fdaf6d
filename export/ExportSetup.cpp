/*
 * Sets up the export side at start-up and answers whether any export windows are still open.
 * InitializeExport first registers the in-process spreadsheet server. It then gives the server an
 * opener that sends .xlsx files to the desktop's default application, and installs
 * OpenCsvInBuiltInSpreadsheet as the platform's fallback for CSV files.
 * OpenCsvInBuiltInSpreadsheet drives that spreadsheet with the same automation calls a desktop
 * spreadsheet takes. The two queries read the lists of live spreadsheet windows and report
 * viewers.
 */
#include "export/ExportSetup.h"

#include "export/ReportViewer.h"
#include "export/spreadsheet/ExcelObjectModel.h"
#include "export/spreadsheet/SpreadsheetServer.h"
#include "export/spreadsheet/SpreadsheetWindow.h"
#include "platform/Automation.h"
#include "platform/ModalHost.h"
#include "platform/ShellLaunch.h"

#include <QStringList>
#include <cstdio>

namespace
{
const QString kXlsxType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
} // namespace

bool InitializeExport()
{
    // When registration fails, nothing else is installed and start-up gets false.
    if (!spreadsheet::registerSpreadsheetServer())
        return false;
    spreadsheet::setDesktopSpreadsheetOpener([](const QString &xlsxPath) {
        QString error;
        const bool started = platform::openWithDefaultApplication(kXlsxType, {xlsxPath}, &error);
        // A failure is only reported on stderr; the returned flag tells the spreadsheet whether
        // the desktop application started.
        if (!started)
            std::fprintf(stderr, "Quorvel: cannot open %s: %s\n", qPrintable(xlsxPath),
                         qPrintable(error));
        return started;
    });
    platform::setSpreadsheetFallback(OpenCsvInBuiltInSpreadsheet);
    return true;
}

void OpenCsvInBuiltInSpreadsheet(const QString &csvPath)
{
    using namespace automation;
    DispatchDriver application;
    // Without a spreadsheet object the call ends quietly, with no box.
    if (!application.CreateDispatch(QString::fromLatin1(excel::ProgId)))
        return;
    try {
        application.SetProperty(excel::dispid::ApplicationVisible, Variant::boolean(true));
        DispatchDriver workbooks(
            application.GetObjectProperty(excel::dispid::ApplicationWorkbooks));
        // Thirteen arguments, all omitted except the path in the first place, as Open expects.
        std::vector<Variant> arguments(13, Variant::optional());
        arguments[0] = Variant::text(csvPath);
        workbooks.InvokeVoid(excel::dispid::WorkbooksOpen, DISPATCH_METHOD, arguments);
    } catch (const AutomationError &error) {
        // The spreadsheet's window stays open, empty, as a spreadsheet
        // program's would; the user is told why.
        platform::MessageBoxA(error.text(), platform::applicationTitle(), platform::MB_ICONHAND);
    }
}

bool SpreadsheetWindowsOpen()
{
    return !spreadsheet::SpreadsheetWindow::openWindows().isEmpty();
}

bool ReportViewersOpen()
{
    return !ReportViewer::openViewers().isEmpty();
}
