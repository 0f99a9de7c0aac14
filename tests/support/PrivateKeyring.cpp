/*
 * Brings up gnome-keyring-daemon's secrets component on a private bus, then waits up to 10 s until
 * the Secret Service name has an owner there. The destructor kills the keyring first, and the bus
 * member is destroyed after it.
 */
#include "PrivateKeyring.h"

#include "shared/EventLoopWait.h"

namespace karvel::test {

PrivateKeyring::PrivateKeyring()
{
    // Without a bus there is nothing to register on, so m_ready stays false.
    if (m_bus.address().isEmpty())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    // With --unlock, the daemon reads the unlock password from standard input; closing the channel
    // ends that input.
    m_keyring.write("test-password");
    m_keyring.closeWriteChannel();
    // Ready once it has registered the Secret Service name on our bus.
    m_ready = waitUntil([&] {
        QProcess ask;
        // --session reaches the private bus through the address put in the environment above.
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
}

} // namespace karvel::test
