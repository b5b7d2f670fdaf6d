/*
 * Holds one spreadsheet application's workbooks, read from CSV and announced by workbookOpened,
 * and its window. The window is made on the first request to show it and is tracked by a guarded
 * pointer that reads null once Qt deletes it. Automation objects count themselves in and out, and
 * the last release retires a hidden window.
 */
#include "export/spreadsheet/SpreadsheetApplication.h"

#include "export/spreadsheet/SpreadsheetWindow.h"

namespace spreadsheet
{

std::shared_ptr<Application> Application::create()
{
    // Plain new is used because make_shared cannot reach the private constructor.
    return std::shared_ptr<Application>(new Application());
}

Application::~Application()
{
    // The window holds the application alive, so none is left by now.
    Q_ASSERT(m_window.isNull());
}

std::shared_ptr<Workbook> Application::openWorkbook(const QString &path, QString *error)
{
    auto table = readCsvFile(path, error);
    if (!table)
        return nullptr;
    auto workbook = std::make_shared<Workbook>(path, std::move(*table));
    m_workbooks.push_back(workbook);
    emit workbookOpened(workbook);
    return workbook;
}

SpreadsheetWindow *Application::window() const
{
    return m_window.data();
}

bool Application::isVisible() const
{
    return m_window && m_window->isVisible();
}

void Application::setVisible(bool visible)
{
    if (!visible) {
        if (m_window)
            m_window->hide();
        return;
    }
    if (m_window && m_window->isVisible()) {
        m_window->raise(); // asked again: bring it to the front
        return;
    }
    if (!m_window)
        m_window = new SpreadsheetWindow(shared_from_this());
    m_window->show();
}

void Application::objectReleased()
{
    if (--m_liveObjects > 0)
        return;
    if (m_window && !m_window->isVisible())
        m_window->deleteLater();
}

} // namespace spreadsheet
