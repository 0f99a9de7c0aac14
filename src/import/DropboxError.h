#pragma once

#include "shared/Error.h"

namespace karvel {

// The Dropbox client's own failures, with the texts the user sees.
namespace dropboxError {

Error requestFailed(const QString& message);
Error notAuthenticated();
Error authCancelled();

} // namespace dropboxError

} // namespace karvel
