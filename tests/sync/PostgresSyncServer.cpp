/*
 * Creates the sync database on the shared PostgreSQL server once per process and hands out logins
 * to it. The constructor connects to "postgres" to create "karvel", then keeps an admin on
 * "karvel" that applies the schema and later adds users.
 */
#include "PostgresSyncServer.h"

#include <QRandomGenerator>
#include <QUrl>

namespace karvel::test {

namespace {

// A random 64-bit value written in base 36, so at most 13 digits and letters; used for both role
// names and passwords.
QString randomWord()
{
    return QString::number(QRandomGenerator::system()->generate64(), 36);
}

} // namespace

PostgresSyncServer::PostgresSyncServer()
    : m_server(PostgresServer::shared())
{
    // A database cannot be created from inside itself, so a temporary admin on "postgres" runs
    // CREATE DATABASE before the kept admin connects to "karvel".
    PostgresServerAdmin(adminLogin(QStringLiteral("postgres"))).connection().exec("CREATE DATABASE karvel");
    m_admin = std::make_unique<PostgresServerAdmin>(adminLogin());
    m_admin->applySchema();
}

PostgresSyncServer& PostgresSyncServer::shared()
{
    static PostgresSyncServer server;
    return server;
}

PgLogin PostgresSyncServer::adminLogin(const QString& database) const
{
    return {m_server.uri(PostgresServer::adminRole(), database), m_server.adminPassword()};
}

PgLogin PostgresSyncServer::newUser()
{
    const QString role = QStringLiteral("user_") + randomWord();
    const QString password = randomWord();
    m_admin->addUser(role, password);
    return loginFor(role, password);
}

PgLogin PostgresSyncServer::loginFor(const QString& role, const QString& password) const
{
    return {m_server.uri(role, QStringLiteral("karvel")), password};
}

QString PostgresSyncServer::roleOf(const PgLogin& login)
{
    return QUrl(login.uri).userName();
}

} // namespace karvel::test
