/*
 * Exercises the Dropbox client against a loopback HTTP server that stands in for all three Dropbox
 * hosts, with an in-memory keychain and a fake browser opener. Each fixture test builds a client
 * whose browser callback records the authorization URL. When a redirect answer is set, the
 * callback feeds it back through deliverRedirect on the next event-loop turn. Coroutine results
 * are collected with run and failureOf, so each check reads either a value or the described Error.
 * The tests cover the PKCE and encoding helpers, sign-in and refresh, paged listings, downloads to
 * temporary files, size checks and host limits on redirects.
 */
#include "DropboxTestSupport.h"
#include "LoopbackHttpServer.h"
#include "TestEnvironment.h"
#include "import/DropboxClient.h"
#include "shared/Error.h"
#include "shared/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <utility>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace karvel {
namespace {

using test::LoopbackHttpServer;
using test::MemoryKeychain;
using test::failureOf;
using test::run;
using test::tokens;

// Holds what a test inspects afterwards: the requests the server recorded, the keychain's items
// and the URLs handed to the browser opener.
class DropboxClientTest : public testing::Test {
protected:
    DropboxClientTest()
    {
        // All three bases point at the one loopback server, so authorization, API and content
        // requests all end up in server.requests().
        endpoints.authorizeBase = server.baseUrl();
        endpoints.apiBase = server.baseUrl();
        endpoints.contentBase = server.baseUrl();
    }

    // The opener lambda returns true and, when browserAnswer is set, schedules deliverRedirect
    // with a zero-delay timer, so the answer arrives only after signIn has started waiting.
    std::unique_ptr<DropboxClient> makeClient()
    {
        auto client = std::make_unique<DropboxClient>(endpoints, keychain, network, [this](const QUrl& url) {
            opened.append(url);
            if (browserAnswer)
                QTimer::singleShot(0, [this, answer = *browserAnswer] { current->deliverRedirect(answer); });
            return true;
        });
        current = client.get();
        return client;
    }

    // The refresh token is seeded before construction so restore finds it. The token handler is
    // registered only after restore, so no exchange happens until the first API call needs an
    // access token.
    std::unique_ptr<DropboxClient> signedInClient()
    {
        keychain.items.insert(DropboxClient::kKeychainAccount, QStringLiteral("stored-refresh"));
        auto client = makeClient();
        EXPECT_EQ(failureOf(client->restore()), QString());
        server.handle(QStringLiteral("/oauth2/token"), [](const auto&) {
            return LoopbackHttpServer::Response{200, tokens(R"({"access_token":"fresh","expires_in":14400})")};
        });
        return client;
    }

    LoopbackHttpServer server;
    QNetworkAccessManager network;
    MemoryKeychain keychain;
    DropboxEndpoints endpoints;
    // Every URL given to the opener, in call order.
    QList<QUrl> opened;
    // When empty, the opener sends no redirect, and a sign-in waits until it is cancelled.
    std::optional<QUrl> browserAnswer;
    DropboxClient* current = nullptr;
};

TEST(DropboxPkce, VerifierAndChallengeAreUrlSafeBase64WithoutPadding)
{
    const QString verifier = DropboxClient::makeCodeVerifier();
    // 86 characters is the unpadded base64url length of 64 bytes: 64 × 4 / 3 = 85.33, rounded up.
    EXPECT_EQ(verifier.size(), 86);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(verifier).hasMatch()) << verifier.toStdString();
    // Two calls giving different verifiers shows the verifier is not fixed.
    EXPECT_NE(verifier, DropboxClient::makeCodeVerifier());
    // RFC 7636, appendix B.
    EXPECT_EQ(DropboxClient::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(DropboxEncoding, FormValuesKeepTheirMeaningAndHeadersStayAscii)
{
    // '+', '&' and '=' are escaped so they cannot split or alter pairs. A space becomes %20, é
    // becomes its two UTF-8 bytes, '/' and '?' pass unchanged, and an empty value still yields
    // "k=".
    EXPECT_EQ(DropboxClient::formEncode({{QStringLiteral("code"), QStringLiteral("a+b&c=d é/?")}, {QStringLiteral("k"), QString()}}),
              QByteArray("code=a%2Bb%26c%3Dd%20%C3%A9/?&k="));
    EXPECT_EQ(DropboxClient::apiArgument(QStringLiteral("/音楽/朝 \"1\"\\.mp3")),
              QByteArray(R"({"path": "/\u97f3\u697d/\u671d \"1\"\\.mp3"})"));
    EXPECT_EQ(DropboxClient::apiArgument(QStringLiteral("/a\tb\x01😀")), QByteArray(R"({"path": "/a\tb\u0001\ud83d\ude00"})"));
}

TEST(DropboxEndpoints, OnlyTheThreeHostsAreDropboxs)
{
    // Default endpoints, not the fixture's loopback ones.
    const DropboxEndpoints endpoints;
    struct Case {
        const char* url;
        bool own;
    };
    // Host matching ignores case and accepts an explicit :443. It refuses plain http, another
    // port, and a host that merely starts with a Dropbox name.
    for (const Case& c : {Case{"https://api.dropboxapi.com/2/files/list_folder", true},
                          Case{"https://CONTENT.dropboxapi.com:443/2/files/download", true},
                          Case{"https://www.dropbox.com/oauth2/authorize", true},
                          Case{"http://content.dropboxapi.com/2/files/download", false},
                          Case{"https://content.dropboxapi.com:8443/2/files/download", false},
                          Case{"https://dropboxapi.com.example.org/2/files/download", false},
                          Case{"https://evil.example/", false}}) {
        EXPECT_EQ(endpoints.isOwnHost(QUrl(QString::fromLatin1(c.url))), c.own) << c.url;
    }
}

TEST_F(DropboxClientTest, TheAuthorisationPageIsAskedInTheExpectedOrder)
{
    auto client = makeClient();
    const QUrl url = client->authorizationUrl(QStringLiteral("CHALLENGE"));
    EXPECT_EQ(url.path(), QStringLiteral("/oauth2/authorize"));
    // Compared as one string, so the parameter order and the offline access type are fixed, not
    // just present.
    EXPECT_EQ(url.query(), QStringLiteral("client_id=q4wz8mdkx02pvhe&response_type=code&code_challenge=CHALLENGE"
                                          "&code_challenge_method=S256&redirect_uri=db-q4wz8mdkx02pvhe://oauth"
                                          "&token_access_type=offline"));
}

TEST_F(DropboxClientTest, SigningInExchangesTheCodeAndKeepsOnlyTheRefreshTokenInTheKeychain)
{
    server.handle(QStringLiteral("/oauth2/token"), [](const auto&) {
        return LoopbackHttpServer::Response{200, tokens(R"({"access_token":"A","refresh_token":"R","expires_in":14400})")};
    });
    // %2B in the redirect is a literal plus inside the code, and the extra state parameter must
    // not stop the exchange.
    browserAnswer = QUrl(QStringLiteral("db-q4wz8mdkx02pvhe://oauth?code=XYZ%2B1&state=ignored"));
    auto client = makeClient();
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // signIn returns only after the redirect scheduled by the opener has been delivered and the
    // code exchanged.
    EXPECT_EQ(failureOf(client->signIn()), QString());

    EXPECT_TRUE(client->isAuthenticated());
    EXPECT_FALSE(client->isSigningIn());
    // Only the refresh token is stored; the access token "A" stays in memory.
    EXPECT_EQ(keychain.items.value(DropboxClient::kKeychainAccount), QStringLiteral("R"));
    ASSERT_EQ(opened.size(), 1);
    ASSERT_EQ(server.requests().size(), 1);
    const QUrlQuery sent(QString::fromUtf8(server.requests().first().body));
    EXPECT_EQ(server.requests().first().headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // Decoded fully so the check proves the plus was sent percent-encoded, not as a space.
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), QStringLiteral("XYZ+1"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("redirect_uri")), QStringLiteral("db-q4wz8mdkx02pvhe://oauth"));
    EXPECT_EQ(DropboxClient::codeChallenge(sent.queryItemValue(QStringLiteral("code_verifier"))),
              QUrlQuery(opened.first()).queryItemValue(QStringLiteral("code_challenge")))
        << "the verifier sent belongs to the challenge the browser was given";
    // With expires_in 14400, the expiry lands about 14340 s after `before`, which is 60 s short of
    // the server's lifetime. The ±1 s window absorbs the time the exchange takes.
    const qint64 lifetime = before.secsTo(*client->accessTokenExpiresAt());
    EXPECT_GE(lifetime, 14339);
    EXPECT_LE(lifetime, 14341);
}

TEST_F(DropboxClientTest, ASignInFinishedInAnotherProcessUsesTheVerifierKeptInTheKeychainOnce)
{
    server.handle(QStringLiteral("/oauth2/token"), [](const auto&) {
        return LoopbackHttpServer::Response{200, tokens(R"({"access_token":"A","refresh_token":"R"})")};
    });
    // The detached flow returns the authorization URL instead of opening a browser. The client
    // that started it is destroyed at once, so only the keychain carries the verifier to the next
    // client.
    const auto started = run(makeClient()->startDetachedSignIn());
    ASSERT_TRUE(started.value) << started.failure.toStdString();
    const QString kept = keychain.items.value(DropboxClient::kVerifierAccount);
    EXPECT_EQ(QUrlQuery(*started.value).queryItemValue(QStringLiteral("code_challenge")), DropboxClient::codeChallenge(kept));

    // A separate client stands in for another process: the keychain is the only thing the two
    // share.
    auto finishing = makeClient();
    const QUrl redirect(QStringLiteral("db-q4wz8mdkx02pvhe://oauth?code=C1"));
    EXPECT_EQ(failureOf(finishing->finishDetachedSignIn(redirect)), QString());
    EXPECT_TRUE(finishing->isAuthenticated());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(server.requests().first().body)).queryItemValue(QStringLiteral("code_verifier")), kept);
    EXPECT_EQ(keychain.items.value(DropboxClient::kKeychainAccount), QStringLiteral("R"));
    EXPECT_FALSE(keychain.items.contains(DropboxClient::kVerifierAccount)) << "a verifier serves one exchange";

    // A third client finds no verifier and fails with the not-started message before contacting
    // the server, as the unchanged request count confirms.
    EXPECT_EQ(failureOf(makeClient()->finishDetachedSignIn(redirect)),
              QStringLiteral("サインインが始まっていません。先にサインイン用のURLを開いてください。"));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(DropboxClientTest, SignInEndsCancelledWithoutACode)
{
    struct Case {
        std::optional<QUrl> redirect; // none: the user closed the waiting dialog
    };
    // A redirect with an error parameter and no code ends the same way as a closed dialog.
    for (const Case& c : {Case{std::nullopt}, Case{QUrl(QStringLiteral("db-q4wz8mdkx02pvhe://oauth?error=access_denied"))}}) {
        browserAnswer = c.redirect;
        auto client = makeClient();
        // A zero-delay timer, so the cancel runs after signIn has begun waiting.
        if (!c.redirect)
            QTimer::singleShot(0, client.get(), &DropboxClient::cancelSignIn);
        EXPECT_EQ(failureOf(client->signIn()), QStringLiteral("サインインがキャンセルされました。"));
        EXPECT_FALSE(client->isAuthenticated());
        // No token request is made in either case.
        EXPECT_TRUE(server.requests().isEmpty());
    }
}

TEST_F(DropboxClientTest, ARedirectForAnotherAppOrWithNoSignInWaitingIsIgnored)
{
    auto client = makeClient();
    // Delivered while no sign-in is waiting, so it must be dropped, not kept for the next signIn.
    client->deliverRedirect(QUrl(QStringLiteral("db-q4wz8mdkx02pvhe://oauth?code=stray")));
    // A redirect with a different scheme is not this client's and must not complete the sign-in.
    browserAnswer = QUrl(QStringLiteral("db-otherapp://oauth?code=theirs"));
    // Only this cancel, 50 ms later, ends the wait; the cancelled message proves neither redirect
    // was accepted.
    QTimer::singleShot(50, client.get(), &DropboxClient::cancelSignIn);
    EXPECT_EQ(failureOf(client->signIn()), QStringLiteral("サインインがキャンセルされました。"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(DropboxClientTest, ARefusedCodeExchangeShowsTheServersText)
{
    server.handle(QStringLiteral("/oauth2/token"), [](const auto&) {
        return LoopbackHttpServer::Response{400, tokens(R"({"error":"invalid_grant"})")};
    });
    browserAnswer = QUrl(QStringLiteral("db-q4wz8mdkx02pvhe://oauth?code=old"));
    auto client = makeClient();
    // On a refused exchange, the server's body appears verbatim after the common prefix.
    EXPECT_EQ(failureOf(client->signIn()), QStringLiteral("Dropboxとの通信に失敗しました: {\"error\":\"invalid_grant\"}"));
    EXPECT_FALSE(client->isAuthenticated());
    // Nothing reaches the keychain when the exchange fails.
    EXPECT_FALSE(keychain.items.contains(DropboxClient::kKeychainAccount));
}

TEST_F(DropboxClientTest, AStoredTokenSignsInAndIsRefreshedWithoutBeingReplaced)
{
    auto client = signedInClient();
    EXPECT_TRUE(client->isAuthenticated());
    // Registered after signedInClient's handler for the same path. This reply offers a new refresh
    // token that must not replace the stored one.
    server.handle(QStringLiteral("/oauth2/token"), [](const auto&) {
        return LoopbackHttpServer::Response{200, tokens(R"({"access_token":"fresh","refresh_token":"new-one"})")};
    });
    server.handle(QStringLiteral("/2/files/list_folder"), [](const auto&) {
        return LoopbackHttpServer::Response{200, tokens(R"({"entries":[],"has_more":false})")};
    });
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // The first API call triggers the refresh, because restore left no access token.
    EXPECT_EQ(failureOf(client->listFolder(QString())), QString());

    const auto refreshes = server.requestsTo(QStringLiteral("/oauth2/token"));
    ASSERT_EQ(refreshes.size(), 1);
    const QUrlQuery sent(QString::fromUtf8(refreshes.first().body));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("refresh_token")), QStringLiteral("stored-refresh"));
    EXPECT_EQ(keychain.items.value(DropboxClient::kKeychainAccount), QStringLiteral("stored-refresh"));
    // This reply has no expires_in, yet the expiry is 14340 s ahead: the same as 14400 less the 60
    // s seen in the sign-in test.
    EXPECT_NEAR(double(before.secsTo(*client->accessTokenExpiresAt())), 14340.0, 1.0) << "no lifetime given: 14340 s";
    EXPECT_EQ(server.requestsTo(QStringLiteral("/2/files/list_folder")).first().headers.value("authorization"),
              QByteArray("Bearer fresh"));

    EXPECT_EQ(failureOf(client->listFolder(QString())), QString());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/oauth2/token")).size(), 1) << "a token still valid is reused";
}

TEST_F(DropboxClientTest, ARejectedRefreshSignsOut)
{
    auto client = signedInClient();
    server.handle(QStringLiteral("/oauth2/token"), [](const auto&) {
        // A 401 on refresh means the stored token is no longer accepted.
        return LoopbackHttpServer::Response{401, tokens(R"({"error":"expired"})")};
    });
    // The refresh failure surfaces as the sign-in-required message, not as the server's text.
    EXPECT_EQ(failureOf(client->listFolder(QString())), QStringLiteral("Dropboxにサインインしてください。"));
    EXPECT_FALSE(client->isAuthenticated());
    EXPECT_FALSE(keychain.items.contains(DropboxClient::kKeychainAccount));

    auto next = makeClient();
    // restore with nothing stored still succeeds; it just leaves the client signed out.
    EXPECT_EQ(failureOf(next->restore()), QString());
    EXPECT_FALSE(next->isAuthenticated()) << "a new client starts signed out";
}

TEST_F(DropboxClientTest, ListingsKeepFoldersAndAudioAcrossEveryPage)
{
    auto client = signedInClient();
    server.handle(QStringLiteral("/2/files/list_folder"), [](const auto&) {
        return LoopbackHttpServer::Response{200, tokens(R"({"entries":[
            {".tag":"folder","name":"Live","path_lower":"/music/live","id":"id:1"},
            {".tag":"file","name":"Song.MP3","path_lower":"/music/song.mp3","id":"id:2","size":10},
            {".tag":"file","name":"notes.txt","path_lower":"/music/notes.txt","id":"id:3"},
            {".tag":"file","name":"take.aif","path_lower":"/music/take.aif","id":"id:4"},
            {".tag":"deleted","name":"gone.mp3","path_lower":"/music/gone.mp3","id":"id:5"}],
            "cursor":"C1","has_more":true})")};
    });
    server.handle(QStringLiteral("/2/files/list_folder/continue"), [](const auto&) {
        return LoopbackHttpServer::Response{200, tokens(R"({"entries":[
            {".tag":"file","name":"Intro.flac","path_lower":"/music/intro.flac","id":"id:6"}],
            "cursor":"C2","has_more":false})")};
    });
    // value_or gives an empty list on failure, so the comparison below reports a difference
    // instead of dereferencing nothing.
    const QList<DropboxEntry> entries = run(client->listFolder(QStringLiteral("/music"))).value.value_or(QList<DropboxEntry>());
    // Kept are the folder and the .MP3 and .flac files, matched regardless of case. Dropped are
    // the .txt and .aif files and the deleted entry. The fourth field is true only for the folder.
    const QList<DropboxEntry> expected{{QStringLiteral("id:1"), QStringLiteral("Live"), QStringLiteral("/music/live"), true},
                                       {QStringLiteral("id:2"), QStringLiteral("Song.MP3"), QStringLiteral("/music/song.mp3"), false},
                                       {QStringLiteral("id:6"), QStringLiteral("Intro.flac"), QStringLiteral("/music/intro.flac"), false}};
    EXPECT_EQ(entries, expected);
    // The request body is compact JSON with no space after the colon, unlike the header argument.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/2/files/list_folder")).first().body, QByteArray(R"({"path":"/music"})"));
    // The continue call carries the first page's cursor, and has_more false on the second page
    // ends the paging.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/2/files/list_folder/continue")).first().body, QByteArray(R"({"cursor":"C1"})"));
}

TEST_F(DropboxClientTest, DownloadsStreamToATemporaryFileNamedByTheirExtension)
{
    auto client = signedInClient();
    // 300000 bytes, so the check covers the whole content reaching the file, not only its start.
    const QByteArray content(300000, 'x');
    server.handle(QStringLiteral("/2/files/download"), [&](const auto&) { return LoopbackHttpServer::Response{200, content, "application/octet-stream"}; });

    struct Case {
        QString path;
        QString extension;
    };
    // A path without an extension gets .m4a; one with an extension keeps it, even with non-ASCII
    // folder and file names.
    for (const Case& c : {Case{QStringLiteral("/music/demo"), QStringLiteral("m4a")},
                          Case{QStringLiteral("/音楽/朝.flac"), QStringLiteral("flac")}}) {
        const QString file = run(client->download(c.path)).value.value_or(QString());
        EXPECT_EQ(QFileInfo(file).suffix(), c.extension);
        // The file lands directly in the system temporary directory.
        EXPECT_EQ(QFileInfo(file).absolutePath(), QDir::temp().absolutePath());
        QFile read(file);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_EQ(read.readAll(), content);
        // The caller owns the returned file and deletes it.
        QFile::remove(file);
    }
    const QByteArray argument = server.requestsTo(QStringLiteral("/2/files/download")).last().headers.value("dropbox-api-arg");
    EXPECT_EQ(argument, QByteArray(R"({"path": "/\u97f3\u697d/\u671d.flac"})"));
}

TEST_F(DropboxClientTest, AFailedDownloadLeavesNothingBehind)
{
    auto client = signedInClient();
    server.handle(QStringLiteral("/2/files/download"), [](const auto&) { return LoopbackHttpServer::Response{409, tokens(R"({"error":"path/not_found"})")}; });
    const QStringList before = QDir::temp().entryList(QDir::Files);
    // A 409 gives the generic prefix followed by "unknown", not the body as with the token
    // endpoint.
    EXPECT_EQ(failureOf(client->download(QStringLiteral("/music/missing.mp3"))), QStringLiteral("Dropboxとの通信に失敗しました: unknown"));
    // An unchanged temp-directory listing shows that no partial file was left.
    EXPECT_EQ(QDir::temp().entryList(QDir::Files), before);
}

// The body comes in on another thread: stopping it there must still end the wait here, with
// the file gone, whether the download is aborted or its client goes away.
TEST_F(DropboxClientTest, ADownloadStoppedMidBodyEndsAndLeavesNothingBehind)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<DropboxClient>&)> stop;
    };
    const QList<Case> cases{{"aborted", [](auto& client) { client->abortDownloads(); }},
                            {"client destroyed", [](auto& client) { client.reset(); }}};
    // 64 KiB is sent but 8 MiB is announced, and the connection stays open, so the download can
    // end only by being stopped.
    const qsizetype sent = 64 * 1024;
    server.handle(QStringLiteral("/2/files/download"), [&](const auto&) {
        LoopbackHttpServer::Response response{200, QByteArray(sent, 'x'), "application/octet-stream"};
        response.contentLength = 8 * 1024 * 1024;
        response.staysOpen = true;
        return response;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = signedInClient();
        const QStringList before = QDir::temp().entryList(QDir::Files);
        // Stopped once the first part of the body is in the file.
        bool stopped = false;
        // Polls every 5 ms for a new temp file of exactly the sent size, then stops the download
        // once; stopped records that this happened before the wait ended.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (const QFileInfo& file : QDir::temp().entryInfoList(QDir::Files)) {
                if (!before.contains(file.fileName()) && file.size() == sent) {
                    watch.stop();
                    stopped = true;
                    // For "client destroyed", this resets the unique_ptr while the client's
                    // download is still being awaited.
                    c.stop(client);
                    return;
                }
            }
        });
        watch.start(5);
        // Both ways of stopping must end with the same generic failure.
        EXPECT_EQ(failureOf(client->download(QStringLiteral("/music/long.flac"))), QStringLiteral("Dropboxとの通信に失敗しました: unknown"));
        EXPECT_TRUE(stopped);
        EXPECT_EQ(QDir::temp().entryList(QDir::Files), before);
    }
}

// A connection that closes early can look like the end of a body: what came is measured
// against the Content-Length and against the size in Dropbox's result.
TEST_F(DropboxClientTest, ADownloadOfAnotherSizeThanAnnouncedFailsAndLeavesNothingBehind)
{
    struct Case {
        const char* what;
        std::optional<qsizetype> contentLength; // none: not sent
        std::optional<qsizetype> resultSize;    // none: no result header
        QString failure;
    };
    const qsizetype sent = 64 * 1024;
    // With sent = 65536, the first case announces 131072 but closes after 65536 bytes. The second
    // sends no Content-Length but a result size of 131072. The third sends a matching
    // Content-Length of 65536 but a result size of 32768, so each announced size is checked on its
    // own.
    const QList<Case> cases{
        {"cut before its Content-Length", 2 * sent, std::nullopt,
         QStringLiteral("Dropboxとの通信に失敗しました: 受信したデータ（65536バイト）が予告された大きさ（131072バイト）と合いません。")},
        {"cut before the size in its result", std::nullopt, 2 * sent,
         QStringLiteral("Dropboxとの通信に失敗しました: 受信したデータ（65536バイト）が予告された大きさ（131072バイト）と合いません。")},
        {"longer than its result says", sent, sent / 2,
         QStringLiteral("Dropboxとの通信に失敗しました: 受信したデータ（65536バイト）が予告された大きさ（32768バイト）と合いません。")},
    };
    // One client serves all cases, with the handler set again for each.
    auto client = signedInClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.handle(QStringLiteral("/2/files/download"), [&](const auto&) {
            LoopbackHttpServer::Response response{200, QByteArray(sent, 'x'), "application/octet-stream"};
            // With sendsContentLength false, the header is left out entirely.
            response.sendsContentLength = c.contentLength.has_value();
            response.contentLength = c.contentLength;
            if (c.resultSize)
                response.headers.append({"Dropbox-API-Result", QByteArray(R"({"name":"long.flac","size":)") +
                                                                   QByteArray::number(*c.resultSize) + "}"});
            return response;
        });
        const QStringList before = QDir::temp().entryList(QDir::Files);
        EXPECT_EQ(failureOf(client->download(QStringLiteral("/music/long.flac"))), c.failure);
        EXPECT_EQ(QDir::temp().entryList(QDir::Files), before);
    }
}

// The token goes only to the hosts the client was given: a redirect elsewhere is not followed.
TEST_F(DropboxClientTest, ARedirectToAnotherHostIsRefusedWithoutSendingTheToken)
{
    // A second loopback server, reachable only on a different port from the one the client was
    // given.
    LoopbackHttpServer elsewhere;
    elsewhere.handle(QStringLiteral("/2/files/download"), [](const auto&) {
        return LoopbackHttpServer::Response{200, QByteArray("audio"), "application/octet-stream"};
    });
    elsewhere.handle(QStringLiteral("/2/files/list_folder"), [](const auto&) {
        return LoopbackHttpServer::Response{200, tokens(R"({"entries":[],"has_more":false})")};
    });
    // Builds a handler that answers 307 with a Location header pointing at target.
    const auto redirect = [](const QUrl& target) {
        return [target](const auto&) {
            LoopbackHttpServer::Response response{307, {}, "text/plain"};
            response.headers.append({"Location", target.toEncoded()});
            return response;
        };
    };
    // The refusal names the foreign base URL.
    const QString refused = QStringLiteral("Dropboxとの通信に失敗しました: Dropbox以外の場所（%1）へ転送されたため中止しました。")
                                .arg(elsewhere.baseUrl().toString());
    auto client = signedInClient();
    for (const QString& path : {QStringLiteral("/2/files/download"), QStringLiteral("/2/files/list_folder")}) {
        SCOPED_TRACE(path.toStdString());
        server.handle(path, redirect(elsewhere.baseUrl().resolved(QUrl(path))));
        const QStringList before = QDir::temp().entryList(QDir::Files);
        // Both a content-host call and an API-host call must refuse the redirect.
        const QString failure = path.endsWith(QStringLiteral("download"))
                                    ? failureOf(client->download(QStringLiteral("/music/song.mp3")))
                                    : failureOf(client->listFolder(QStringLiteral("/music")));
        EXPECT_EQ(failure, refused);
        EXPECT_EQ(QDir::temp().entryList(QDir::Files), before);
        // Exactly one request reached the path, so the refusal made no retry.
        EXPECT_EQ(server.requestsTo(path).size(), 1);
    }
    // Whatever reached the other server, none of it may carry the bearer token.
    for (const LoopbackHttpServer::Request& request : elsewhere.requests())
        EXPECT_FALSE(request.headers.contains("authorization")) << request.path.toStdString();

    // On the same host a redirect is followed as before.
    server.handle(QStringLiteral("/2/files/download"), redirect(server.baseUrl().resolved(QUrl(QStringLiteral("/moved")))));
    server.handle(QStringLiteral("/moved"), [](const auto&) {
        return LoopbackHttpServer::Response{200, QByteArray("audio"), "application/octet-stream"};
    });
    // A redirect to /moved on the same server is followed, and its body is saved.
    const QString file = run(client->download(QStringLiteral("/music/song.mp3"))).value.value_or(QString());
    EXPECT_EQ(test::readFile(file), QByteArray("audio"));
    QFile::remove(file);
}

TEST_F(DropboxClientTest, AListingThatNeverEndsStopsWithAnError)
{
    struct Case {
        const char* what;
        std::function<QByteArray(int)> nextCursor; // from the number of the page asked
        QString failure;
        int pagesAsked;
    };
    // With cursor "C", the first page and the first continue both return C, so 2 pages. With page
    // % 3, the cursors run 1, 2, 0, 1, so the repeat shows on page 4. With a fresh cursor each
    // time, the listing stops at kMaxListingPages.
    const QList<Case> cases{
        {"the same cursor again", [](int) { return QByteArray("C"); },
         QStringLiteral("Dropboxとの通信に失敗しました: 同じ続きが繰り返し返されたため、フォルダの一覧を中止しました。"), 2},
        {"an earlier cursor again", [](int page) { return QByteArray::number(page % 3); },
         QStringLiteral("Dropboxとの通信に失敗しました: 同じ続きが繰り返し返されたため、フォルダの一覧を中止しました。"), 4},
        {"a new cursor for ever", [](int page) { return QByteArray::number(page); },
         QStringLiteral("Dropboxとの通信に失敗しました: フォルダの一覧が1000ページを超えたため中止しました。"),
         DropboxClient::kMaxListingPages},
    };
    auto client = signedInClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int page = 0;
        // One handler serves both endpoints and counts every page asked, whichever endpoint it
        // came through.
        const auto answer = [&](const auto&) {
            ++page;
            // Every page says has_more, so only the client's own checks can end the loop.
            return LoopbackHttpServer::Response{
                200, R"({"entries":[{".tag":"folder","name":"f","path_lower":"/f","id":"id:1"}],"has_more":true,"cursor":")" +
                         c.nextCursor(page) + R"("})"};
        };
        server.handle(QStringLiteral("/2/files/list_folder"), answer);
        server.handle(QStringLiteral("/2/files/list_folder/continue"), answer);
        EXPECT_EQ(failureOf(client->listFolder(QStringLiteral("/music"))), c.failure);
        EXPECT_EQ(page, c.pagesAsked);
    }
}

TEST_F(DropboxClientTest, AnEntryThatCannotBeReadIsLeftOutOfItsListing)
{
    auto client = signedInClient();
    server.handle(QStringLiteral("/2/files/list_folder"), [](const auto&) {
        return LoopbackHttpServer::Response{200, tokens(R"({"entries":[
            {".tag":"file","name":"a.mp3","path_lower":"/a.mp3","id":"id:1"},
            "not an entry",
            {".tag":"file","name":"b.mp3","path_lower":"/b.mp3"},
            {".tag":"file","name":7,"path_lower":"/c.mp3","id":"id:3"},
            {".tag":"folder","name":"d","path_lower":"/d","id":"id:4"}],
            "has_more":false})")};
    });
    // Unreadable entries do not fail the listing as a whole.
    const auto listed = run(client->listFolder(QString()));
    ASSERT_TRUE(listed.value) << listed.failure.toStdString();
    // Dropped are a plain string, a file without an id, and a file whose name is a number.
    const QList<DropboxEntry> expected{{QStringLiteral("id:1"), QStringLiteral("a.mp3"), QStringLiteral("/a.mp3"), false},
                                       {QStringLiteral("id:4"), QStringLiteral("d"), QStringLiteral("/d"), true}};
    EXPECT_EQ(*listed.value, expected);
}

TEST_F(DropboxClientTest, SigningOutForgetsTheToken)
{
    auto client = signedInClient();
    // Checked straight after the call, without running the event loop.
    client->signOut();
    EXPECT_FALSE(client->isAuthenticated());
    EXPECT_FALSE(keychain.items.contains(DropboxClient::kKeychainAccount));
    EXPECT_EQ(failureOf(client->listFolder(QString())), QStringLiteral("Dropboxにサインインしてください。"));
}

} // namespace
} // namespace karvel
