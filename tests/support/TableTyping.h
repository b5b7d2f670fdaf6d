#pragma once

// Typing into a table's cell as the user does: the cell's editor opened, the
// text typed, Enter pressed, and the events that follow let run.

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include <functional>

namespace testsupport
{

// beforeEnter (may be empty) runs once the text is typed, while the editor
// is still open: what typing alone did.
inline void typeIntoCell(QTableWidget *table, int row, int column, const QString &text,
                         const std::function<void()> &beforeEnter = {})
{
    table->setCurrentCell(row, column);
    table->editItem(table->item(row, column));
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

} // namespace testsupport
