/*
 * Builds a fixed-size About dialog from hand-placed widgets. Each rectangle is given in dialog
 * units and turned into pixels by DialogUnits, which is built from the dialog's font.
 */
#include "app/AboutDlg.h"

#include "app/DialogUnits.h"
#include "app/ProgramIcon.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("IDD_ABOUTBOX"));
    setWindowTitle(QStringLiteral("About VESK Browser Utility"));
    const DialogUnits units(font());

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("IDR_MAINFRAME"));
    const QRect iconRect = units.toPixels(11, 17, 20, 20);
    icon->setGeometry(iconRect);
    // The pixmap is asked for at the label's pixel size, so it fills the rectangle.
    icon->setPixmap(ProgramIcon().pixmap(iconRect.size()));

    auto *name = new QLabel(QStringLiteral("VESK Browser v1.22 "), this);
    name->setGeometry(units.toPixels(40, 10, 119, 8));

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setGeometry(units.toPixels(178, 7, 50, 16));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // A fixed size, derived from the same units, keeps the hand-placed layout from being resized.
    setFixedSize(units.toPixelsX(235), units.toPixelsY(55));
}
