/*
 * Stores and reads sync-server passwords in a private keyring and checks how they are keyed. Two
 * helpers turn the asynchronous calls into blocking ones by polling until a result arrives. The
 * test checks which URI variants find the same password. It also checks that a password saved
 * directly under the whole URI is still read, and that writing an empty password clears it.
 */
#include "PrivateKeyring.h"
#include "TestEnvironment.h"
#include "shared/EventLoopWait.h"
#include "shared/KeychainStore.h"
#include "sync/ServerPasswords.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <optional>

namespace karvel {
namespace {

QString awaitPassword(const QString& uri)
{
    std::optional<QString> result;
    // The task is kept in `running` until the wait ends, because the coroutine writes into
    // `result` by reference.
    auto waiter = [&]() -> QCoro::Task<> { result = co_await readServerPassword(uri); };
    auto running = waiter();
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
    return result.value_or(QString());
}

bool awaitWrite(const QString& uri, const QString& password)
{
    std::optional<bool> kept;
    writeServerPassword(uri, password, [&](bool done) { kept = done; });
    EXPECT_TRUE(waitUntil([&] { return kept.has_value(); }, 20000));
    return kept.value_or(false);
}

// The password belongs to the server and the user: options added to the URI keep it.
TEST(ServerPasswords, AreKeptByServerAndUserNotByTheWholeURI)
{
    test::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.isReady()) << "the private keyring started";
    ASSERT_TRUE(awaitWrite(QStringLiteral("postgresql://me@db.example.org/karvel"), QStringLiteral("秘密")));
    // Host case, the default port 5432 written out and query options do not change the key.
    // Neither does the "postgres" scheme.
    EXPECT_EQ(awaitPassword(QStringLiteral("postgresql://me@DB.example.org:5432/karvel?sslmode=require")), QStringLiteral("秘密"));
    EXPECT_EQ(awaitPassword(QStringLiteral("postgres://me@db.example.org/karvel?sslmode=verify-full&connect_timeout=5")),
              QStringLiteral("秘密"));
    // A different user or a different port is another key and finds nothing.
    EXPECT_EQ(awaitPassword(QStringLiteral("postgresql://other@db.example.org/karvel")), QString());
    EXPECT_EQ(awaitPassword(QStringLiteral("postgresql://me@db.example.org:5433/karvel")), QString());

    // One kept by an earlier version under the whole URI is still found, and a new one replaces it.
    const QString uri = QStringLiteral("postgresql://old@db.example.org/karvel");
    SecretServiceKeychain keychain;
    std::optional<bool> saved;
    // Writes straight to the keychain under "cloudSync.server " plus the whole URI, bypassing
    // writeServerPassword.
    auto save = [&]() -> QCoro::Task<> { saved = co_await keychain.save(QStringLiteral("cloudSync.server ") + uri, QStringLiteral("earlier")); };
    auto saving = save();
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }, 20000));
    EXPECT_EQ(awaitPassword(uri), QStringLiteral("earlier"));
    // An empty password replaces the old one, so the next read returns empty.
    ASSERT_TRUE(awaitWrite(uri, QString()));
    EXPECT_EQ(awaitPassword(uri), QString());
}

} // namespace
} // namespace karvel
