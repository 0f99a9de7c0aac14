#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace karvel {

// Secrets kept by account name. Nothing throws: save and remove tell whether the store did it,
// and a secret that cannot be read is simply not there. Main thread only.
class KeychainStore {
public:
    virtual ~KeychainStore() = default;

    virtual QCoro::Task<bool> save(QString account, QString secret) = 0;
    virtual QCoro::Task<std::optional<QString>> load(QString account) = 0;
    // True also when there was nothing to remove.
    virtual QCoro::Task<bool> remove(QString account) = 0;
};

// The desktop's Secret Service (or KWallet) through QtKeychain, under the service "KARVEL". With
// no secret store running nothing is kept: never a plain file in its place.
class SecretServiceKeychain : public KeychainStore {
public:
    QCoro::Task<bool> save(QString account, QString secret) override;
    QCoro::Task<std::optional<QString>> load(QString account) override;
    QCoro::Task<bool> remove(QString account) override;
};

} // namespace karvel
