/*
 * Starts a private dbus-daemon, takes the bus address it prints, hands out named connections to
 * that address, and on destruction closes those connections before killing the daemon.
 */
#include "PrivateBus.h"

#include <sys/prctl.h>

#include <csignal>

namespace karvel::test {

PrivateBus::PrivateBus()
{
    // The child gets SIGTERM when its parent dies, so a crashed test leaves no daemon behind.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // If nothing is printed within 10 s, the address stays empty.
    if (m_daemon.waitForReadyRead(10000))
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.kill();
    m_daemon.waitForFinished();
}

QDBusConnection PrivateBus::connect(const QString& name)
{
    m_connections.insert(name);
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace karvel::test
