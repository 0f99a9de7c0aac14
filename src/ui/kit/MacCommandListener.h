#pragma once

#include "ui/kit/MacCommandBus.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// QML side of the bus: a screen declares one per notification it acts on and binds
// `enabled` to its own visibility, so it listens exactly while it is shown.
//
//     MacCommandListener {
//         name: "MacCommand.togglePlayback"
//         onPosted: player.togglePlayback()
//     }
class MacCommandListener : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool isSubscribed READ isSubscribed NOTIFY isSubscribedChanged)

public:
    explicit MacCommandListener(QObject* parent = nullptr);
    ~MacCommandListener() override;

    QString name() const { return m_name; }
    void setName(const QString& name);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    bool isSubscribed() const { return m_subscription != 0; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void posted();
    void nameChanged();
    void enabledChanged();
    void isSubscribedChanged();

private:
    void resubscribe();
    void unsubscribe();

    MacCommandBus& m_bus;
    QString m_name;
    bool m_enabled = true;
    bool m_isComplete = false;
    MacCommandBus::SubscriptionId m_subscription = 0;
};

} // namespace karvel
