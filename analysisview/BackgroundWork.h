#pragma once

// Long work of a window (reading a large file) on a thread of its own, while
// the window stays painted and answers.

#include <atomic>
#include <functional>

// The stop request that the work asks now and then: true once `cancel` is set
// (the window closed), the program was interrupted (SIGTERM, SIGINT, SIGHUP,
// the session ending) or the application is quitting.
using StopRequest = std::function<bool()>;

// Runs `work` on a thread and returns once it is done; meanwhile the caller's
// thread runs its event loop. When that loop is ended early (the application
// quits), the work is asked to stop and waited for.
void RunInBackground(const std::function<void(const StopRequest &stop)> &work,
                     const std::atomic_bool &cancel);
