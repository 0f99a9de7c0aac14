#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace karvel {

// The password of a sync server lives only in the keychain (service "KARVEL", one item per
// server and user: "cloudSync.server user@host:port"), never in the settings file or a log.
// An item kept by earlier versions under the whole URI is still read. A SQLite file has none.
QCoro::Task<QString> readServerPassword(const QString& uri);
// `done` hears whether the keychain kept it; an empty password removes the item.
void writeServerPassword(const QString& uri, const QString& password, std::function<void(bool)> done);

} // namespace karvel
