#include "platform/WindowPlacement.h"

#include "platform/QtModalHost.h"

#include <QAbstractButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace platform
{

namespace
{
constexpr int Gap = 8;

// The part of the available area right (or left) of an obstacle.
QRect rightOf(const QRect &obstacle, const QRect &available)
{
    QRect room = available;
    room.setLeft(std::max(available.left(), obstacle.right() + 1 + Gap));
    return room;
}

QRect leftOf(const QRect &obstacle, const QRect &available)
{
    QRect room = available;
    room.setRight(std::min(available.right(), obstacle.left() - 1 - Gap));
    return room;
}

QRect placeIn(const QRect &room, bool atLeftEdge, const QRect &mainFrame, QSize preferred)
{
    const int width = std::min(preferred.width(), room.width());
    const int height = std::min(preferred.height(), room.height());
    const int x = atLeftEdge ? room.left() : room.right() + 1 - width;
    // Level with the main window, as far as the screen allows.
    const int y = std::clamp(mainFrame.top(), room.top(), room.bottom() + 1 - height);
    return QRect(x, y, width, height);
}
} // namespace

QRect placeBeside(const QRect &mainFrame, const QRect &keepFree, const QRect &available,
                  QSize preferred)
{
    const QRect right = rightOf(mainFrame, available);
    if (right.width() >= preferred.width())
        return placeIn(right, true, mainFrame, preferred);
    const QRect left = leftOf(mainFrame, available);
    if (left.width() >= preferred.width())
        return placeIn(left, false, mainFrame, preferred);
    // No room for the whole window beside the main window: the wider of the
    // four places, over the main window if need be but never its buttons.
    struct Room {
        QRect rect;
        bool atLeftEdge;
    };
    const Room rooms[] = {{right, true},
                          {left, false},
                          {rightOf(keepFree, available), true},
                          {leftOf(keepFree, available), false}};
    const Room *best = &rooms[0];
    for (const Room &room : rooms) {
        if (room.rect.width() > best->rect.width())
            best = &room;
    }
    if (best->rect.width() <= 0)
        return placeIn(available, true, mainFrame, preferred);
    return placeIn(best->rect, best->atLeftEdge, mainFrame, preferred);
}

void placeBesideMainWindow(QWidget *window)
{
    QWidget *main = mainWindow();
    if (!main || !main->isVisible() || !window)
        return;
    QRect buttons;
    for (QAbstractButton *button : main->findChildren<QAbstractButton *>()) {
        if (button->isVisible())
            buttons |= QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    }
    const QRect mainFrame = main->frameGeometry();
    if (buttons.isEmpty())
        buttons = mainFrame;
    QScreen *screen = main->screen();
    const QRect available = screen ? screen->availableGeometry() : mainFrame;
    // The new window's frame is not known before it is shown; the main
    // window's is the best guess.
    const QMargins frame(main->geometry().left() - mainFrame.left(),
                         main->geometry().top() - mainFrame.top(),
                         mainFrame.right() - main->geometry().right(),
                         mainFrame.bottom() - main->geometry().bottom());
    const QRect placed = placeBeside(mainFrame, buttons, available, window->size().grownBy(frame));
    window->setGeometry(placed.marginsRemoved(frame));
}

} // namespace platform
