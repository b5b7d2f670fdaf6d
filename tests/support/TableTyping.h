#pragma once

// Typing into a table's cell as the user does: the cell's editor opened, the
// text typed, Enter pressed, and the events that follow let run; and what a
// table's cells show, read through its model as the view reads them.

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include <functional>

namespace testsupport
{

// beforeEnter (may be empty) runs once the text is typed, while the editor
// is still open: what typing alone did.
inline void typeIntoCell(QTableView *table, int row, int column, const QString &text,
                         const std::function<void()> &beforeEnter = {})
{
    const QModelIndex cell = table->model()->index(row, column);
    table->setCurrentIndex(cell);
    table->edit(cell);
    auto *editor = table->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->selectAll();
    // (keyClicks types Latin-1 only; "−", the minus of typography, is not.)
    for (const QChar key : text) {
        if (key.unicode() <= 0xff)
            QTest::keyClick(editor, char(key.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(key),
                                Qt::NoModifier);
    }
    if (beforeEnter)
        beforeEnter();
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor commits its text
    QCoreApplication::processEvents(); // the table is refilled after the edit
}

// A cell's text (or another role); "<none>" where the table has no such cell.
inline QString cellText(const QTableView *table, int row, int column, int role = Qt::DisplayRole)
{
    const QModelIndex cell = table->model()->index(row, column);
    return cell.isValid() ? cell.data(role).toString() : QStringLiteral("<none>");
}

inline QString headerText(const QTableView *table, int column)
{
    return table->model()->headerData(column, Qt::Horizontal).toString();
}

inline int rowCount(const QTableView *table)
{
    return table->model()->rowCount();
}

// The cell made current, as a click on it makes it.
inline void setCurrentCell(QTableView *table, int row, int column)
{
    table->setCurrentIndex(table->model()->index(row, column));
}

} // namespace testsupport
