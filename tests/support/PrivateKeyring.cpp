#include "PrivateKeyring.h"

#include "shared/EventLoopWait.h"

namespace karvel::test {

PrivateKeyring::PrivateKeyring()
{
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus.waitForReadyRead(10000))
        return;
    const QByteArray address = m_bus.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    m_keyring.write("test-password");
    m_keyring.closeWriteChannel();
    // Ready once it has registered the Secret Service name on our bus.
    m_ready = waitUntil([&] {
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")});
        ask.waitForFinished(2000);
        return ask.readAllStandardOutput().contains("boolean true");
    }, 10000);
}

PrivateKeyring::~PrivateKeyring()
{
    m_keyring.kill();
    m_keyring.waitForFinished();
    m_bus.kill();
    m_bus.waitForFinished();
}

} // namespace karvel::test
