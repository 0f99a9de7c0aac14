/*
 * Tests the single-instance machinery. SingleInstance listens on a Unix socket at a path, and
 * later processes forward their arguments to it. TerminationSignal turns SIGTERM into a Qt signal.
 * OpenRequests separates incoming arguments into sign-in redirects and files for the window.
 * Several tests stress the listener with raw sockets: idle connections, a flood near the
 * descriptor limit, an accept that fails, and messages that announce huge lengths. Each of these
 * then checks that the listener still receives a normal forward.
 */
#include "app/OpenRequests.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignal.h"
#include "import/SignInRedirects.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

// The static QML plugins are imported so that the Karvel.App module used by the OpenRequests QML
// test can be resolved.
Q_IMPORT_QML_PLUGIN(Karvel_AppPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlaylistsPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_ImportPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_SyncPlugin)

namespace karvel {
namespace {

// Each test gets its own folder, so socket paths never collide between tests.
QString socketPath(const char* name)
{
    return test::TestEnvironment::instance().makeFolder(QString::fromLatin1(name)) + QStringLiteral("/instance");
}

TEST(SingleInstance, ASecondProcessHandsItsArgumentsToTheFirst)
{
    const QString path = socketPath("instance-forward");
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);

    // Non-ASCII text, an embedded newline and an empty string check that arguments arrive exactly
    // as sent, without being split on lines or dropping the empty one.
    const QStringList arguments{QStringLiteral("/music/朝の歌.mp3"), QStringLiteral("/music/line\nbreak.wav"), QString()};
    SingleInstance later(path);
    ASSERT_TRUE(later.forwardToRunning(arguments));
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.first().first().toStringList(), arguments);
}

TEST(SingleInstance, WithNobodyRunningTheProcessRunsItself)
{
    SingleInstance alone(socketPath("instance-alone"));
    // With no listener, forwarding fails within the 200 ms timeout, and the process may then
    // listen itself.
    EXPECT_FALSE(alone.forwardToRunning({QStringLiteral("/music/a.mp3")}, 200));
    EXPECT_TRUE(alone.listen());
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceIsTakenOver)
{
    const QString path = socketPath("instance-stale");
    // Makes a stale socket file by hand: it is bound to the path but never listening, so
    // connecting to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = path.toLocal8Bit();
    std::strncpy(address.sun_path, native.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd); // bound, never listening: what a killed process leaves behind

    SingleInstance next(path);
    // Forwarding to the stale file fails. listen must then take over the path rather than fail
    // because the file exists.
    EXPECT_FALSE(next.forwardToRunning({}, 200));
    ASSERT_TRUE(next.listen());
    QSignalSpy received(&next, &SingleInstance::argumentsReceived);
    ASSERT_TRUE(SingleInstance(path).forwardToRunning({QStringLiteral("/x.mp3")}));
    EXPECT_TRUE(received.wait(5000));
}

sockaddr_un addressOf(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // Copies at most sizeof - 1 bytes. The zero-initialised struct supplies the terminating NUL.
    std::strncpy(address.sun_path, native.constData(), sizeof(address.sun_path) - 1);
    return address;
}

// A client that never says anything, connected while the running instance's loop turns.
int connectIdle(const QString& path)
{
    const sockaddr_un address = addressOf(path);
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // Non-blocking, so a full backlog gives EAGAIN instead of blocking in connect, which would
        // stop the event loop that drains the backlog.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        // Any error other than a full backlog, such as a refused connection, ends the attempt.
        if (error != EAGAIN)
            return -1;
        QCoreApplication::processEvents(); // the backlog is full: let the listener take some
    }
    return -1;
}

// Room in this process for `extra` more descriptors. For the flood: room for the clients, but not
// for them twice over, so a listener that kept every connection would run out of descriptors.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t extra)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        // A new descriptor takes the lowest free number, and fails at the limit.
        int lowestFree = 0;
        // fcntl fails on a number that is not open, so this finds the lowest free one. For
        // example, with 0 to 9 open it stops at 10. An extra of 1400 then sets the soft limit to
        // 1410, capped at the hard limit.
        while (::fcntl(lowestFree, F_GETFD) != -1)
            ++lowestFree;
        rlimit limit = m_saved;
        limit.rlim_cur = std::min(m_saved.rlim_max, rlim_t(lowestFree) + extra);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Restores the saved limits at the end of the scope, before later code needs descriptors
    // again.
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved{};
};

TEST(SingleInstance, AFloodOfIdleConnectionsNeitherEndsTheListenerNorShutsOutTheNextProcess)
{
    const QString path = socketPath("instance-flood");
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);

    std::vector<int> flood;
    {
        // Room for the 1200 clients plus 200 spare.
        const DescriptorLimit limit(1200 + 200);
        for (int i = 0; i < 1200; ++i) {
            const int fd = connectIdle(path);
            ASSERT_GE(fd, 0) << "connection " << i;
            flood.push_back(fd);
            // Every hundred connections, the listener gets a turn to accept so the backlog does
            // not stay full.
            if (i % 100 == 0)
                QCoreApplication::processEvents();
        }
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        // The listener must have let go of connections to stay within kMaxOpenConnections.
        EXPECT_LE(running.openConnectionCount(), SingleInstance::kMaxOpenConnections);

        // main() asks the running window before it would open a second one.
        SingleInstance later(path);
        // While the idle clients are still connected and the limit still holds, a genuine forward
        // must get through.
        EXPECT_TRUE(later.forwardToRunning({QStringLiteral("/music/after.mp3")}, 500));
        EXPECT_TRUE(received.wait(5000));
        EXPECT_TRUE(running.isListening());
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    // The flood is closed only after the limit is restored.
    for (const int fd : flood)
        ::close(fd);
}

TEST(SingleInstance, AnAcceptThatFailsForWantOfDescriptorsLeavesTheListenerListening)
{
    const QString path = socketPath("instance-accept-error");
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);

    const int fd = connectIdle(path);
    ASSERT_GE(fd, 0);
    QByteArray message;
    // A complete message: a leading 32-bit value of 1 followed by the QStringList, sent and closed
    // before the listener gets to accept it.
    QDataStream(&message, QIODevice::WriteOnly) << quint32(1) << QStringList{QStringLiteral("/music/late.mp3")};
    ASSERT_EQ(::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL), message.size());
    ::close(fd);
    {
        // With the soft limit at the lowest free number, the listener's accept fails for want of
        // descriptors during these event turns. The message must still arrive once the limit is
        // lifted.
        const DescriptorLimit none(0);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    EXPECT_TRUE(received.wait(5000));
    EXPECT_TRUE(running.isListening());
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(SingleInstance, AConnectionThatSaysNothingIsClosedAfterItsTime)
{
    const QString path = socketPath("instance-idle");
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());

    const int fd = connectIdle(path);
    ASSERT_GE(fd, 0);
    bool closed = false;
    // Waits up to four connection timeouts for the peer to close. recv returns 0 at end of stream,
    // or an error other than EAGAIN.
    const QDeadlineTimer deadline(4 * SingleInstance::kConnectionTimeoutMs);
    while (!closed && !deadline.hasExpired()) {
        char byte = 0;
        const ssize_t read = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        closed = read == 0 || (read < 0 && errno != EAGAIN);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ::close(fd);
    EXPECT_TRUE(closed);
    // The closed connection must also be gone from the listener's count.
    EXPECT_EQ(running.openConnectionCount(), 0);
}

// A header that promises far more data than the listener accepts.
struct EndlessCase {
    const char* name;
    quint32 count;    // arguments announced
    quint32 length;   // bytes announced for the first one
};

class EndlessMessage : public testing::TestWithParam<EndlessCase> {};

// The sender keeps writing; the running instance reads at most its limit, hangs up, and goes on.
TEST_P(EndlessMessage, IsCutOffAtTheLimitAndTheNextProcessIsHeard)
{
    const EndlessCase& c = GetParam();
    const QString path = socketPath(c.name);
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::argumentsReceived);

    const int fd = connectIdle(path);
    ASSERT_GE(fd, 0);
    QByteArray header;
    // After the leading 1 come the announced list count and the first string's byte length, as
    // QDataStream would write them, but the data that follows never completes the message.
    QDataStream(&header, QIODevice::WriteOnly) << quint32(1) << c.count << c.length;
    ASSERT_EQ(::send(fd, header.constData(), size_t(header.size()), MSG_NOSIGNAL), header.size());

    const QByteArray chunk(64 * 1024, 'a');
    // Sending stops at 64 times the message limit. A listener that hangs up at its limit does so
    // well before that.
    const qint64 bound = 64 * SingleInstance::kMaxMessageBytes;
    qint64 sent = 0;
    bool hungUp = false;
    const QDeadlineTimer deadline(60000);
    while (!hungUp && sent < bound && !deadline.hasExpired()) {
        const ssize_t written = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
        // EPIPE or ECONNRESET means the listener has closed. MSG_NOSIGNAL keeps EPIPE from raising
        // SIGPIPE in the test. Any other failure, such as a full buffer, gives the listener a turn
        // to read.
        if (written > 0)
            sent += written;
        else if (errno == EPIPE || errno == ECONNRESET)
            hungUp = true;
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ::close(fd);
    EXPECT_TRUE(hungUp) << sent << " bytes taken";
    // No part of the cut-off message may be delivered.
    EXPECT_EQ(received.count(), 0);

    // After dropping the sender, the listener must still accept a normal forward.
    ASSERT_TRUE(SingleInstance(path).forwardToRunning({QStringLiteral("/music/next.mp3")}, 500));
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.first().first().toStringList(), QStringList{QStringLiteral("/music/next.mp3")});
}

INSTANTIATE_TEST_SUITE_P(Announced, EndlessMessage,
    testing::Values(EndlessCase{"argument-of-4-gb", 1, 0xFFFFFFFEu},
                    EndlessCase{"four-billion-arguments", 0xFFFFFFF0u, 0x10u}),
    [](const testing::TestParamInfo<EndlessCase>& info) {
        // gtest parameter names allow only letters, digits and underscores, so dashes become
        // underscores.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(SingleInstance, GoingAwayRemovesItsSocketButNotOneThatReplacedIt)
{
    const QString path = socketPath("instance-leave");
    {
        SingleInstance running(path);
        ASSERT_TRUE(running.listen());
        ASSERT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path));

    auto first = std::make_unique<SingleInstance>(path);
    ASSERT_TRUE(first->listen());
    // Removing the first listener's file and listening again imitates another process taking over
    // the path. The first listener, going away, must not delete the second one's socket.
    QFile::remove(path);
    SingleInstance second(path);
    ASSERT_TRUE(second.listen());
    first.reset();
    EXPECT_TRUE(QFileInfo::exists(path));
    // The socket that remains still belongs to a listener that answers.
    EXPECT_TRUE(SingleInstance(path).forwardToRunning({}, 500));
}

TEST(TerminationSignal, SigtermAsksTheApplicationToEnd)
{
    TerminationSignal termination;
    QSignalSpy received(&termination, &TerminationSignal::received);
    // raise sends SIGTERM to this process. TerminationSignal must turn it into its received signal
    // on the event loop instead of letting the default action end the process.
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(received.wait(5000));
}

// main() hands the files to OpenRequests::instance(); the window reads the QML singleton.
TEST(OpenRequests, TheWindowSeesTheInstanceTheProcessFills)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // Inline QML binds a property to the OpenRequests singleton. The check is that QML sees the
    // same C++ object the process fills, not a second instance.
    component.setData("import QtQml\nimport Karvel.App\nQtObject { property QtObject requests: OpenRequests }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("requests").value<QObject*>(), &OpenRequests::instance());
}

TEST(OpenRequests, SignInRedirectsGoToTheWaitingSignInAndFilesToTheWindow)
{
    QSignalSpy redirected(&SignInRedirects::instance(), &SignInRedirects::delivered);
    // One redirect and one file in a single call. The redirect is delivered at once to
    // SignInRedirects, and only the file is kept for takeFiles.
    OpenRequests::instance().add({QStringLiteral("db-q4wz8mdkx02pvhe://oauth?code=1"), QStringLiteral("/music/a.mp3")});
    ASSERT_EQ(redirected.size(), 1);
    EXPECT_EQ(redirected.first().first().toUrl(), QUrl(QStringLiteral("db-q4wz8mdkx02pvhe://oauth?code=1")));
    EXPECT_EQ(OpenRequests::instance().takeFiles(), QStringList{QStringLiteral("/music/a.mp3")});
}

struct ArgumentCase {
    const char* argument;
    const char* expected; // empty: not a file
};

class RequestsFromArguments : public testing::TestWithParam<ArgumentCase> {};

TEST_P(RequestsFromArguments, KeepsLocalFilesAndSignInRedirects)
{
    const ArgumentCase& c = GetParam();
    // Relative arguments resolve against the given base folder.
    const QStringList files = OpenRequests::requestsFromArguments({QString::fromUtf8(c.argument)}, QStringLiteral("/home/learner"));
    if (QByteArray(c.expected).isEmpty())
        EXPECT_TRUE(files.isEmpty()) << files.join(QLatin1Char(',')).toStdString();
    else
        EXPECT_EQ(files, QStringList{QString::fromUtf8(c.expected)});
}

// Plain paths pass through. File URLs are percent-decoded into paths. Relative paths and ..
// resolve against the base, and a colon inside a file name is not read as a scheme. Options and
// web URLs are dropped, the sign-in scheme is kept as given, and an empty argument yields nothing.
INSTANTIATE_TEST_SUITE_P(Arguments, RequestsFromArguments,
    testing::Values(
        ArgumentCase{"/music/song.mp3", "/music/song.mp3"},
        ArgumentCase{"file:///music/%E6%9C%9D%20song.mp3", "/music/朝 song.mp3"},
        ArgumentCase{"song.mp3", "/home/learner/song.mp3"},
        ArgumentCase{"../shared/a:b.flac", "/home/shared/a:b.flac"},
        ArgumentCase{"-platform", ""},
        ArgumentCase{"https://example.com/song.mp3", ""},
        ArgumentCase{"db-q4wz8mdkx02pvhe://oauth?code=abc", "db-q4wz8mdkx02pvhe://oauth?code=abc"},
        ArgumentCase{"", ""}));

} // namespace
} // namespace karvel
