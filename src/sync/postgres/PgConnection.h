#pragma once

#include "sync/CloudDatabase.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

struct pg_conn;
struct pg_result;

namespace karvel {

// One value bound to a statement parameter: text, or bytes sent in binary form.
struct PgParam {
    QByteArray value;
    bool binary = false;

    static PgParam text(const QString& text) { return {text.toUtf8(), false}; }
    static PgParam number(qint64 number) { return {QByteArray::number(number), false}; }
    static PgParam bytes(const QByteArray& bytes) { return {bytes, true}; }
};

class PgResult {
public:
    explicit PgResult(pg_result* result);

    int rows() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    qint64 number(int row, int column) const { return text(row, column).toLongLong(); }
    bool boolean(int row, int column) const { return text(row, column) == QLatin1String("t"); }
    pg_result* handle() const { return m_result.get(); }

private:
    std::shared_ptr<pg_result> m_result;
};

// How a server is reached: the URI (sslmode and the other libpq options pass through) and
// the password from the keychain, handed to libpq as a keyword so it never shows in the URI.
struct PgLogin {
    QString uri;
    QString password;
};

// One libpq connection. Every statement is sent with PQexecParams: values reach the server
// as parameters, never inside the SQL text. Failures throw CloudError with the sync codes.
class PgConnection {
public:
    // Throws CloudError saying why the login failed: connectionRefused, networkUnavailable,
    // passwordRefused or databaseNotFound. A server on another machine is reached with
    // sslmode=verify-full unless the URI (or PGSSLMODE) names a mode.
    explicit PgConnection(const PgLogin& login);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool isBroken() const;
    ConnectionSecurity security() const;
    PgResult exec(const char* sql, const QList<PgParam>& params = {});
    void exec(const QString& sql) { exec(sql.toUtf8().constData()); }
    // Several statements of fixed text (the schema), with no values in them.
    void execScript(const char* sql);
    // Runs a query whose rows arrive one at a time, each column in binary form; `row` sees
    // the first column of each. Keeps only one row in memory.
    void streamBinary(const char* sql, const QList<PgParam>& params, const std::function<void(const QByteArray&)>& row);
    QString quoteIdentifier(const QString& identifier) const;
    QString quoteLiteral(const QString& literal) const;
    // A password verifier for `role` computed here, so the password never reaches the server
    // (or its statement log) in clear.
    QByteArray encryptPassword(const QString& password, const QString& role);
    pg_conn* handle() const { return m_connection; }

private:
    PgResult check(PgResult result);

    pg_conn* m_connection = nullptr;
};

// An error carrying the server's SQLSTATE, for the administration tools.
class PgError : public CloudError {
public:
    PgError(int code, QString description, QString sqlState)
        : CloudError(code, std::move(description)), m_sqlState(std::move(sqlState)) {}
    const QString& sqlState() const { return m_sqlState; }

private:
    QString m_sqlState;
};

// Rolls back unless committed; a broken connection is left alone.
class PgTransaction {
public:
    PgTransaction(PgConnection& connection, const char* begin = "BEGIN");
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void commit();

private:
    PgConnection& m_connection;
    bool m_open = true;
};

} // namespace karvel
