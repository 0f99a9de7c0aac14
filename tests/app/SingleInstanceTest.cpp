#include "app/OpenRequests.h"
#include "app/SingleInstance.h"
#include "import/SignInRedirects.h"
#include "TestEnvironment.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Karvel_AppPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlaylistsPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_ImportPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_SyncPlugin)

namespace karvel {
namespace {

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

    const QStringList arguments{QStringLiteral("/music/朝の歌.mp3"), QStringLiteral("/music/line\nbreak.wav"), QString()};
    SingleInstance later(path);
    ASSERT_TRUE(later.forwardToRunning(arguments));
    ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.first().first().toStringList(), arguments);
}

TEST(SingleInstance, WithNobodyRunningTheProcessRunsItself)
{
    SingleInstance alone(socketPath("instance-alone"));
    EXPECT_FALSE(alone.forwardToRunning({QStringLiteral("/music/a.mp3")}, 200));
    EXPECT_TRUE(alone.listen());
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceIsTakenOver)
{
    const QString path = socketPath("instance-stale");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = path.toLocal8Bit();
    std::strncpy(address.sun_path, native.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd); // bound, never listening: what a killed process leaves behind

    SingleInstance next(path);
    EXPECT_FALSE(next.forwardToRunning({}, 200));
    ASSERT_TRUE(next.listen());
    QSignalSpy received(&next, &SingleInstance::argumentsReceived);
    ASSERT_TRUE(SingleInstance(path).forwardToRunning({QStringLiteral("/x.mp3")}));
    EXPECT_TRUE(received.wait(5000));
}

// main() hands the files to OpenRequests::instance(); the window reads the QML singleton.
TEST(OpenRequests, TheWindowSeesTheInstanceTheProcessFills)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Karvel.App\nQtObject { property QtObject requests: OpenRequests }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("requests").value<QObject*>(), &OpenRequests::instance());
}

TEST(OpenRequests, SignInRedirectsGoToTheWaitingSignInAndFilesToTheWindow)
{
    QSignalSpy redirected(&SignInRedirects::instance(), &SignInRedirects::delivered);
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
    const QStringList files = OpenRequests::requestsFromArguments({QString::fromUtf8(c.argument)}, QStringLiteral("/home/learner"));
    if (QByteArray(c.expected).isEmpty())
        EXPECT_TRUE(files.isEmpty()) << files.join(QLatin1Char(',')).toStdString();
    else
        EXPECT_EQ(files, QStringList{QString::fromUtf8(c.expected)});
}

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
