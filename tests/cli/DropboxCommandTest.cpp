/*
 * Runs the karvel-cli binary as a child process against a loopback HTTP server that answers
 * Dropbox's token, list_folder, continue and download paths, with the CLI's three Dropbox host
 * settings pointed at that server. Each test gets its own root folder, with XDG data, XDG config
 * and TMPDIR under it, and starts signed out. The handlers choose their answer from the posted
 * form, the request body or the dropbox-api-arg header, so a test picks the server's behaviour
 * through the path or code it passes. Tests check exit codes, the trimmed stdout and stderr texts
 * and the library's track count, that the temporary and imported-audio folders stay empty, and
 * that no file the CLI wrote holds the refresh token or the PKCE verifier.
 */
#include "LoopbackHttpServer.h"
#include "MediaFixtures.h"
#include "PrivateKeyring.h"
#include "TestEnvironment.h"
#include "library/Library.h"
#include "shared/EventLoopWait.h"
#include "shared/Json.h"
#include "shared/Uuid.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>

using namespace karvel;

namespace {

using test::LoopbackHttpServer;

// Outcome of one CLI process; cli() fills every field and trims both streams, so trailing newlines
// never matter in the comparisons.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Shorthand for a status and a literal body; the download handler builds its responses itself so
// it can set a content type.
LoopbackHttpServer::Response json(int status, const char* body)
{
    return {status, QByteArray(body)};
}

// karvel-cli against a loopback Dropbox, with the refresh token in a private keyring and the
// hosts given as the user's settings.
class DropboxCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The refresh token lives only in this keyring, so no CLI run below is meaningful without
        // it.
        ASSERT_TRUE(m_keyring.isReady()) << "the private keyring started";
        // The test name keeps each test's root folder apart from every other test's.
        startFresh(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));

        // Two grants share this path. A refresh succeeds only with the exact token issued below
        // and while m_rejectRefresh is false. Any other request is treated as a code exchange, and
        // only code "good" succeeds.
        m_server.handle(QStringLiteral("/oauth2/token"), [this](const LoopbackHttpServer::Request& request) {
            const QUrlQuery form(QString::fromUtf8(request.body));
            if (form.queryItemValue(QStringLiteral("grant_type")) == QStringLiteral("refresh_token")) {
                if (m_rejectRefresh || form.queryItemValue(QStringLiteral("refresh_token")) != QStringLiteral("refresh-秘密"))
                    return json(400, R"({"error":"invalid_grant"})");
                return json(200, R"({"access_token":"access-2","expires_in":14400})");
            }
            if (form.queryItemValue(QStringLiteral("code")) != QStringLiteral("good"))
                return json(400, R"({"error":"invalid_grant"})");
            return json(200, R"({"access_token":"access-1","refresh_token":"refresh-秘密","expires_in":14400})");
        });
        // Only access-2, which comes from a refresh, is accepted. After finish the CLI holds
        // access-1, so a listing that succeeds shows the CLI refreshed first and did not send
        // access-1.
        m_server.handle(QStringLiteral("/2/files/list_folder"), [](const LoopbackHttpServer::Request& request) {
            if (request.headers.value("authorization") != "Bearer access-2")
                return json(401, R"({"error":"expired_access_token"})");
            // Bodies are compared byte for byte, so the CLI must send {"path":"/missing"} exactly,
            // with no spaces.
            if (request.body == R"({"path":"/missing"})")
                return json(409, R"({"error_summary":"path/not_found/"})");
            if (request.body == R"({"path":"/hostile"})")
                return json(409, "{\"error_summary\":\"\x1b]0;owned\x07\x1b[2J\rfake\"}");
            if (request.body == R"({"path":"/odd"})")
                return json(200, R"({"entries":[
                    {".tag":"folder","name":"a\u001b[2Jb","path_lower":"/odd/a\u001b[2jb","id":"id:7"},
                    {".tag":"file","name":"x\ny\rz\u0000\t\\.mp3","path_lower":"/odd/x\ny\rz\u0000\t\\.mp3","id":"id:8"}],
                    "has_more":false})");
            // Any other path gets page one: a folder, a .txt file that the CLI leaves out, and
            // has_more true, so the CLI must call continue.
            return json(200, R"({"entries":[
                {".tag":"folder","name":"ライブ","path_lower":"/music/ライブ","id":"id:1"},
                {".tag":"file","name":"notes.txt","path_lower":"/music/notes.txt","id":"id:2"}],
                "cursor":"C1","has_more":true})");
        });
        // The cursor is ignored; this single follow-up page ends the listing, so /music lists the
        // folder plus the .wav file.
        m_server.handle(QStringLiteral("/2/files/list_folder/continue"), [](const LoopbackHttpServer::Request&) {
            return json(200, R"({"entries":[{".tag":"file","name":"Take \"1\".wav","path_lower":"/music/take \"1\".wav","id":"id:3"}],
                "cursor":"C2","has_more":false})");
        });
        // Half a second at 8000 Hz is enough to read as audio. Its size is kept so the expected
        // cut-download message can be built.
        const QByteArray tone = test::readFile(test::makeTone(m_root, QStringLiteral("tone.wav"), {.seconds = 0.5, .sampleRate = 8000}));
        m_toneSize = tone.size();
        m_server.handle(QStringLiteral("/2/files/download"), [tone](const LoopbackHttpServer::Request& request) {
            // The header carries a space after the colon, unlike the list_folder bodies, and the
            // quotes in the name arrive escaped.
            if (request.headers.value("dropbox-api-arg") == R"({"path": "/music/take \"1\".wav"})")
                return LoopbackHttpServer::Response{200, tone, "application/octet-stream"};
            if (request.headers.value("dropbox-api-arg") == R"({"path": "/music/\u6b4c.wav"})")
                return LoopbackHttpServer::Response{200, "not a sound at all", "application/octet-stream"};
            // Cut where a WAV still reads as audio; only Dropbox's result tells the size.
            if (request.headers.value("dropbox-api-arg") == R"({"path": "/music/cut.wav"})") {
                // If the tone is N bytes, N/2 are sent with no Content-Length, while the result
                // header announces N. The expected error then quotes N/2 and N.
                LoopbackHttpServer::Response cut{200, tone.left(tone.size() / 2), "application/octet-stream"};
                cut.sendsContentLength = false;
                cut.headers.append({"Dropbox-API-Result", R"({"name":"cut.wav","size":)" + QByteArray::number(tone.size()) + "}"});
                return cut;
            }
            // Any other download path gets 409.
            return json(409, R"({"error_summary":"path/not_found/"})");
        });
    }

    // New data, settings and temporary folders, signed out.
    void startFresh(const QString& name)
    {
        m_root = test::TestEnvironment::instance().makeFolder(QStringLiteral("dropbox-cli-") + name);
        // TMPDIR is passed to every run, so the folder must exist before the first one.
        QDir().mkpath(temporaryFolder());
        // A case that rejects refreshes must not carry that into the next case.
        m_rejectRefresh = false;
        const QString base = m_server.baseUrl().toString();
        // All three hosts go to the same server; a failed setting stops the test before any
        // Dropbox call.
        for (const char* key : {"dropbox.authorizeHost", "dropbox.apiHost", "dropbox.contentHost"})
            ASSERT_EQ(cli({QStringLiteral("settings"), QStringLiteral("set"), QLatin1String(key), base}).exitCode, 0);
        // The keyring outlives each loop case, so a token from an earlier case is dropped here.
        ASSERT_EQ(cli({QStringLiteral("dropbox"), QStringLiteral("signout")}).exitCode, 0);
    }

    // Runs the CLI while this process keeps serving the loopback Dropbox.
    CliRun cli(const QStringList& arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + QStringLiteral("/config"));
        environment.insert(QStringLiteral("TMPDIR"), temporaryFolder());
        process.setProcessEnvironment(environment);
        // KARVEL_CLI_PATH is a compile-time definition naming the binary under test.
        process.start(QStringLiteral(KARVEL_CLI_PATH), arguments);
        // The wait keeps this process's event loop running so the server can answer the child.
        // After 60 seconds the expectation fails, but the outputs are still read.
        EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError()).trimmed()};
    }

    // auth-url must run first because finish needs the verifier it keeps; code=good then succeeds
    // at the token handler.
    CliRun signIn()
    {
        const CliRun started = cli({QStringLiteral("dropbox"), QStringLiteral("auth-url")});
        EXPECT_EQ(started.exitCode, 0) << started.err.toStdString();
        return cli({QStringLiteral("dropbox"), QStringLiteral("finish"), QStringLiteral("db-q4wz8mdkx02pvhe://oauth?code=good")});
    }

    QString temporaryFolder() const { return m_root + QStringLiteral("/tmp"); }
    // The folder is found through Library under the same data root the CLI uses through
    // XDG_DATA_HOME.
    QString importedAudio() const { return Library(m_root + QStringLiteral("/data/karvel")).importedAudioDir(); }

    // Every file this test's processes wrote, other than the keyring's, holding `text`.
    QStringList filesContaining(const QByteArray& text) const
    {
        QStringList found;
        // This walks everything under the root (data, config and tmp), so it covers all files the
        // CLI wrote there.
        QDirIterator it(m_root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (test::readFile(path).contains(text))
                found.append(path);
        }
        return found;
    }

    test::PrivateKeyring m_keyring;
    LoopbackHttpServer m_server;
    QString m_root;
    // Read by the token handler through its captured this, so setting it between runs changes how
    // the next refresh is answered.
    bool m_rejectRefresh = false;
    qsizetype m_toneSize = 0;
};

TEST_F(DropboxCommandTest, SignsInListsEveryPageImportsAndSignsOut)
{
    const CliRun started = cli({QStringLiteral("dropbox"), QStringLiteral("auth-url")});
    ASSERT_EQ(started.exitCode, 0) << started.err.toStdString();
    const QUrl page(started.out);
    // Removing the query checks that the authorize page uses the configured host.
    EXPECT_EQ(page.toString(QUrl::RemoveQuery), m_server.baseUrl().toString() + QStringLiteral("/oauth2/authorize"));
    QStringList keys;
    for (const auto& [key, value] : QUrlQuery(page).queryItems())
        keys.append(key);
    // QStringList equality also checks the order of the query keys.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("client_id"), QStringLiteral("response_type"), QStringLiteral("code_challenge"),
                                 QStringLiteral("code_challenge_method"), QStringLiteral("redirect_uri"), QStringLiteral("token_access_type")}));

    const CliRun finished =
        cli({QStringLiteral("dropbox"), QStringLiteral("finish"), QStringLiteral("db-q4wz8mdkx02pvhe://oauth?code=good")});
    ASSERT_EQ(finished.exitCode, 0) << finished.err.toStdString();
    // The first token request is the code exchange made by finish, which carries the verifier.
    const QString verifier = QUrlQuery(QString::fromUtf8(m_server.requestsTo(QStringLiteral("/oauth2/token")).first().body))
                                 .queryItemValue(QStringLiteral("code_verifier"));
    // PKCE S256: the challenge must equal unpadded base64url of SHA-256 of the verifier, which
    // ties the page to the exchange.
    EXPECT_EQ(QUrlQuery(page).queryItemValue(QStringLiteral("code_challenge")),
              QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)))
        << "the verifier kept by auth-url finished the sign-in";

    const CliRun listed = cli({QStringLiteral("dropbox"), QStringLiteral("ls"), QStringLiteral("/music"), QStringLiteral("--json")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const auto entries = json::parse(listed.out.toUtf8());
    // Three entries were served across two pages, and the .txt file is dropped, leaving two.
    ASSERT_EQ(entries.size(), 2u) << "both pages, folders and audio only";
    EXPECT_EQ(entries[0]["name"], "ライブ");
    EXPECT_EQ(entries[0]["isFolder"], true);
    EXPECT_EQ(entries[1]["pathLower"], "/music/take \"1\".wav");
    // Plain output is one tab-separated row per entry: kind, lower-case path, name.
    EXPECT_EQ(cli({QStringLiteral("dropbox"), QStringLiteral("ls"), QStringLiteral("/music")}).out,
              QStringLiteral("folder\t/music/ライブ\tライブ\nfile\t/music/take \"1\".wav\tTake \"1\".wav"));

    const CliRun imported = cli({QStringLiteral("dropbox"), QStringLiteral("import"), QStringLiteral("/music/take \"1\".wav")});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    const Library library(m_root + QStringLiteral("/data/karvel"));
    ASSERT_EQ(library.count(), 1);
    // A successful import prints the new track's id on stdout.
    EXPECT_EQ(uuidText(library.tracks().first().id), imported.out);
    // The title matches the lower-case path's stem, not the served name "Take".
    EXPECT_EQ(library.tracks().first().title, QStringLiteral("take \"1\""));
    // The downloaded file passed through TMPDIR and must not stay there.
    EXPECT_TRUE(QDir(temporaryFolder()).isEmpty());

    // Matching the prefix catches any copy of the refresh token in the CLI's files.
    EXPECT_TRUE(filesContaining("refresh-").isEmpty()) << "the refresh token is only in the keyring";
    EXPECT_TRUE(filesContaining(verifier.toUtf8()).isEmpty()) << "and so was the verifier";

    ASSERT_EQ(cli({QStringLiteral("dropbox"), QStringLiteral("signout")}).exitCode, 0);
    const CliRun signedOut = cli({QStringLiteral("dropbox"), QStringLiteral("ls")});
    // After signout, ls fails with exit code 1 and the sign-in message.
    EXPECT_EQ(signedOut.exitCode, 1);
    EXPECT_EQ(signedOut.err, QStringLiteral("karvel-cli: Dropboxにサインインしてください。"));
}

TEST_F(DropboxCommandTest, FailuresAreTheAppsTextsOnStandardErrorAndChangeNothing)
{
    // A failure scenario: setup to run first, the arguments after "dropbox", and the expected
    // message without the prefix.
    struct Case {
        const char* what;
        std::function<void()> before;
        QStringList arguments;
        QString error;
        bool signsOut = false; // the next start is signed out without asking the server
    };
    const QString prefix = QStringLiteral("karvel-cli: ");
    const QList<Case> cases{
        {"a finish before any auth-url", {}, {QStringLiteral("finish"), QStringLiteral("db-q4wz8mdkx02pvhe://oauth?code=good")},
         QStringLiteral("サインインが始まっていません。先にサインイン用のURLを開いてください。")},
        {"a denied sign-in", [this] { cli({QStringLiteral("dropbox"), QStringLiteral("auth-url")}); },
         {QStringLiteral("finish"), QStringLiteral("db-q4wz8mdkx02pvhe://oauth?error=access_denied")},
         QStringLiteral("サインインがキャンセルされました。")},
        {"a refused code", [this] { cli({QStringLiteral("dropbox"), QStringLiteral("auth-url")}); },
         {QStringLiteral("finish"), QStringLiteral("db-q4wz8mdkx02pvhe://oauth?code=stale")},
         QStringLiteral("Dropboxとの通信に失敗しました: {\"error\":\"invalid_grant\"}")},
        {"a listing while signed out", {}, {QStringLiteral("ls")}, QStringLiteral("Dropboxにサインインしてください。")},
        {"a missing folder", [this] { signIn(); }, {QStringLiteral("ls"), QStringLiteral("/missing")},
         QStringLiteral("Dropboxとの通信に失敗しました: {\"error_summary\":\"path/not_found/\"}")},
        // What the server says is shown, but can neither drive the terminal nor overwrite the line.
        {"a hostile error text", [this] { signIn(); }, {QStringLiteral("ls"), QStringLiteral("/hostile")},
         QStringLiteral("Dropboxとの通信に失敗しました: {\"error_summary\":\"\\x1b]0;owned\\x07\\x1b[2J\\x0dfake\"}")},
        {"a rejected refresh", [this] { signIn(); m_rejectRefresh = true; }, {QStringLiteral("ls")},
         QStringLiteral("Dropboxにサインインしてください。"), true},
        {"a missing file", [this] { signIn(); }, {QStringLiteral("import"), QStringLiteral("/music/gone.mp3")},
         QStringLiteral("Dropboxとの通信に失敗しました: unknown")},
        {"a download cut short", [this] { signIn(); }, {QStringLiteral("import"), QStringLiteral("/music/cut.wav")},
         QStringLiteral("Dropboxとの通信に失敗しました: 受信したデータ（%1バイト）が予告された大きさ（%2バイト）と合いません。")
             .arg(m_toneSize / 2)
             .arg(m_toneSize)},
        {"a usage slip", {}, {QStringLiteral("ls"), QStringLiteral("/a"), QStringLiteral("/b")},
         QStringLiteral("使い方: karvel-cli dropbox ls [PATH] [--json]")},
    };
    // Each case gets a fresh root and a sign-out, but the server's request log grows across cases,
    // hence the before-and-after count further down.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Spaces become dashes so the case text can serve as a folder name.
        startFresh(QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-')));
        if (c.before)
            c.before();
        const CliRun run = cli(QStringList{QStringLiteral("dropbox")} + c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, prefix + c.error);
        EXPECT_TRUE(run.out.isEmpty());
        // A failing command must add no track and leave both the temporary and imported-audio
        // folders empty.
        EXPECT_EQ(Library(m_root + QStringLiteral("/data/karvel")).count(), 0);
        EXPECT_TRUE(QDir(temporaryFolder()).isEmpty());
        EXPECT_TRUE(QDir(importedAudio()).isEmpty());
        if (c.signsOut) {
            // With m_rejectRefresh cleared, a refresh would now succeed. An unchanged request
            // count shows the CLI dropped the token itself rather than asking again.
            const qsizetype asked = m_server.requestsTo(QStringLiteral("/oauth2/token")).size();
            m_rejectRefresh = false;
            EXPECT_EQ(cli({QStringLiteral("dropbox"), QStringLiteral("ls")}).err, prefix + QStringLiteral("Dropboxにサインインしてください。"));
            EXPECT_EQ(m_server.requestsTo(QStringLiteral("/oauth2/token")).size(), asked);
        }
    }
}

TEST_F(DropboxCommandTest, AFileThatIsNotAudioAddsNoTrackAndLeavesNoTemporaryFile)
{
    // Only the prefix of the error is checked, since this text comes from reading the audio file
    // and not from the server.
    ASSERT_EQ(signIn().exitCode, 0);
    const CliRun run = cli({QStringLiteral("dropbox"), QStringLiteral("import"), QStringLiteral("/music/歌.wav")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("karvel-cli: "))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(Library(m_root + QStringLiteral("/data/karvel")).count(), 0);
    EXPECT_TRUE(QDir(temporaryFolder()).isEmpty());
    // The copy made for import must be removed when no track is made from it.
    EXPECT_TRUE(QDir(importedAudio()).isEmpty()) << "no copy is left without a track";
}

// A name from the server can neither drive the terminal nor make a row of its own.
TEST_F(DropboxCommandTest, ControlCharactersOfNamesAreListedEscaped)
{
    ASSERT_EQ(signIn().exitCode, 0);
    const CliRun listed = cli({QStringLiteral("dropbox"), QStringLiteral("ls"), QStringLiteral("/odd")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // ESC, newline, CR, NUL, tab and backslash are written as escapes, so no name adds a row, adds
    // a column or sends a raw control byte.
    EXPECT_EQ(listed.out, QStringLiteral("folder\t/odd/a\\x1b[2jb\ta\\x1b[2Jb\n"
                                         "file\t/odd/x\\ny\\rz\\x00\\t\\\\.mp3\tx\\ny\\rz\\x00\\t\\\\.mp3"));
    const auto entries = json::parse(cli({QStringLiteral("dropbox"), QStringLiteral("ls"), QStringLiteral("/odd"), QStringLiteral("--json")})
                                         .out.toUtf8());
    ASSERT_EQ(entries.size(), 2u);
    // The explicit length 12 counts the NUL and the nine characters around it; without it the
    // literal would end at the NUL.
    EXPECT_EQ(entries[1]["name"], std::string("x\ny\rz\0\t\\.mp3", 12)) << "JSON keeps the name as it is";
}

} // namespace
