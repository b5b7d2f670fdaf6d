/*
 * PostQuitMessage stores the exit code and schedules deliverQuit, which ends the innermost running
 * ModalLoop. exec schedules the same delivery when a code is already waiting as its loop starts.
 */
#include "platform/MessageLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <optional>
#include <vector>

namespace platform
{

namespace
{
std::vector<ModalLoop *> g_runningLoops;
std::optional<int> g_pendingQuit;

void deliverQuit()
{
    if (!g_pendingQuit || g_runningLoops.empty())
        return;
    const int code = *g_pendingQuit;
    // Clearing the code first means it is delivered once, even when both scheduled deliveries
    // fire.
    g_pendingQuit.reset();
    g_runningLoops.back()->exit(code);
}
} // namespace

int ModalLoop::exec()
{
    QEventLoop loop;
    m_loop = &loop;
    g_runningLoops.push_back(this);
    if (g_pendingQuit)
        QTimer::singleShot(0, &loop, deliverQuit);
    const int code = loop.exec();
    g_runningLoops.pop_back();
    m_loop = nullptr;
    return code;
}

void ModalLoop::exit(int code)
{
    if (m_loop)
        m_loop->exit(code);
}

void PostQuitMessage(int exitCode)
{
    g_pendingQuit = exitCode;
    QTimer::singleShot(0, QCoreApplication::instance(), deliverQuit);
}

} // namespace platform
