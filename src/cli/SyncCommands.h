#pragma once

#include <QStringList>

namespace karvel::cli {

// settings get KEY | settings set KEY VALUE ("true"/"false" are stored as Booleans).
int runSettingsCommand(const QStringList& words);
// sync [--json]: one pass as the application runs it; sync reset.
int runSyncCommand(const QStringList& words);

} // namespace karvel::cli
