/*
 * Test helpers: an in-memory KeychainStore whose public hash tests seed and inspect directly. run
 * and failureOf drive a QCoro task to its end in the event loop and return its value or its
 * Error's description.
 */
#pragma once

#include "shared/KeychainStore.h"
#include "shared/Error.h"
#include "shared/EventLoopWait.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <optional>

namespace karvel::test {

// Each call finishes without suspending; save and remove report true even when nothing was there.
class MemoryKeychain : public KeychainStore {
public:
    QCoro::Task<bool> save(QString account, QString secret) override
    {
        items.insert(account, secret);
        co_return true;
    }
    // An absent account gives nullopt, distinct from a stored empty string.
    QCoro::Task<std::optional<QString>> load(QString account) override
    {
        if (!items.contains(account))
            co_return std::nullopt;
        co_return items.value(account);
    }
    QCoro::Task<bool> remove(QString account) override
    {
        items.remove(account);
        co_return true;
    }

    QHash<QString, QString> items;
};

// Passes the JSON text through unchanged as a response body.
inline QByteArray tokens(const char* json)
{
    return QByteArray(json);
}

// Runs an operation to its end in the event loop. QCoro's own waitFor never returns from a task
// that throws, so the error is caught inside the waiting coroutine.
template <typename T>
struct Outcome {
    std::optional<T> value;
    QString failure; // empty when it succeeded
};

template <typename T>
Outcome<T> run(QCoro::Task<T>&& task)
{
    Outcome<T> outcome;
    bool done = false;
    // Only Error is caught; done is set after either outcome so the wait below can end.
    auto waiter = [&]() -> QCoro::Task<> {
        try {
            outcome.value = co_await std::move(task);
        } catch (const Error& error) {
            outcome.failure = error.description();
        }
        done = true;
    };
    // The task handle stays in scope during the wait, since the waiter refers to these locals.
    auto running = waiter();
    // If the limit passes, a test failure is recorded and the outcome is returned as it stands.
    EXPECT_TRUE(waitUntil([&] { return done; }, 20000)) << "the operation ended";
    return outcome;
}

// A separate overload for void, since Outcome<void> would need std::optional<void>, which the
// language does not allow.
inline QString failureOf(QCoro::Task<void>&& task)
{
    QString failure;
    bool done = false;
    auto waiter = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const Error& error) {
            failure = error.description();
        }
        done = true;
    };
    auto running = waiter();
    EXPECT_TRUE(waitUntil([&] { return done; }, 20000)) << "the operation ended";
    return failure;
}

// Any value the task produced is discarded.
template <typename T>
QString failureOf(QCoro::Task<T>&& task)
{
    return run(std::move(task)).failure;
}

} // namespace karvel::test
