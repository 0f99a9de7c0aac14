#pragma once

#include "sync/postgres/PgConnection.h"

namespace karvel {

// What the server's administrator does, connected as a role that may create roles and
// schemas. Identifiers are quoted by libpq and every value is a parameter or a quoted literal.
class PostgresServerAdmin {
public:
    explicit PostgresServerAdmin(const PgLogin& login);

    // Creates or upgrades the schema of schema.sql; safe to run again, also at once from two places.
    void applySchema();
    // A login role that may sync: created, or given the new password and the rights when it
    // exists. Superusers are left alone. Throws CloudError.
    void addUser(const QString& name, const QString& password);

    // Bytes `role` may keep; 0 lifts the limit.
    void setQuota(const QString& role, qint64 bytes);
    // Forgets the deletions of `role` in `zone`: tokens from before now must start again.
    void purgeDeletions(const QString& role, const QString& zone);
    void deleteZone(const QString& role, const QString& zone);

    PgConnection& connection() { return m_connection; }

private:
    PgConnection m_connection;
};

} // namespace karvel
