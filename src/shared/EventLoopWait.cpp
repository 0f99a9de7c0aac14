/*
 * Implements waitUntil by polling the condition from a 5 ms timer inside a nested event loop,
 * which a single-shot timer ends at the timeout.
 */
#include "shared/EventLoopWait.h"

namespace karvel {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

} // namespace karvel
