#pragma once

#include "sync/CloudDatabase.h"

#include <memory>

namespace karvel {

// The database the setting "cloudSync.server" names: "sqlite:///path/to/file" or a
// "postgresql://" URI. No server gives a database that answers "no account". Throws
// SyncError for text that names no server this build can use, or that holds a password
// (the settings file keeps the URI; the password belongs in the keychain). Does not connect.
std::shared_ptr<CloudDatabase> openCloudDatabase(const QString& uri, const QString& password);

} // namespace karvel
