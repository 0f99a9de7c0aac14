#pragma once

#include "ui/kit/MacCommand.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>
#include <map>

class QQmlEngine;
class QJSEngine;

namespace karvel {

// Process-wide publish/subscribe bus for menu commands, confined to the main thread.
// Posting is synchronous: every listener subscribed to exactly that name when the post
// starts, and still subscribed when its turn comes, runs before post() returns.
class MacCommandBus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using Handler = std::function<void()>;
    using SubscriptionId = quint64;

    // Deliberately no default constructor: Qt 6.4 would then build a second bus for QML
    // instead of asking create() for the process-wide one.
    explicit MacCommandBus(QObject* parent);

    static MacCommandBus& instance();
    static MacCommandBus* create(QQmlEngine*, QJSEngine*);

    // The subscription ends with unsubscribe() or when `context` is destroyed.
    SubscriptionId subscribe(const QString& name, QObject* context, Handler handler);
    void unsubscribe(SubscriptionId id);

    // Called from another thread, the post is handed to the main thread and runs there later.
    Q_INVOKABLE void post(const QString& name);
    void post(MacCommand command);

    Q_INVOKABLE int listenerCount(const QString& name) const;

private:
    struct Subscription {
        QString name;
        Handler handler;
        QMetaObject::Connection contextWatch;
    };

    std::map<SubscriptionId, Subscription> m_subscriptions;
    SubscriptionId m_nextId = 1;
};

} // namespace karvel
