#pragma once

#include "PostgresServer.h"

#include "sync/postgres/PostgresServerAdmin.h"

#include <memory>

namespace karvel::test {

// The test process's PostgreSQL server with the sync schema in the database "karvel", and
// logins made for each test: one role per test keeps the tests apart by row-level security.
class PostgresSyncServer {
public:
    static PostgresSyncServer& shared();

    PostgresServer& server() { return m_server; }
    PostgresServerAdmin& admin() { return *m_admin; }
    PgLogin adminLogin(const QString& database = QStringLiteral("karvel")) const;

    // A new sync user with a random name and password.
    PgLogin newUser();
    PgLogin loginFor(const QString& role, const QString& password) const;
    static QString roleOf(const PgLogin& login);

private:
    PostgresSyncServer();

    PostgresServer& m_server;
    std::unique_ptr<PostgresServerAdmin> m_admin;
};

} // namespace karvel::test
