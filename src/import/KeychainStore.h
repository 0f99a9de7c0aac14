#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace karvel {

// Secrets kept by account name. Failures are silent: a secret that cannot be kept is simply
// not there next time. Main thread only.
class KeychainStore {
public:
    virtual ~KeychainStore() = default;

    virtual QCoro::Task<void> save(QString account, QString secret) = 0;
    virtual QCoro::Task<std::optional<QString>> load(QString account) = 0;
    virtual QCoro::Task<void> remove(QString account) = 0;
};

// The desktop's Secret Service (or KWallet) through QtKeychain, under the service "KARVEL". With
// no secret store running nothing is kept: never a plain file in its place.
class SecretServiceKeychain : public KeychainStore {
public:
    QCoro::Task<void> save(QString account, QString secret) override;
    QCoro::Task<std::optional<QString>> load(QString account) override;
    QCoro::Task<void> remove(QString account) override;
};

} // namespace karvel
