#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>

#include <functional>

namespace karvel {

// Runs the event loop until the future finishes, so that work the future hands back to the
// main thread can run meanwhile. A negative timeout waits for as long as it takes. True when the
// future finished; its result or error is then ready without blocking.
template <typename T>
bool waitForFuture(const QFuture<T>& future, int timeoutMs = -1)
{
    if (!future.isFinished()) {
        QFutureWatcher<T> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        if (timeoutMs >= 0)
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    // What the finished work posted to this thread lands before the caller looks.
    QCoreApplication::processEvents();
    return future.isFinished();
}

// Runs the event loop until the condition holds, looking every few milliseconds; false when
// the time ran out first.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

} // namespace karvel
