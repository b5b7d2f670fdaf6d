#include "analysisview/BackgroundWork.h"

#include "platform/Interruption.h"

#include <QEventLoop>
#include <QThread>

#include <memory>

void RunInBackground(const std::function<void(const StopRequest &stop)> &work,
                     const std::atomic_bool &cancel)
{
    std::atomic_bool loopEnded{false};
    const StopRequest stop = [&] {
        return cancel.load() || loopEnded.load() || platform::interruptSignal() != 0;
    };
    QEventLoop loop;
    const std::unique_ptr<QThread> thread(QThread::create([&] { work(stop); }));
    // Queued to this thread: the loop ends once the work is done, also when
    // that happens before the loop runs.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    thread->start();
    loop.exec();
    loopEnded = true;
    thread->wait();
}
