#pragma once

#include "shared/Error.h"

#include <QUrl>

namespace karvel {

// The Dropbox client's own failures, with the texts the user sees.
namespace dropboxError {

Error requestFailed(const QString& message);
Error notAuthenticated();
Error authCancelled();
// An answer that sent the request on to a host that is not Dropbox's.
Error redirectRefused(const QUrl& target);
// A body that is not as long as its answer said.
Error downloadIncomplete(qint64 received, qint64 announced);
Error listingRepeatsItself();
Error listingTooLong(int pages);

} // namespace dropboxError

} // namespace karvel
