#pragma once

// One running spreadsheet application: its workbooks, and its window once it
// has been made visible. The automation objects and the window share it; it
// lives while either refers to it. Closing the window leaves the objects
// working on the model, and releasing the objects leaves a visible window
// open for the user.

#include "export/spreadsheet/Workbook.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

namespace spreadsheet
{

class SpreadsheetWindow;

class Application : public QObject, public std::enable_shared_from_this<Application>
{
    Q_OBJECT

public:
    static std::shared_ptr<Application> create();
    ~Application() override;

    const std::vector<std::shared_ptr<Workbook>> &workbooks() const { return m_workbooks; }
    // Opens a CSV file as a new workbook; nothing, with *error naming the
    // file, when it cannot be read.
    std::shared_ptr<Workbook> openWorkbook(const QString &path, QString *error);

    // Visible shows the window (made anew if the user closed the last one);
    // not visible hides it.
    bool isVisible() const;
    void setVisible(bool visible);
    SpreadsheetWindow *window() const;

    // Counted by the automation objects: when the last one goes, a window
    // that is not shown has no one left to show it and is closed.
    void objectCreated() { ++m_liveObjects; }
    void objectReleased();

signals:
    void workbookOpened(const std::shared_ptr<spreadsheet::Workbook> &workbook);

private:
    Application() = default;

    std::vector<std::shared_ptr<Workbook>> m_workbooks;
    QPointer<SpreadsheetWindow> m_window;
    int m_liveObjects = 0;
};

} // namespace spreadsheet
