#pragma once

#include <QStringList>

namespace karvel::cli {

// For the sync server's administrator, connected as a role that may create roles and schemas
// (its password through libpq: PGPASSWORD or ~/.pgpass):
// sync-server init URI (creates or upgrades the schema) and sync-server add-user URI NAME
// (the new role's password is read from standard input, never from the command line).
int runSyncServerCommand(const QStringList& words);

} // namespace karvel::cli
