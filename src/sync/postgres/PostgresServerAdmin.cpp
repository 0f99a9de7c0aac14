/*
 * Carries out the administrator's tasks on the sync schema through one PgConnection that the
 * object holds for its whole life. applySchema runs the built-in schema script under a
 * transaction-scoped advisory lock. addUser creates or updates a login role and grants it the sync
 * group and the right to connect. The quota, purge and zone tasks work on rows keyed by owner role
 * and zone name. Each task with several statements runs inside a PgTransaction that is committed
 * as its last step.
 */
#include "sync/postgres/PostgresServerAdmin.h"

#include "sync/postgres/SchemaSql.h"

namespace karvel {

namespace {

// Any number will do, as long as every init takes the same one.
constexpr qint64 schemaLock = 0x4b6172766c53796e;

CloudError refused(const QString& text)
{
    return CloudError(cloudErrorCode::invalidArguments, text);
}

} // namespace

PostgresServerAdmin::PostgresServerAdmin(const PgLogin& login)
    : m_connection(login)
{
}

void PostgresServerAdmin::applySchema()
{
    PgTransaction transaction(m_connection);
    // The advisory lock is held until commit or rollback, so a second applySchema waits here until
    // the first has run its whole script.
    m_connection.exec("SELECT pg_advisory_xact_lock($1)", {PgParam::number(schemaLock)});
    m_connection.execScript(postgresSchemaSql);
    transaction.commit();
}

void PostgresServerAdmin::addUser(const QString& name, const QString& password)
{
    // The limit counts UTF-8 bytes, not characters: 21 three-byte characters make 63 bytes and
    // pass, while 22 of them make 66 bytes and are refused.
    if (name.isEmpty() || name.toUtf8().size() > 63)
        throw refused(QStringLiteral("ユーザー名は1〜63バイトで指定してください。"));
    if (password.isEmpty())
        throw refused(QStringLiteral("パスワードが空です。標準入力から渡してください。"));
    const QString role = m_connection.quoteIdentifier(name);
    // The verifier is built before the transaction begins and is spliced in as a quoted literal,
    // because the role statements below are assembled as text.
    const QString verifier = m_connection.quoteLiteral(QString::fromUtf8(m_connection.encryptPassword(password, name)));
    PgTransaction transaction(m_connection);
    const PgResult existing = m_connection.exec("SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = $1", {PgParam::text(name)});
    // An existing superuser is refused before any ALTER ROLE runs; the throw leaves the
    // transaction uncommitted.
    if (existing.rows() > 0 && existing.boolean(0, 0))
        throw refused(QStringLiteral("「%1」は管理者のロールなので変更しません。").arg(name));
    m_connection.exec((existing.rows() > 0 ? QStringLiteral("ALTER ROLE ") : QStringLiteral("CREATE ROLE ")) + role
                      + QStringLiteral(" LOGIN PASSWORD ") + verifier);
    m_connection.exec(QStringLiteral("GRANT karvel_sync_users TO ") + role);
    // The connect right is granted on whichever database this connection is using.
    const PgResult database = m_connection.exec("SELECT current_database()");
    m_connection.exec(QStringLiteral("GRANT CONNECT ON DATABASE ") + m_connection.quoteIdentifier(database.text(0, 0))
                      + QStringLiteral(" TO ") + role);
    transaction.commit();
}

void PostgresServerAdmin::setQuota(const QString& role, qint64 bytes)
{
    m_connection.exec("INSERT INTO karvel_sync.quotas (owner, bytes) VALUES ($1, $2) "
                      "ON CONFLICT (owner) DO UPDATE SET bytes = excluded.bytes",
                      {PgParam::text(role), PgParam::number(bytes)});
}

void PostgresServerAdmin::purgeDeletions(const QString& role, const QString& zone)
{
    PgTransaction transaction(m_connection);
    const QList<PgParam> key{PgParam::text(role), PgParam::text(zone)};
    // Locks the zone row, so other work on that zone waits until the purge commits; for an absent
    // zone the UPDATE below finds no row.
    m_connection.exec("SELECT 1 FROM karvel_sync.zones WHERE owner = $1 AND name = $2 FOR UPDATE", key);
    m_connection.exec("DELETE FROM karvel_sync.records WHERE owner = $1 AND zone = $2 AND deleted", key);
    m_connection.exec("UPDATE karvel_sync.zones SET purged_through = counter WHERE owner = $1 AND name = $2", key);
    transaction.commit();
}

void PostgresServerAdmin::deleteZone(const QString& role, const QString& zone)
{
    m_connection.exec("DELETE FROM karvel_sync.zones WHERE owner = $1 AND name = $2", {PgParam::text(role), PgParam::text(zone)});
}

} // namespace karvel
