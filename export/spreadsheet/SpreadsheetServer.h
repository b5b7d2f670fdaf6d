#pragma once

// The in-process spreadsheet automation server, class "Excel.Application".
// Each application object it creates is a spreadsheet of its own with its
// own window; its objects answer the members of excel::dispid by Invoke.

#include "platform/Automation.h"

#include <QString>
#include <functional>
#include <memory>

namespace spreadsheet
{

class Application;
class Workbook;

// Registers the class "Excel.Application" with the automation class registry.
// Call once at start-up; calling it again is harmless. Always true.
bool registerSpreadsheetServer();

// A new application object (one reference for the caller).
[[nodiscard]] automation::IDispatch *createApplicationObject();

// Opens an .xlsx file in the desktop's own spreadsheet application; true when
// that was started. Unset, the window says there is none.
using DesktopSpreadsheetOpener = std::function<bool(const QString &xlsxPath)>;
void setDesktopSpreadsheetOpener(DesktopSpreadsheetOpener opener);
const DesktopSpreadsheetOpener &desktopSpreadsheetOpener();

// The model behind an object of this server (for tests and diagnostics):
// nothing for an object of another server or of another kind.
std::shared_ptr<Application> applicationOf(automation::IDispatch *object);
std::shared_ptr<Workbook> workbookOf(automation::IDispatch *object);

} // namespace spreadsheet
