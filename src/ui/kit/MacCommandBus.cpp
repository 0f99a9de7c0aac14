/*
 * Implements the main-thread command bus. Subscriptions are kept in a map ordered by id, and post
 * runs the matching handlers synchronously. Posts from other threads are queued back onto the
 * bus's thread. A subscription with a context object is removed when that object is destroyed,
 * through a connection stored with the subscription so that unsubscribe can cut it.
 */
#include "ui/kit/MacCommandBus.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QThread>

#include <vector>

namespace karvel {

MacCommandBus::MacCommandBus(QObject* parent)
    : QObject(parent)
{
}

MacCommandBus& MacCommandBus::instance()
{
    // Created once and never deleted. It is moved to the application's thread, so thread() is the
    // main one even when the bus is first requested elsewhere. Without an application object it
    // stays on the calling thread.
    static MacCommandBus* bus = [] {
        auto* created = new MacCommandBus(nullptr);
        if (auto* app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return *bus;
}

MacCommandBus* MacCommandBus::create(QQmlEngine*, QJSEngine*)
{
    MacCommandBus* bus = &instance();
    // CppOwnership stops the JS engine from deleting the shared bus when QML drops its reference.
    QJSEngine::setObjectOwnership(bus, QJSEngine::CppOwnership);
    return bus;
}

MacCommandBus::SubscriptionId MacCommandBus::subscribe(const QString& name, QObject* context, Handler handler)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Ids start at 1 and only grow, so 0 never names a subscription; the listener relies on 0 to
    // mean none.
    const SubscriptionId id = m_nextId++;
    Subscription subscription{name, std::move(handler), {}};
    if (context)
        subscription.contextWatch = connect(context, &QObject::destroyed, this, [this, id] { unsubscribe(id); });
    m_subscriptions.emplace(id, std::move(subscription));
    return id;
}

void MacCommandBus::unsubscribe(SubscriptionId id)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const auto found = m_subscriptions.find(id);
    if (found == m_subscriptions.end())
        return;
    // Cutting the watch means a later destruction of the context object does not call back for an
    // id that is already gone.
    disconnect(found->second.contextWatch);
    m_subscriptions.erase(found);
}

void MacCommandBus::post(const QString& name)
{
    if (QThread::currentThread() != thread()) {
        // The name is captured by value. The queued call passes the thread check on the bus thread
        // and then delivers.
        QMetaObject::invokeMethod(this, [this, name] { post(name); }, Qt::QueuedConnection);
        return;
    }

    // Listeners may subscribe or unsubscribe while being told: only those present at the
    // start are considered, and each is checked again just before its turn.
    std::vector<SubscriptionId> recipients;
    for (const auto& [id, subscription] : m_subscriptions) {
        if (subscription.name == name)
            recipients.push_back(id);
    }
    for (SubscriptionId id : recipients) {
        const auto found = m_subscriptions.find(id);
        if (found == m_subscriptions.end())
            continue;
        // The handler is copied out because it may unsubscribe itself, erasing the map entry it
        // lives in while it is still running.
        const Handler handler = found->second.handler;
        handler();
    }
}

void MacCommandBus::post(MacCommand command)
{
    post(notificationName(command));
}

int MacCommandBus::listenerCount(const QString& name) const
{
    int count = 0;
    for (const auto& [id, subscription] : m_subscriptions) {
        if (subscription.name == name)
            ++count;
    }
    return count;
}

} // namespace karvel
