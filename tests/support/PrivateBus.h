#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QSet>
#include <QString>

namespace karvel::test {

// A session bus of our own, gone with the test even when the test crashes, so that a test never
// reaches the desktop's services or the machine's. An empty address when dbus-daemon did not start.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return m_address; }
    // A named connection to this bus, closed when the bus goes.
    QDBusConnection connect(const QString& name);

private:
    QProcess m_daemon;
    QString m_address;
    QSet<QString> m_connections;
};

} // namespace karvel::test
