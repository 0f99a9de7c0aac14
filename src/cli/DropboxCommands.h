#pragma once

#include <QStringList>

namespace karvel::cli {

// dropbox auth-url | finish REDIRECT_URL | ls [PATH] [--json] | import PATH... | signout: the
// Dropbox browser's road from a terminal, with the same keychain item and settings.
int runDropboxCommand(const QStringList& words);

} // namespace karvel::cli
