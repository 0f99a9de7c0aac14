#include "TestEnvironment.h"
#include "shared/EventLoopWait.h"
#include "shared/KeychainStore.h"

#include <QProcess>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <optional>

namespace karvel {
namespace {

// A session bus of our own with an unlocked keyring on it, so the real Secret Service road is
// used and the desktop's own keyring is never touched.
class PrivateKeyring {
public:
    PrivateKeyring()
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
    ~PrivateKeyring()
    {
        m_keyring.kill();
        m_keyring.waitForFinished();
        m_bus.kill();
        m_bus.waitForFinished();
    }

    bool isReady() const { return m_ready; }

private:
    QProcess m_bus;
    QProcess m_keyring;
    bool m_ready = false;
};

template <typename T>
T await(QCoro::Task<T>&& task)
{
    std::optional<T> result;
    auto waiter = [&]() -> QCoro::Task<> { result = co_await std::move(task); };
    auto running = waiter();
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
    return result.value_or(T{});
}

TEST(SecretServiceKeychain, KeepsReplacesAndForgetsASecretByAccount)
{
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.isReady()) << "the private keyring started";
    SecretServiceKeychain keychain;
    const QString account = QStringLiteral("dropbox_refresh_token");

    EXPECT_FALSE(await(keychain.load(account)).has_value());
    EXPECT_TRUE(await(keychain.save(account, QStringLiteral("first"))));
    EXPECT_TRUE(await(keychain.save(account, QStringLiteral("second 秘密"))));
    EXPECT_EQ(await(keychain.load(account)), std::optional<QString>(QStringLiteral("second 秘密")));
    EXPECT_FALSE(await(keychain.load(QStringLiteral("another"))).has_value()) << "items are kept by account";

    EXPECT_TRUE(await(keychain.remove(account)));
    EXPECT_FALSE(await(keychain.load(account)).has_value());
    EXPECT_TRUE(await(keychain.remove(account))) << "removing what is not there is no failure";
}

} // namespace
} // namespace karvel
