/*
 * Checks that SecretServiceKeychain keeps, overwrites and forgets secrets by account, against a
 * private keyring the test starts itself. Its coroutine calls are driven to completion one at a
 * time through await.
 */
#include "PrivateKeyring.h"
#include "TestEnvironment.h"
#include "shared/EventLoopWait.h"
#include "shared/KeychainStore.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <optional>

namespace karvel {
namespace {

template <typename T>
T await(QCoro::Task<T>&& task)
{
    // The task runs inside a wrapper coroutine while waitUntil spins the event loop for up to
    // 20000 ms. On timeout the EXPECT fails and a default T is returned, so the test goes on
    // instead of hanging.
    std::optional<T> result;
    auto waiter = [&]() -> QCoro::Task<> { result = co_await std::move(task); };
    // The wrapper task is kept in a local so it stays alive while the loop runs.
    auto running = waiter();
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 20000));
    return result.value_or(T{});
}

TEST(SecretServiceKeychain, KeepsReplacesAndForgetsASecretByAccount)
{
    test::PrivateKeyring keyring;
    // Without a running keyring every later call would only time out, so the test stops here.
    ASSERT_TRUE(keyring.isReady()) << "the private keyring started";
    SecretServiceKeychain keychain;
    const QString account = QStringLiteral("dropbox_refresh_token");

    EXPECT_FALSE(await(keychain.load(account)).has_value());
    EXPECT_TRUE(await(keychain.save(account, QStringLiteral("first"))));
    EXPECT_TRUE(await(keychain.save(account, QStringLiteral("second 秘密"))));
    // The second save must replace the first, and non-ASCII text must come back unchanged.
    EXPECT_EQ(await(keychain.load(account)), std::optional<QString>(QStringLiteral("second 秘密")));
    EXPECT_FALSE(await(keychain.load(QStringLiteral("another"))).has_value()) << "items are kept by account";

    EXPECT_TRUE(await(keychain.remove(account)));
    EXPECT_FALSE(await(keychain.load(account)).has_value());
    EXPECT_TRUE(await(keychain.remove(account))) << "removing what is not there is no failure";
}

} // namespace
} // namespace karvel
