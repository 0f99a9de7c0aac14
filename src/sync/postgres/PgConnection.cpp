/*
 * Wraps libpq for the sync code. ConnectionKeywords builds the keyword and value arrays that the
 * real connection, the ping and the retry against another database all share, so every attempt
 * sees the same options. When a login fails, connectFailure asks the server again to sort the
 * failure into a refused, unverified, unreachable, password or database error. Statements go
 * through exec and check, which turn any status other than command-ok or tuples-ok into a PgError
 * that statementFailure classifies by SQLSTATE. PgTransaction sends its begin statement when
 * constructed and a ROLLBACK when destroyed, unless commit ran.
 */
#include "sync/postgres/PgConnection.h"

#include "sync/ServerHost.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <libpq-fe.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace karvel {

namespace {

// The options a connection string sets itself; empty when libpq cannot read it.
QHash<QString, QString> optionsOf(const QByteArray& uri)
{
    QHash<QString, QString> options;
    // With a null error pointer, a string libpq cannot parse gives a null array, and the map stays
    // empty.
    PQconninfoOption* parsed = PQconninfoParse(uri.constData(), nullptr);
    if (!parsed)
        return options;
    // The array ends at an entry whose keyword is null. Entries the string does not set have a
    // null val and are skipped, so the map holds only the options written in the URI.
    for (const PQconninfoOption* option = parsed; option->keyword; ++option) {
        if (option->val)
            options.insert(QString::fromUtf8(option->keyword), QString::fromUtf8(option->val));
    }
    // The caller owns the parsed array, so it is freed here once its strings have been copied into
    // QStrings.
    PQconninfoFree(parsed);
    return options;
}

// By the name the user gave: that is the name a certificate is checked against.
bool reachesAnotherMachine(const QHash<QString, QString>& options)
{
    // host is used when present, otherwise hostaddr. A list such as "h1,h2" is split, and one
    // entry that isThisMachine rejects is enough to count as remote.
    const QString hosts = options.value(QStringLiteral("host"), options.value(QStringLiteral("hostaddr")));
    for (const QString& host : hosts.split(QLatin1Char(','))) {
        if (!isThisMachine(host.trimmed()))
            return true;
    }
    return false;
}

// Keyword lists for libpq. The URI comes after the defaults so that its own options win;
// the password comes last so that one written into the URI never overrides the keychain.
// `otherDatabase` replaces the URI's database, to tell a refused login from a missing database.
class ConnectionKeywords {
public:
    // Later entries override earlier ones, and with expand_dbname set only the first dbname is
    // expanded as a connection string. The order of the add calls below therefore decides which
    // value wins.
    explicit ConnectionKeywords(const PgLogin& login, const QByteArray& otherDatabase = {})
        : m_uri(login.uri.toUtf8())
        , m_password(login.password.toUtf8())
        , m_otherDatabase(otherDatabase)
    {
        // A timeout in seconds; the URI can override it because the URI comes later.
        add("connect_timeout", "10");
        // libpq uses a fallback_application_name only when no application_name is set elsewhere.
        add("fallback_application_name", "karvel");
        // A server elsewhere proves who it is unless the URI or the environment says otherwise.
        const QHash<QString, QString> options = optionsOf(m_uri);
        // verify-full is added only when some host is remote and neither the URI nor PGSSLMODE
        // chooses a mode. Skipping it in that case also keeps a root certificate from being forced
        // on a mode the user picked.
        if (reachesAnotherMachine(options) && !options.contains(QStringLiteral("sslmode")) && qEnvironmentVariableIsEmpty("PGSSLMODE")) {
            add("sslmode", "verify-full");
            // A root certificate is supplied only when none of the URI, PGSSLROOTCERT or libpq's
            // default ~/.postgresql/root.crt would give one.
            if (!options.contains(QStringLiteral("sslrootcert")) && qEnvironmentVariableIsEmpty("PGSSLROOTCERT")
                && !QFileInfo::exists(QDir::homePath() + QStringLiteral("/.postgresql/root.crt"))) {
                add("sslrootcert", systemRootCertificates());
            }
        }
        // The whole URI is passed as the first dbname, and every caller passes expand_dbname=1, so
        // libpq expands it into its options on top of the defaults above.
        add("dbname", m_uri.constData());
        // A second dbname is read as a plain database name, and being later it replaces the URI's
        // database.
        if (!m_otherDatabase.isEmpty())
            add("dbname", m_otherDatabase.constData());
        // This comes after the URI so UTF8 always wins, which the fromUtf8 conversions elsewhere
        // rely on.
        add("client_encoding", "UTF8");
        // The password is added only when non-empty, so an empty keychain entry leaves libpq's
        // other password sources in play.
        if (!m_password.isEmpty())
            add("password", m_password.constData());
        // libpq reads both arrays up to a null keyword, so each array ends with one.
        m_keywords.push_back(nullptr);
        m_values.push_back(nullptr);
    }
    const char* const* keywords() const { return m_keywords.data(); }
    const char* const* values() const { return m_values.data(); }

private:
    // The authorities the system trusts, as libpq 16 names them; older ones take the bundle.
    static const char* systemRootCertificates()
    {
        // PQlibVersion reports major × 10000, so 160000 is version 16.0.
        constexpr int namesSystem = 160000;
        return PQlibVersion() >= namesSystem ? "system" : "/etc/ssl/certs/ca-certificates.crt";
    }

    // Only the pointers are stored, so each value must outlive this object. They are either
    // literals or point into the member byte arrays.
    void add(const char* keyword, const char* value)
    {
        m_keywords.push_back(keyword);
        m_values.push_back(value);
    }

    // These buffers own the bytes that m_values points into, so the arrays are valid only while
    // this object lives.
    QByteArray m_uri;
    QByteArray m_password;
    QByteArray m_otherDatabase;
    std::vector<const char*> m_keywords;
    std::vector<const char*> m_values;
};

// Trimming removes the newline that ends libpq's messages.
QString connectionMessage(pg_conn* connection)
{
    return QString::fromUtf8(PQerrorMessage(connection)).trimmed();
}

CloudError lostConnection(pg_conn* connection)
{
    // Used when a query cannot even be sent. The SQLSTATE is empty because there is no server
    // answer.
    return PgError(cloudErrorCode::networkFailure,
                   QStringLiteral("同期サーバーとの接続が切れました: ") + connectionMessage(connection), QString());
}

PgError statementFailure(pg_conn* connection, const PGresult* result)
{
    // result may be null when there is no answer at all or an escape fails, and then the text
    // comes from the connection.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString sqlState = state ? QString::fromLatin1(state) : QString();
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString message = primary ? QString::fromUtf8(primary) : connectionMessage(connection);
    // Connection exceptions (08), a server shutting down (57) and a dead socket.
    if (PQstatus(connection) == CONNECTION_BAD || sqlState.isEmpty() || sqlState.startsWith(QLatin1String("08"))
        || sqlState.startsWith(QLatin1String("57"))) {
        return PgError(cloudErrorCode::networkFailure, QStringLiteral("同期サーバーとの接続が切れました: ") + message, sqlState);
    }
    // Both codes map to quotaExceeded, and the SQLSTATE is kept for the caller.
    if (sqlState == QLatin1String("KV025") || sqlState == QLatin1String("53100"))
        return PgError(cloudErrorCode::quotaExceeded, QStringLiteral("同期サーバーの容量を超えます。"), sqlState);
    return PgError(cloudErrorCode::internalError, QStringLiteral("同期サーバーの操作に失敗しました: ") + message, sqlState);
}

QString serverOf(pg_conn* connection)
{
    const QString host = QString::fromUtf8(PQhost(connection));
    const QString port = QString::fromUtf8(PQport(connection));
    // A host starting with '/' is a Unix-socket directory, so it is named as this computer rather
    // than shown as a path.
    if (host.startsWith(QLatin1Char('/')))
        return QStringLiteral("このコンピューター");
    // Example: host "db" and port "5433" give "db:5433".
    return port.isEmpty() ? host : host + QLatin1Char(':') + port;
}

// Whether the same login is accepted by another database of the server.
bool acceptedElsewhere(const PgLogin& login, pg_conn* failed)
{
    // The probe uses another database than the one that failed: postgres, or template1 when
    // postgres itself was refused.
    const QByteArray other = QByteArray(PQdb(failed)) == "postgres" ? "template1" : "postgres";
    const ConnectionKeywords keywords(login, other);
    // This is a blocking connect with the same options except dbname. Only its status matters, and
    // it is closed right away.
    pg_conn* probe = PQconnectdbParams(keywords.keywords(), keywords.values(), 1);
    const bool accepted = PQstatus(probe) == CONNECTION_OK;
    PQfinish(probe);
    return accepted;
}

// Why a connection failed, in words that say what to do. The server's refusals carry no code
// libpq hands out, so the cause is found by asking again: a ping, then another database.
CloudError connectFailure(const PgLogin& login, pg_conn* failed)
{
    // Both values are read from the failed connection, which the caller finishes only after this
    // returns.
    const QString message = connectionMessage(failed);
    const QString server = serverOf(failed);
    const ConnectionKeywords keywords(login);
    // A ping that does not get PQPING_OK means the server could not be reached or would not accept
    // connections. A ping that succeeds means it answered and refused this login.
    if (PQpingParams(keywords.keywords(), keywords.values(), 1) != PQPING_OK) {
        // libpq words a refused connection as strerror does, in the same language.
        if (message.contains(QString::fromLocal8Bit(std::strerror(ECONNREFUSED)))) {
            return CloudError(cloudErrorCode::connectionRefused,
                              QStringLiteral("同期サーバー（%1）が接続を拒否しました。サーバーが動いているか、ホスト名とポート番号が合っているかを確かめてください。").arg(server));
        }
        // libpq names TLS in every language it speaks; a failed verification is no network fault.
        if (message.contains(QLatin1String("SSL"))) {
            return CloudError(cloudErrorCode::serverNotVerified,
                              QStringLiteral("同期サーバー（%1）の証明書を確かめられなかったため、接続しませんでした（%2）。"
                                             "サーバーの証明書がURIのホスト名のものか、認証局の証明書が ~/.postgresql/root.crt "
                                             "かシステムにあるかを確かめてください。")
                                  .arg(server, message));
        }
        return CloudError(cloudErrorCode::networkUnavailable, QStringLiteral("同期サーバー（%1）に接続できませんでした: %2").arg(server, message));
    }
    // The server asked for a password and none was sent.
    if (PQconnectionNeedsPassword(failed)) {
        return CloudError(cloudErrorCode::passwordRefused,
                          QStringLiteral("同期サーバー（%1）にはパスワードが要ります。設定タブでパスワードを入れてください。").arg(server));
    }
    // This is checked before the password case: if the same credentials open another database, the
    // credentials are fine and the database is the problem.
    if (acceptedElsewhere(login, failed)) {
        return CloudError(cloudErrorCode::databaseNotFound,
                          QStringLiteral("同期サーバー（%1）にデータベース「%2」がないか、このユーザーには使えません。URIのデータベース名を確かめてください。")
                              .arg(server, QString::fromUtf8(PQdb(failed))));
    }
    // A password was sent and the login was refused for both databases.
    if (PQconnectionUsedPassword(failed)) {
        return CloudError(cloudErrorCode::passwordRefused,
                          QStringLiteral("同期サーバー（%1）がパスワードを受け付けませんでした。ユーザー名とパスワードを確かめてください。").arg(server));
    }
    return CloudError(cloudErrorCode::internalError, QStringLiteral("同期サーバー（%1）が接続を受け付けませんでした: %2").arg(server, message));
}

// Parallel arrays for PQexecParams and PQsendQueryParams. values points into the PgParam byte
// arrays, so an instance must not outlive its list. Lengths matter only for binary values; text
// values rely on QByteArray's terminating NUL.
struct Parameters {
    explicit Parameters(const QList<PgParam>& params)
    {
        for (const PgParam& param : params) {
            values.push_back(param.value.constData());
            lengths.push_back(int(param.value.size()));
            formats.push_back(param.binary ? 1 : 0);
        }
    }
    int count() const { return int(values.size()); }

    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
};

// The escape functions return a libpq-allocated string, or null on failure. A null turns into a
// statementFailure built from the connection's message; otherwise the string is copied and then
// freed with PQfreemem.
QString escaped(pg_conn* connection, char* text)
{
    if (!text)
        throw statementFailure(connection, nullptr);
    const QString result = QString::fromUtf8(text);
    PQfreemem(text);
    return result;
}

} // namespace

// PQclear is the deleter, so copies of a PgResult share one result, which is cleared when the last
// copy goes.
PgResult::PgResult(pg_result* result)
    : m_result(result, &PQclear)
{
}

int PgResult::rows() const
{
    // Row and column indexes are 0-based, as in libpq.
    return PQntuples(m_result.get());
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

QString PgResult::text(int row, int column) const
{
    // The explicit length stops the text from being cut at an embedded NUL.
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

QByteArray PgResult::bytes(int row, int column) const
{
    // The bytes are copied, so the array outlives the result.
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

PgResult PgConnection::check(PgResult result)
{
    // A null result gives PGRES_FATAL_ERROR, so allocation failures also throw, with the
    // connection's message.
    const ExecStatusType status = PQresultStatus(result.handle());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw statementFailure(m_connection, result.handle());
    return result;
}

PgConnection::PgConnection(const PgLogin& login)
{
    const ConnectionKeywords keywords(login);
    // expand_dbname=1 makes libpq expand the URI that sits in dbname.
    m_connection = PQconnectdbParams(keywords.keywords(), keywords.values(), 1);
    // A null return means libpq could not allocate the connection object.
    if (!m_connection)
        throw CloudError(cloudErrorCode::networkUnavailable, QStringLiteral("同期サーバーに接続できませんでした。"));
    if (PQstatus(m_connection) != CONNECTION_OK) {
        // The failure is diagnosed before PQfinish because connectFailure reads host, port,
        // database and password flags from this connection. The destructor does not run after a
        // constructor throws, so the connection is finished here.
        const CloudError failure = connectFailure(login, m_connection);
        PQfinish(m_connection);
        throw failure;
    }
}

PgConnection::~PgConnection()
{
    PQfinish(m_connection);
}

bool PgConnection::isBroken() const
{
    // Any state other than OK counts, including a socket drop that libpq has already noticed.
    return PQstatus(m_connection) != CONNECTION_OK;
}

PgResult PgConnection::exec(const char* sql, const QList<PgParam>& params)
{
    const Parameters bound(params);
    // Null parameter types let the server infer them. Result format 0 asks for text, which
    // PgResult's text, number and boolean readers expect.
    PgResult result(PQexecParams(m_connection, sql, bound.count(), nullptr, bound.values.data(), bound.lengths.data(),
                                 bound.formats.data(), 0));
    return check(std::move(result));
}

void PgConnection::execScript(const char* sql)
{
    // PQexec can run several semicolon-separated statements. If one fails, the returned result is
    // that failure.
    check(PgResult(PQexec(m_connection, sql)));
}

void PgConnection::streamBinary(const char* sql, const QList<PgParam>& params,
                                const std::function<void(const QByteArray&)>& row)
{
    const Parameters bound(params);
    // Result format 1 makes every column arrive in binary form.
    if (!PQsendQueryParams(m_connection, sql, bound.count(), nullptr, bound.values.data(), bound.lengths.data(),
                           bound.formats.data(), 1)) {
        throw lostConnection(m_connection);
    }
    // Single-row mode has to be chosen right after the send, before the first PQgetResult.
    PQsetSingleRowMode(m_connection);
    std::optional<CloudError> failure;
    // Every result is read to the end, also after a failure, so the connection stays usable.
    while (PGresult* result = PQgetResult(m_connection)) {
        const ExecStatusType status = PQresultStatus(result);
        // In single-row mode each row comes as PGRES_SINGLE_TUPLE, followed by a zero-row
        // PGRES_TUPLES_OK, then null.
        if (status == PGRES_SINGLE_TUPLE && !failure) {
            try {
                // fromRawData does not copy, so the bytes are valid only until PQclear below, and
                // the callback must copy whatever it keeps.
                row(QByteArray::fromRawData(PQgetvalue(result, 0, 0), PQgetlength(result, 0, 0)));
            } catch (const CloudError& error) {
                // Only CloudError is caught. After it, the remaining rows are still read but no
                // longer passed on.
                failure = error;
            }
        } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && !failure) {
            failure = statementFailure(m_connection, result);
        }
        PQclear(result);
    }
    // The error is thrown only after PQgetResult returns null, when the connection is idle again.
    if (failure)
        throw *failure;
}

QString PgConnection::quoteIdentifier(const QString& identifier) const
{
    const QByteArray utf8 = identifier.toUtf8();
    // The returned text already includes the surrounding double quotes.
    return escaped(m_connection, PQescapeIdentifier(m_connection, utf8.constData(), size_t(utf8.size())));
}

QString PgConnection::quoteLiteral(const QString& literal) const
{
    const QByteArray utf8 = literal.toUtf8();
    // The returned text includes the single quotes, and libpq adds an E prefix when it escapes
    // backslashes.
    return escaped(m_connection, PQescapeLiteral(m_connection, utf8.constData(), size_t(utf8.size())));
}

QByteArray PgConnection::encryptPassword(const QString& password, const QString& role)
{
    // A null algorithm makes libpq follow the server's password_encryption setting, which it may
    // query on this connection. The temporary UTF-8 arrays live until the end of the full
    // expression.
    char* verifier = PQencryptPasswordConn(m_connection, password.toUtf8().constData(), role.toUtf8().constData(), nullptr);
    if (!verifier)
        throw statementFailure(m_connection, nullptr);
    const QByteArray result(verifier);
    PQfreemem(verifier);
    return result;
}

ConnectionSecurity PgConnection::security() const
{
    // Without TLS, a connection to this machine is told apart from a plain-text one to another
    // machine.
    if (PQsslInUse(m_connection))
        return ConnectionSecurity::encrypted;
    return isThisMachine(QString::fromUtf8(PQhost(m_connection))) ? ConnectionSecurity::thisMachine
                                                                   : ConnectionSecurity::unencrypted;
}

PgTransaction::PgTransaction(PgConnection& connection, const char* begin)
    : m_connection(connection)
{
    // If the begin statement throws, no object exists, so no rollback follows.
    m_connection.exec(begin);
}

PgTransaction::~PgTransaction()
{
    // The result is cleared and any error is ignored so the destructor never throws. A broken
    // connection gets no ROLLBACK at all.
    if (m_open && !m_connection.isBroken())
        PQclear(PQexec(m_connection.handle(), "ROLLBACK"));
}

void PgTransaction::commit()
{
    // If COMMIT throws, m_open stays true and the destructor sends ROLLBACK, provided the
    // connection still works.
    m_connection.exec("COMMIT");
    m_open = false;
}

} // namespace karvel
