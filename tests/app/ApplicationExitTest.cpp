/*
 * Starts the built application in an isolated environment and waits for its instance socket to
 * appear in a private runtime folder. It then sends one termination signal and expects the process
 * to exit normally with code 0 and remove its socket. The test runs once for each of SIGTERM,
 * SIGINT and SIGHUP.
 */
#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

namespace {

QStringList instanceSockets(const QString& runtime)
{
    // Instance sockets are found by name prefix. QDir::System is needed because socket files are
    // not listed as ordinary files.
    return QDir(runtime).entryList({QStringLiteral("karvel-instance*")}, QDir::System | QDir::Files);
}

// A logout or `kill` (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP): the window ends as
// if closed, and the next start finds no socket of a window that is gone.
class ApplicationExit : public ::testing::TestWithParam<int> {};

TEST_P(ApplicationExit, ATerminationSignalEndsTheApplicationNormallyAndRemovesItsSocket)
{
    const QString root = karvel::test::TestEnvironment::instance().makeFolder(QStringLiteral("application-exit-%1").arg(GetParam()));
    const QString runtime = root + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    // Owner-only permissions, which is what an XDG runtime folder is expected to have.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess application;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Data, config, cache and home all point inside the test folder, so the run touches no real
    // user files.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"})
        environment.insert(QString::fromLatin1(name), root + QLatin1Char('/') + QString::fromLatin1(name));
    application.setProcessEnvironment(environment);
    application.start(QStringLiteral(KARVEL_APP_PATH), {});
    ASSERT_TRUE(application.waitForStarted());

    const QDeadlineTimer deadline(60000);
    // Polls for up to 60 s, stopping early if the process dies, so a crash fails the next
    // assertion instead of hanging the test.
    while (instanceSockets(runtime).isEmpty() && application.state() == QProcess::Running && !deadline.hasExpired())
        QThread::msleep(50);
    ASSERT_EQ(instanceSockets(runtime).size(), 1);

    ::kill(pid_t(application.processId()), GetParam());
    // A normal exit with code 0 shows the signal was handled as an orderly quit rather than ending
    // the process.
    ASSERT_TRUE(application.waitForFinished(30000));
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);
    EXPECT_TRUE(instanceSockets(runtime).isEmpty()) << instanceSockets(runtime).join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, ApplicationExit, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

} // namespace
