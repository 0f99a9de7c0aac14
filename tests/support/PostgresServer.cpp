/*
 * Runs a throwaway PostgreSQL cluster of the test's own in a fresh temporary folder, using the
 * server tools under binFolder. The constructor makes the folder, runs initdb with a random admin
 * password passed through a file that is then removed, makes a TLS certificate when asked and
 * starts the server on a free loopback port. The destructor stops the server and removes the
 * folder. When the test runs as root, each server tool runs as the user nobody, and the folder and
 * files it needs are handed to that user; clients reach the server through uri() and runClient().
 */
#include "PostgresServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace karvel::test {

namespace {

const QString binFolder = QStringLiteral("/usr/lib/postgresql/15/bin");

bool isRoot()
{
    return geteuid() == 0;
}

// A port nobody listens on right now; the start retries if another process takes it first.
int freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The zeroed address asks for port 0, which lets the kernel pick a free port for getsockname
    // to read back.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            close(fd);
        throw std::runtime_error("no free loopback port");
    }
    // The socket is closed before the server binds, so another process can take the port in
    // between; start() retries for that case.
    close(fd);
    return ntohs(address.sin_port);
}

// The folder must be reachable by the server's user: as root, outside the test's private
// temporary folder and owned by "nobody".
QString makeServerFolder()
{
    QByteArray pattern = ((isRoot() ? QStringLiteral("/tmp") : QDir::tempPath()) + QStringLiteral("/karvel-pg-XXXXXX")).toLocal8Bit();
    // mkdtemp replaces the Xs in place and creates a folder only its owner can enter, hence the
    // chown below when running as root.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create the PostgreSQL folder");
    if (isRoot()) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || chown(pattern.constData(), nobody->pw_uid, nobody->pw_gid) != 0)
            throw std::runtime_error("cannot hand the PostgreSQL folder to nobody");
    }
    return QString::fromLocal8Bit(pattern);
}

} // namespace

PostgresServer::PostgresServer(Options options)
    : m_folder(makeServerFolder())
    , m_adminPassword(QString::number(QRandomGenerator::system()->generate64(), 36))
    , m_options(options)
{
    const QString passwordFile = m_folder + QStringLiteral("/admin-password");
    {
        // Scoped so the file is closed and written out before initdb reads it.
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(m_adminPassword.toUtf8()) < 0)
            throw std::runtime_error("cannot write the admin password file");
    }
    if (isRoot()) {
        const passwd* nobody = getpwnam("nobody");
        if (chown(QFile::encodeName(passwordFile).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
            throw std::runtime_error("cannot hand the password file to nobody");
    }
    // The admin role takes its password from the file, and scram-sha-256 makes each connection
    // give one; --no-sync skips flushing the new cluster to disk.
    run(QStringLiteral("initdb"), {QStringLiteral("-D"), m_folder + QStringLiteral("/data"), QStringLiteral("-U"), adminRole(),
                                   QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("--auth=scram-sha-256"),
                                   QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")});
    // From here the password lives only in m_adminPassword, which runClient passes on.
    QFile::remove(passwordFile);
    if (m_options.tls)
        makeCertificate();
    start();
}

PostgresServer::~PostgresServer()
{
    if (m_running) {
        try {
            // A fast stop ends open sessions. A failure is swallowed because a destructor must not
            // throw and the folder still has to be removed.
            run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_folder + QStringLiteral("/data"), QStringLiteral("-m"),
                                           QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
        } catch (const std::exception&) {
        }
    }
    QDir(m_folder).removeRecursively();
}

PostgresServer& PostgresServer::shared()
{
    // Built on first use and kept for the rest of the process, without durability and with TLS.
    static PostgresServer server(Options{.durable = false, .tls = true});
    return server;
}

void PostgresServer::start()
{
    // -k puts the server's Unix socket in the folder rather than in a system one.
    QStringList settings{QStringLiteral("-c listen_addresses=127.0.0.1"), QStringLiteral("-k ") + m_folder,
                         QStringLiteral("-c max_connections=60")};
    if (m_options.tls) {
        settings << QStringLiteral("-c ssl=on -c ssl_cert_file=%1/server.crt -c ssl_key_file=%1/server.key").arg(m_folder);
    }
    // Without durability the server skips flushing to disk, trading crash safety for speed.
    if (!m_options.durable)
        settings << QStringLiteral("-c fsync=off -c synchronous_commit=off -c full_page_writes=off");
    // Each attempt takes a fresh port; a failure on the third is rethrown.
    for (int attempt = 0;; ++attempt) {
        m_port = freeLoopbackPort();
        try {
            run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_folder + QStringLiteral("/data"), QStringLiteral("-l"),
                                           m_folder + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                                           QStringLiteral("60"), QStringLiteral("-o"),
                                           settings.join(QLatin1Char(' ')) + QStringLiteral(" -p ") + QString::number(m_port),
                                           QStringLiteral("start")});
            m_running = true;
            // Started only after a successful start.
            watchOwner();
            return;
        } catch (const std::exception&) {
            if (attempt == 2)
                throw;
        }
    }
}

// A crashed test never runs its destructors: a detached watcher stops the server and removes
// its folder once this process is gone.
void PostgresServer::watchOwner() const
{
    const QString stop = (isRoot() ? QStringLiteral("runuser -u nobody -- ") : QString()) + binary(QStringLiteral("pg_ctl"));
    // Positional arguments of the script: $0 names the process and $1 is this process's id, polled
    // each second with kill -0. $2 is the stop command, left unquoted so that with runuser it
    // splits into words, and $3 is the folder. An immediate stop is enough since the data is
    // thrown away.
    QProcess::startDetached(QStringLiteral("sh"),
                            {QStringLiteral("-c"),
                             QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 1; done; "
                                            "$2 -D \"$3/data\" -m immediate stop >/dev/null 2>&1; rm -rf \"$3\""),
                             QStringLiteral("karvel-pg-watch"), QString::number(QCoreApplication::applicationPid()), stop,
                             m_folder});
}

void PostgresServer::makeCertificate() const
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // -nodes leaves the key unencrypted so the server can load it without a passphrase; the common
    // name is the address uri() connects to.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-x509"), QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-nodes"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), m_folder + QStringLiteral("/server.key"),
                   QStringLiteral("-out"), m_folder + QStringLiteral("/server.crt")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + openssl.readAll().toStdString());
    // The server insists on a private key only its own user can read.
    for (const char* name : {"/server.key", "/server.crt"}) {
        const QByteArray path = QFile::encodeName(m_folder + QLatin1String(name));
        chmod(path.constData(), 0600);
        if (isRoot()) {
            const passwd* nobody = getpwnam("nobody");
            if (chown(path.constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                throw std::runtime_error("cannot hand the certificate to nobody");
        }
    }
}

QString PostgresServer::binary(const QString& tool) const
{
    return binFolder + QLatin1Char('/') + tool;
}

void PostgresServer::run(const QString& tool, const QStringList& arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the tool's temporary files and working folder into the server folder, which as root
    // has been handed to nobody.
    environment.insert(QStringLiteral("TMPDIR"), m_folder);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // As root the tool runs as nobody via runuser, since the PostgreSQL server will not run as
    // root.
    if (isRoot())
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), binary(tool)} + arguments);
    else
        process.start(binary(tool), arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QFile log(m_folder + QStringLiteral("/server.log"));
        // The server's log, when there is one, is appended to the error after the tool's own
        // output.
        const QByteArray serverLog = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        throw std::runtime_error((tool + QStringLiteral(" failed: ")).toStdString() + process.readAll().toStdString()
                                 + serverLog.toStdString());
    }
}

// The URI holds no password; a client gets it from PGPASSWORD, as runClient sets it. The port is
// the one taken by the last start.
QString PostgresServer::uri(const QString& role, const QString& database) const
{
    // Concatenated, not arg(): an encoded name holds '%' signs of its own.
    return QStringLiteral("postgresql://") + QString::fromLatin1(QUrl::toPercentEncoding(role))
           + QStringLiteral("@127.0.0.1:") + QString::number(m_port) + QLatin1Char('/')
           + QString::fromLatin1(QUrl::toPercentEncoding(database));
}

QString PostgresServer::runClient(const QString& tool, const QStringList& arguments, int* exitCode) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The client authenticates as admin with the password from its environment, which keeps it off
    // the argument list.
    environment.insert(QStringLiteral("PGPASSWORD"), m_adminPassword);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(binary(tool), arguments);
    process.waitForFinished(600000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Output and errors together, since the channels are merged.
    return QString::fromUtf8(process.readAll());
}

} // namespace karvel::test
