/*
 * Runs DropboxBrowser against a LoopbackHttpServer that stands in for every Dropbox endpoint.
 * Token refreshes are granted, the root lists one Music folder, /music holds Intro.flac and an
 * extension-less demo, and every download serves a short generated FLAC tone. Each case builds its
 * browser over a DropboxClient aimed at that server, with an in-memory keychain and a library in
 * its own folder. A stored refresh token starts the browser signed in. Cases can replace a handler
 * before makeBrowser to make a step fail, and they wait through settled after each asynchronous
 * step.
 */
#include "DropboxTestSupport.h"
#include "LoopbackHttpServer.h"
#include "MediaFixtures.h"
#include "TestEnvironment.h"
#include "import/DropboxImport.h"
#include "import/SignInRedirects.h"
#include "ui/import/DropboxBrowser.h"
#include "library/Library.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace karvel {
namespace {

using test::LoopbackHttpServer;

TEST(DropboxBrowserPaths, ParentsAndTitles)
{
    // The parent of a top-level folder is the root, written as an empty string, and the root has
    // no parent either.
    EXPECT_EQ(DropboxBrowser::parentPath(QStringLiteral("/music/live")), QStringLiteral("/music"));
    EXPECT_EQ(DropboxBrowser::parentPath(QStringLiteral("/music")), QString());
    EXPECT_EQ(DropboxBrowser::parentPath(QString()), QString());
    EXPECT_EQ(titleFromDropboxName(QStringLiteral("Take 1.m4a")), QStringLiteral("Take 1"));
    EXPECT_EQ(titleFromDropboxName(QStringLiteral("demo")), QStringLiteral("demo"));
    // Only the last extension is dropped, so the inner dot of live.2024 stays.
    EXPECT_EQ(titleFromDropboxName(QStringLiteral("live.2024.flac")), QStringLiteral("live.2024"));
}

class DropboxBrowserTest : public testing::Test {
protected:
    DropboxBrowserTest()
        : folder(test::TestEnvironment::instance().makeFolder(QStringLiteral("dropbox-browser"))),
          library(folder + QStringLiteral("/support"))
    {
        // A refresh token already in the keychain, so the browser starts signed in and lists
        // without a sign-in.
        keychain.items.insert(DropboxClient::kKeychainAccount, QStringLiteral("stored"));
        // Every refresh is granted access token T, valid for 14400 seconds.
        server.handle(QStringLiteral("/oauth2/token"), [](const auto&) {
            return LoopbackHttpServer::Response{200, test::tokens(R"({"access_token":"T","expires_in":14400})")};
        });
        server.handle(QStringLiteral("/2/files/list_folder"), [](const LoopbackHttpServer::Request& request) {
            // Listings are told apart by the path in the JSON body: /music gives two files,
            // anything else gives the root.
            if (request.body.contains("/music"))
                return LoopbackHttpServer::Response{200, test::tokens(R"({"entries":[
                    {".tag":"file","name":"Intro.flac","path_lower":"/music/intro.flac","id":"id:2"},
                    {".tag":"file","name":"demo","path_lower":"/music/demo","id":"id:3"}],"has_more":false})")};
            return LoopbackHttpServer::Response{200, test::tokens(R"({"entries":[
                {".tag":"folder","name":"Music","path_lower":"/music","id":"id:1"}],"has_more":false})")};
        });
        tone = test::makeTone(folder, QStringLiteral("tone.flac"), {.seconds = 0.3});
        // Every download serves the tone file's bytes, read from disk per request, whatever path
        // was asked for.
        server.handle(QStringLiteral("/2/files/download"), [this](const auto&) {
            QFile file(tone);
            file.open(QIODevice::ReadOnly);
            return LoopbackHttpServer::Response{200, file.readAll(), "application/octet-stream"};
        });
    }

    std::unique_ptr<DropboxBrowser> makeBrowser()
    {
        DropboxEndpoints endpoints;
        // API, content and authorize requests all go to the loopback server.
        endpoints.apiBase = endpoints.contentBase = endpoints.authorizeBase = server.baseUrl();
        auto browser = std::make_unique<DropboxBrowser>(
            std::make_unique<DropboxClient>(endpoints, keychain, network, [](const QUrl&) { return true; }));
        browser->setLibrary(&library);
        return browser;
    }

    bool settled(DropboxBrowser& browser)
    {
        // Ready, not loading and not importing: the state each step waits for, up to ten seconds.
        return waitUntil([&] { return browser.isReady() && !browser.isLoading() && browser.importingEntryID().isEmpty(); }, 10000);
    }

    QString folder;
    Library library;
    QString tone;
    LoopbackHttpServer server;
    QNetworkAccessManager network;
    test::MemoryKeychain keychain;
};

TEST_F(DropboxBrowserTest, AReturningUserSeesTheRootAndWalksDownAndUp)
{
    auto browser = makeBrowser();
    ASSERT_TRUE(settled(*browser));
    EXPECT_TRUE(browser->isAuthenticated());
    EXPECT_EQ(browser->path(), QString());
    EXPECT_FALSE(browser->canGoUp());
    // The root holds just the Music folder.
    ASSERT_EQ(browser->entries().size(), 1);

    // Activating a folder row opens it, here /music.
    browser->activate(0);
    ASSERT_TRUE(settled(*browser));
    EXPECT_EQ(browser->path(), QStringLiteral("/music"));
    EXPECT_TRUE(browser->canGoUp());
    EXPECT_EQ(browser->entries().size(), 1) << "a file without an audio extension is not listed";

    // Going up from /music reaches the root, its parentPath.
    browser->goUp();
    ASSERT_TRUE(settled(*browser));
    EXPECT_EQ(browser->path(), QString());
}

TEST_F(DropboxBrowserTest, ATappedFileJoinsTheLibraryUnderItsNameAndTheSheetCloses)
{
    auto browser = makeBrowser();
    ASSERT_TRUE(settled(*browser));
    browser->openFolder(QStringLiteral("/music"));
    ASSERT_TRUE(settled(*browser));
    // The spy exists before activate, so the signal is caught however soon it comes.
    QSignalSpy imported(browser.get(), &DropboxBrowser::imported);
    browser->activate(0);
    // Checked right after activate, with no event loop run in between, so the download is still
    // under way.
    EXPECT_EQ(browser->importingEntryID(), QStringLiteral("id:2")) << "the row shows its progress";
    ASSERT_TRUE(imported.wait(10000)) << browser->errorMessage().toStdString();
    ASSERT_EQ(library.count(), 1);
    // The title is the Dropbox name without its extension, and the extension is kept as the
    // track's fileExtension.
    EXPECT_EQ(library.tracks().last().title, QStringLiteral("Intro"));
    EXPECT_FALSE(library.tracks().last().artist.has_value());
    EXPECT_EQ(library.tracks().last().fileExtension, QStringLiteral("flac"));
    EXPECT_TRUE(browser->importingEntryID().isEmpty());
}

TEST_F(DropboxBrowserTest, AFailedDownloadShowsTheErrorAndKeepsTheFolder)
{
    // Replaced before the browser exists, so every download in this case answers 500.
    server.handle(QStringLiteral("/2/files/download"), [](const auto&) { return LoopbackHttpServer::Response{500, "oops"}; });
    auto browser = makeBrowser();
    ASSERT_TRUE(settled(*browser));
    browser->openFolder(QStringLiteral("/music"));
    ASSERT_TRUE(settled(*browser));
    QSignalSpy imported(browser.get(), &DropboxBrowser::imported);
    browser->activate(0);
    ASSERT_TRUE(settled(*browser));
    // A 500 with a plain body gives the generic communication error with unknown as its detail.
    EXPECT_EQ(browser->errorMessage(), QStringLiteral("Dropboxとの通信に失敗しました: unknown"));
    EXPECT_EQ(imported.size(), 0);
    // The failed import leaves the browser in /music and the library empty.
    EXPECT_EQ(browser->path(), QStringLiteral("/music"));
    EXPECT_EQ(library.count(), 0);
}

TEST_F(DropboxBrowserTest, SignedOutItOffersTheSignInAndListsAfterIt)
{
    // An empty keychain holds no refresh token, so the browser starts signed out.
    keychain.items.clear();
    auto browser = makeBrowser();
    ASSERT_TRUE(settled(*browser));
    EXPECT_FALSE(browser->isAuthenticated());
    EXPECT_TRUE(browser->entries().isEmpty());

    // The code exchange returns refresh token R, which the client stores under its keychain
    // account.
    server.handle(QStringLiteral("/oauth2/token"), [](const auto&) {
        return LoopbackHttpServer::Response{200, test::tokens(R"({"access_token":"T","refresh_token":"R"})")};
    });
    browser->signIn();
    EXPECT_TRUE(browser->isSigningIn());
    // Delivers the redirect with authorization code C through the shared SignInRedirects instance.
    SignInRedirects::instance().deliver(QUrl(QStringLiteral("db-q4wz8mdkx02pvhe://oauth?code=C")));
    ASSERT_TRUE(waitUntil([&] { return browser->isAuthenticated() && !browser->entries().isEmpty(); }, 10000));
    EXPECT_EQ(keychain.items.value(DropboxClient::kKeychainAccount), QStringLiteral("R"));

    // Signing out takes effect at once, with no wait before the check.
    browser->signOut();
    EXPECT_FALSE(browser->isAuthenticated());
}

TEST_F(DropboxBrowserTest, ACancelledSignInSaysSo)
{
    keychain.items.clear();
    auto browser = makeBrowser();
    ASSERT_TRUE(settled(*browser));
    browser->signIn();
    // Cancelled right after signIn with no redirect; the message arrives asynchronously, hence the
    // wait.
    browser->cancelSignIn();
    ASSERT_TRUE(waitUntil([&] { return !browser->errorMessage().isEmpty(); }, 5000));
    EXPECT_EQ(browser->errorMessage(), QStringLiteral("サインインがキャンセルされました。"));
    EXPECT_FALSE(browser->isAuthenticated());
}

} // namespace
} // namespace karvel
