/*
 * Drives the sync-server subcommands of karvel-cli against the shared test PostgreSQL server, then
 * logs in with the roles they create to check the results. The suite creates its own cli_sync
 * database once, and every command is pointed at it through adminURI. The administrator password
 * reaches the program through the environment. cli merges standard output and error into one text,
 * so a check for a leaked password covers both streams. accountCheck turns a login into one
 * integer, so a test can compare either a status or a failure.
 */
#include "PostgresServer.h"

#include "sync/postgres/PostgresCloudDatabase.h"
#include "sync/postgres/PostgresServerAdmin.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace karvel;

namespace {

struct CliRun {
    int exitCode = -1;
    QString output;
};

// The administrator's password reaches libpq as PGPASSWORD; a new user's on standard input.
CliRun cli(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), test::PostgresServer::shared().adminPassword());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(KARVEL_CLI_PATH), arguments);
    process.write(input);
    // Closing the write channel lets the program read end of input after the password line; when
    // no input is given, it sees an empty standard input at once.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// The account check answers, or fails with the code of why the login failed.
int accountCheck(const PgLogin& login)
{
    try {
        return int(PostgresCloudDatabase(login).accountStatus());
    } catch (const CloudError& error) {
        // The code is negated so callers compare against -cloudErrorCode values, as the tests do
        // for a refused password.
        return -error.code();
    }
}

class SyncServerCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test::PostgresServer& server = test::PostgresServer::shared();
        // Runs once before the suite's tests. They all share this database, so each test runs init
        // itself before using it.
        PostgresServerAdmin({server.uri(test::PostgresServer::adminRole()), server.adminPassword()})
            .connection()
            .exec("CREATE DATABASE cli_sync");
    }
    static QString adminURI() { return test::PostgresServer::shared().uri(test::PostgresServer::adminRole(), QStringLiteral("cli_sync")); }
};

} // namespace

TEST_F(SyncServerCommand, InitTwiceThenAddUsersWhoSyncAndNothingElse)
{
    // Both runs must exit 0, so init has to accept a database that already has its setup.
    for (int run = 0; run < 2; ++run) {
        const CliRun init = cli({QStringLiteral("sync-server"), QStringLiteral("init"), adminURI()});
        ASSERT_EQ(init.exitCode, 0) << init.output.toStdString();
    }
    // A name that would break SQL built from text, and a password that would too.
    const QString name = QStringLiteral("o'neil \"x\"; DROP ROLE karvel_admin; --ユーザー");
    const QString password = QStringLiteral("p'a\"ss; --word");
    // The password goes on standard input, ended by a newline, never as an argument, and the
    // output must not echo it.
    const CliRun added = cli({QStringLiteral("sync-server"), QStringLiteral("add-user"), adminURI(), name}, password.toUtf8() + "\n");
    ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
    EXPECT_FALSE(added.output.contains(password));

    // The user's URI is built from the raw name, so a successful login proves the role was created
    // with exactly that name.
    const QString userURI = test::PostgresServer::shared().uri(name, QStringLiteral("cli_sync"));
    EXPECT_EQ(PostgresCloudDatabase({userURI, password}).accountStatus(), AccountStatus::available);
    EXPECT_EQ(accountCheck({userURI, QStringLiteral("wrong")}), -cloudErrorCode::passwordRefused);
    // Running it again sets the new password.
    ASSERT_EQ(cli({QStringLiteral("sync-server"), QStringLiteral("add-user"), adminURI(), name}, "second\n").exitCode, 0);
    EXPECT_EQ(PostgresCloudDatabase({userURI, QStringLiteral("second")}).accountStatus(), AccountStatus::available);
    EXPECT_EQ(accountCheck({userURI, password}), -cloudErrorCode::passwordRefused);

    // The new role is no administrator.
    PgConnection user({userURI, QStringLiteral("second")});
    // All three flags must be false for the role: no superuser, no role creation, no database
    // creation.
    EXPECT_EQ(user.exec("SELECT rolsuper OR rolcreaterole OR rolcreatedb FROM pg_roles WHERE rolname = current_user").boolean(0, 0),
              false);
}

TEST_F(SyncServerCommand, RefusesAnEmptyPasswordAnAdministratorAndABadURI)
{
    ASSERT_EQ(cli({QStringLiteral("sync-server"), QStringLiteral("init"), adminURI()}).exitCode, 0);
    // A lone newline is an empty password and must be refused with exit 1.
    EXPECT_EQ(cli({QStringLiteral("sync-server"), QStringLiteral("add-user"), adminURI(), QStringLiteral("empty")}, "\n").exitCode, 1);
    // Adding a user under the administrator's own role name is refused, and the message is
    // expected to mention the administrator.
    const CliRun admin = cli({QStringLiteral("sync-server"), QStringLiteral("add-user"), adminURI(), test::PostgresServer::adminRole()},
                             "taken\n");
    EXPECT_EQ(admin.exitCode, 1);
    EXPECT_TRUE(admin.output.contains(QStringLiteral("管理者"))) << admin.output.toStdString();
    EXPECT_EQ(cli({QStringLiteral("sync-server"), QStringLiteral("init"), QStringLiteral("not a uri")}).exitCode, 1);
    // A password in a URI it cannot use is not printed back.
    for (const QString& uri : {QStringLiteral("host=db password=hunter2"), QStringLiteral("mysql://me:hunter2@db/x"),
                               QStringLiteral("host=db SSLPASSWORD='hunter2'")}) {
        const CliRun refused = cli({QStringLiteral("sync-server"), QStringLiteral("init"), uri});
        EXPECT_EQ(refused.exitCode, 1) << uri.toStdString();
        EXPECT_FALSE(refused.output.contains(QStringLiteral("hunter2"))) << refused.output.toStdString();
    }
    // drop without a URI must fail; only a nonzero code is required, not exactly 1.
    EXPECT_NE(cli({QStringLiteral("sync-server"), QStringLiteral("drop")}).exitCode, 0);
}
