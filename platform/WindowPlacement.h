#pragma once

// Where a new top-level window of the program opens: beside the main window,
// so that it neither hides the main window's buttons nor pulls the main
// window over itself, and within the screen's free area.

#include <QRect>
#include <QSize>

class QWidget;

namespace platform
{

// The frame of a new window of the preferred frame size: right of the main
// window's frame, else left of it when there is room; else on the wider side
// of the rectangle that must stay free (the main window's buttons), shrunk
// to the room there. Always within the available area.
QRect placeBeside(const QRect &mainFrame, const QRect &keepFree, const QRect &available,
                  QSize preferred);

// Moves and sizes the window (not yet shown, its size the preferred one)
// beside the main window, keeping the main window's buttons free. Without a
// visible main window it stays where the window system puts it.
void placeBesideMainWindow(QWidget *window);

} // namespace platform
