#pragma once

#include <QString>

#include <memory>

namespace karvel::test {

// A PostgreSQL server of the test's own: a new cluster in a temporary folder, listening only
// on a free loopback port and a socket in that folder, run as an unprivileged user (the
// server refuses root), stopped and removed when the object goes.
class PostgresServer {
public:
    struct Options {
        // Off for tests (no fsync); on for benchmarks that measure what a real server does.
        bool durable = false;
        // TLS offered with a self-signed certificate made for the run (clients choose by sslmode).
        bool tls = false;
    };

    explicit PostgresServer(Options options);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // One server for the whole test process, started on first use.
    static PostgresServer& shared();

    int port() const { return m_port; }
    // postgresql://<role>@127.0.0.1:<port>/<database>, with no password in it.
    QString uri(const QString& role, const QString& database = QStringLiteral("postgres")) const;
    static QString adminRole() { return QStringLiteral("karvel_admin"); }
    const QString& adminPassword() const { return m_adminPassword; }
    // Runs a tool from the server's bin folder (psql, createdb) as the admin over TCP; returns its output.
    QString runClient(const QString& tool, const QStringList& arguments, int* exitCode = nullptr) const;
    QString binary(const QString& tool) const;

private:
    void run(const QString& tool, const QStringList& arguments) const;
    void start();
    void makeCertificate() const;
    void watchOwner() const;

    QString m_folder;
    QString m_adminPassword;
    Options m_options;
    int m_port = 0;
    bool m_running = false;
};

} // namespace karvel::test
