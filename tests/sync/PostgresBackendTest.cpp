#include "CloudDatabaseConformance.h"
#include "PostgresSyncServer.h"
#include "NoteSync.h"
#include "PracticeSync.h"
#include "SyncTestDevice.h"

#include "TestEnvironment.h"
#include "shared/FileServices.h"
#include "shared/Uuid.h"
#include "sync/SyncError.h"
#include "sync/postgres/PostgresCloudDatabase.h"
#include "sync/servers/CloudServers.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <thread>

namespace karvel::test {

namespace {

const QString zone = QStringLiteral("Karvel");

class PostgresBackend : public ConformanceBackend {
public:
    std::shared_ptr<CloudDatabase> open(int pageSize) override
    {
        return std::make_shared<PostgresCloudDatabase>(m_login, pageSize);
    }
    void purgeDeletions(const QString& zone) override { admin().purgeDeletions(role(), zone); }
    void deleteZone(const QString& zone) override { admin().deleteZone(role(), zone); }
    void setQuota(qint64 bytes) override { admin().setQuota(role(), bytes); }

private:
    static PostgresServerAdmin& admin() { return PostgresSyncServer::shared().admin(); }
    QString role() const { return PostgresSyncServer::roleOf(m_login); }

    PgLogin m_login = PostgresSyncServer::shared().newUser();
};

CloudRecord trackRecord(const QString& name, const QString& title)
{
    CloudRecord record{QStringLiteral("Track"), name, {}, std::nullopt};
    record.fields.insert(QStringLiteral("title"), title);
    record.fields.insert(QStringLiteral("duration"), 60.0);
    record.fields.insert(QStringLiteral("addedAt"), Timestamp{7.5e8});
    return record;
}

int rowCount(PgConnection& connection, const char* table)
{
    return int(connection.exec((QByteArray("SELECT count(*) FROM karvel_sync.") + table).constData()).number(0, 0));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Server, CloudDatabaseConformance,
                         ::testing::Values(BackendFactory{"postgres", [] { return std::make_unique<PostgresBackend>(); }}),
                         backendName);

TEST(PostgresBackend, EachRoleSeesAndChangesOnlyItsOwnRows)
{
    PostgresSyncServer& server = PostgresSyncServer::shared();
    const PgLogin first = server.newUser();
    const PgLogin second = server.newUser();
    PostgresCloudDatabase firstDatabase(first);
    firstDatabase.saveZone(zone);
    QTemporaryDir folder;
    CloudRecord record = trackRecord(uuidText(makeUuid()), QStringLiteral("first's"));
    record.assetPath = writeFile(folder.filePath(QStringLiteral("a.m4a")), QByteArray(4096, 'a'));
    ASSERT_FALSE(firstDatabase.modifyRecords(zone, {record}, {}).saves.first().error);

    // Through the backend: the same zone name is the second role's own, empty zone.
    PostgresCloudDatabase secondDatabase(second);
    secondDatabase.saveZone(zone);
    EXPECT_TRUE(secondDatabase.fetchZoneChanges(zone, std::nullopt, folder.path()).modifications.isEmpty());
    const ModifyResult overwrite = secondDatabase.modifyRecords(zone, {trackRecord(record.name, QStringLiteral("stolen"))}, {});
    ASSERT_FALSE(overwrite.saves.first().error);

    // Through SQL of its own: nothing of the first role's is visible, changeable or forgeable.
    PgConnection direct(second);
    for (const char* table : {"zones", "records", "assets", "asset_chunks"})
        EXPECT_EQ(rowCount(direct, table), 1 - (QByteArray(table) == "assets" || QByteArray(table) == "asset_chunks")) << table;
    const QString firstRole = PostgresSyncServer::roleOf(first);
    EXPECT_EQ(direct.exec("SELECT count(*) FROM karvel_sync.records WHERE owner = $1", {PgParam::text(firstRole)}).number(0, 0), 0);
    direct.exec("UPDATE karvel_sync.records SET type = 'x' WHERE owner = $1", {PgParam::text(firstRole)});
    direct.exec("DELETE FROM karvel_sync.asset_chunks WHERE owner = $1", {PgParam::text(firstRole)});
    EXPECT_THROW(direct.exec("INSERT INTO karvel_sync.records (owner, zone, name, type, fields, change) "
                             "VALUES ($1, 'Karvel', 'forged', 'Track', '{}', 999999)",
                             {PgParam::text(firstRole)}),
                 CloudError);
    EXPECT_THROW(direct.exec("UPDATE karvel_sync.records SET owner = $1", {PgParam::text(firstRole)}), CloudError);
    EXPECT_THROW(direct.exec("UPDATE karvel_sync.usage SET bytes = 0"), CloudError);

    const ZoneChangesPage firstView = firstDatabase.fetchZoneChanges(zone, std::nullopt, folder.path());
    ASSERT_EQ(firstView.modifications.size(), 1);
    EXPECT_EQ(std::get<QString>(firstView.modifications.first().record->fields.value(QStringLiteral("title"))),
              QStringLiteral("first's"));
    ASSERT_TRUE(firstView.modifications.first().record->assetPath);
    EXPECT_EQ(readFile(*firstView.modifications.first().record->assetPath), QByteArray(4096, 'a'));
}

TEST(PostgresBackend, TwoWritersAndAPagingReaderMissNoChange)
{
    const PgLogin login = PostgresSyncServer::shared().newUser();
    PostgresCloudDatabase(login).saveZone(zone);
    constexpr int writes = 10000;
    std::atomic<int> writersLeft = 2;
    std::set<QString> written[2];
    const auto writer = [&](int index) {
        PostgresCloudDatabase database(login);
        std::mt19937 random(unsigned(index) + 7);
        int done = 0;
        while (done < writes / 2) {
            const int batch = std::min(int(random() % 8) + 1, writes / 2 - done);
            QList<CloudRecord> records;
            for (int i = 0; i < batch; ++i)
                records.append(trackRecord(uuidText(makeUuid()), QString::number(done + i)));
            try {
                for (const ItemResult& item : database.modifyRecords(zone, records, {}).saves) {
                    if (!item.error)
                        written[index].insert(item.recordName);
                }
            } catch (const CloudError& error) {
                ADD_FAILURE() << error.what();
                break;
            }
            done += batch;
        }
        --writersLeft;
    };

    std::set<QString> seen;
    int duplicates = 0;
    QTemporaryDir assets;
    PostgresCloudDatabase reader(login, 50);
    std::optional<QByteArray> token;
    const auto readAll = [&] {
        for (;;) {
            const ZoneChangesPage page = reader.fetchZoneChanges(zone, token, assets.path());
            for (const FetchedRecord& fetched : page.modifications)
                duplicates += seen.insert(fetched.recordName).second ? 0 : 1;
            token = page.token;
            if (!page.moreComing)
                return;
        }
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    try {
        while (writersLeft > 0)
            readAll();
    } catch (const CloudError& error) {
        ADD_FAILURE() << "the reader failed: " << error.what();
    }
    first.join();
    second.join();
    ASSERT_NO_THROW(readAll());

    std::set<QString> all = written[0];
    all.insert(written[1].begin(), written[1].end());
    ASSERT_EQ(all.size(), size_t(writes));
    std::vector<QString> missed;
    std::set_difference(all.begin(), all.end(), seen.begin(), seen.end(), std::back_inserter(missed));
    EXPECT_EQ(missed.size(), 0u);
    EXPECT_EQ(duplicates, 0);
}

// The account check answers, or fails with the code of why the login failed.
int accountCheck(const PgLogin& login)
{
    try {
        return int(PostgresCloudDatabase(login).accountStatus());
    } catch (const CloudError& error) {
        return -error.code();
    }
}

TEST(PostgresBackend, AccountStatusFollowsTheLogin)
{
    PostgresSyncServer& server = PostgresSyncServer::shared();
    const PgLogin user = server.newUser();
    PgConnection admin(server.adminLogin());
    const QString outsider = QStringLiteral("outsider_") + uuidText(makeUuid()).left(8).toLower();
    admin.exec(QStringLiteral("CREATE ROLE ") + admin.quoteIdentifier(outsider) + QStringLiteral(" LOGIN PASSWORD 'secret'"));
    PgLogin noSchema = user;
    noSchema.uri.replace(QStringLiteral("/karvel"), QStringLiteral("/postgres"));
    PgLogin noDatabase = user;
    noDatabase.uri.replace(QStringLiteral("/karvel"), QStringLiteral("/nowhere"));
    PgLogin unreachable = user;
    unreachable.uri.replace(QStringLiteral(":%1/").arg(server.server().port()), QStringLiteral(":1/"));
    PgLogin untrusted = user;
    untrusted.uri += QStringLiteral("?sslmode=verify-full&sslrootcert=/etc/ssl/certs/ca-certificates.crt");

    const struct {
        const char* what;
        PgLogin login;
        int result;
    } cases[] = {
        {"the user", user, int(AccountStatus::available)},
        {"a wrong password", server.loginFor(PostgresSyncServer::roleOf(user), QStringLiteral("wrong")), -cloudErrorCode::passwordRefused},
        {"no password", server.loginFor(PostgresSyncServer::roleOf(user), QString()), -cloudErrorCode::passwordRefused},
        {"an unknown role", server.loginFor(QStringLiteral("nobody_here"), QStringLiteral("x")), -cloudErrorCode::passwordRefused},
        {"a role without the sync rights", server.loginFor(outsider, QStringLiteral("secret")), int(AccountStatus::restricted)},
        {"a database without the schema", noSchema, int(AccountStatus::restricted)},
        {"a database that is not there", noDatabase, -cloudErrorCode::databaseNotFound},
        {"no server on the port", unreachable, -cloudErrorCode::connectionRefused},
        // sslmode reaches libpq: a certificate that no known authority signed is refused.
        {"a server certificate nobody vouches for", untrusted, -cloudErrorCode::serverNotVerified},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(accountCheck(entry.login), entry.result) << entry.what;
}

// Each login failure says which it is, naming the server.
TEST(PostgresBackend, LoginFailuresSayWhich)
{
    PostgresSyncServer& server = PostgresSyncServer::shared();
    const PgLogin user = server.newUser();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.server().port());
    PgLogin noDatabase = user;
    noDatabase.uri.replace(QStringLiteral("/karvel"), QStringLiteral("/nowhere"));
    PgLogin unreachable = user;
    unreachable.uri.replace(QStringLiteral(":%1/").arg(server.server().port()), QStringLiteral(":1/"));
    const struct {
        PgLogin login;
        QString text;
    } cases[] = {
        {server.loginFor(PostgresSyncServer::roleOf(user), QStringLiteral("wrong")),
         QStringLiteral("同期サーバー（%1）がパスワードを受け付けませんでした。ユーザー名とパスワードを確かめてください。").arg(address)},
        {server.loginFor(PostgresSyncServer::roleOf(user), QString()),
         QStringLiteral("同期サーバー（%1）にはパスワードが要ります。設定タブでパスワードを入れてください。").arg(address)},
        {noDatabase, QStringLiteral("同期サーバー（%1）にデータベース「nowhere」がないか、このユーザーには使えません。URIのデータベース名を確かめてください。").arg(address)},
        {unreachable, QStringLiteral("同期サーバー（127.0.0.1:1）が接続を拒否しました。サーバーが動いているか、ホスト名とポート番号が合っているかを確かめてください。")},
    };
    for (const auto& entry : cases) {
        try {
            PostgresCloudDatabase(entry.login).accountStatus();
            ADD_FAILURE() << entry.text.toStdString();
        } catch (const CloudError& error) {
            EXPECT_EQ(errorMessage(error), entry.text);
        }
    }
}

// A server named by a name that is not this machine's proves who it is; the URI may say otherwise.
TEST(PostgresBackend, AServerElsewhereIsVerifiedUnlessTheURISaysOtherwise)
{
    PostgresSyncServer& server = PostgresSyncServer::shared();
    const PgLogin user = server.newUser();
    PgLogin elsewhere = user;
    elsewhere.uri.replace(QStringLiteral("@127.0.0.1:"), QStringLiteral("@sync.karvel.test:"));
    elsewhere.uri += QStringLiteral("?hostaddr=127.0.0.1");
    // The test server's certificate is its own: verified, it is refused with the reason, not as a network fault.
    EXPECT_EQ(accountCheck(elsewhere), -cloudErrorCode::serverNotVerified);
    try {
        PostgresCloudDatabase(elsewhere).accountStatus();
    } catch (const CloudError& error) {
        EXPECT_TRUE(errorMessage(error).startsWith(QStringLiteral("同期サーバー（sync.karvel.test:"))) << error.what();
        EXPECT_TRUE(errorMessage(error).contains(QStringLiteral("証明書"))) << error.what();
    }

    PgLogin required = elsewhere;
    required.uri += QStringLiteral("&sslmode=require");
    PostgresCloudDatabase encrypted(required);
    EXPECT_EQ(encrypted.accountStatus(), AccountStatus::available);
    EXPECT_EQ(encrypted.connectionSecurity(), ConnectionSecurity::encrypted);

    PgLogin plain = elsewhere;
    plain.uri += QStringLiteral("&sslmode=disable");
    PostgresCloudDatabase unencrypted(plain);
    EXPECT_EQ(unencrypted.accountStatus(), AccountStatus::available);
    EXPECT_EQ(unencrypted.connectionSecurity(), ConnectionSecurity::unencrypted);
}

// jsonb refuses U+0000: a text holding it is sent without it, and the next pass is not blocked.
TEST(PostgresBackend, TextHoldingNulIsSentWithoutIt)
{
    PostgresSyncServer& server = PostgresSyncServer::shared();
    const PgLogin login = server.newUser();
    const auto opener = [login](const QString& uri, const QString&) { return openCloudDatabase(uri, login.password); };
    SyncTestDevice a(QStringLiteral("pg-nul-a"), opener);
    SyncTestDevice b(QStringLiteral("pg-nul-b"), opener);
    a.engine.setServer(login.uri);
    b.engine.setServer(login.uri);
    const Track track = a.addReferencedTrack(QStringLiteral("nul"));
    a.library.updateLyrics(track.id, QStringLiteral("[00:01.00]a") + QChar(u'\0') + QStringLiteral("b"));
    a.sync();
    ASSERT_EQ(a.engine.state(), CloudSyncEngine::State::idle) << a.engine.stateMessage().toStdString();
    b.sync();
    ASSERT_EQ(b.engine.state(), CloudSyncEngine::State::idle) << b.engine.stateMessage().toStdString();
    EXPECT_EQ(b.library.track(track.id)->lyricsLRC, QStringLiteral("[00:01.00]ab"));
}

// An asset whose bytes disagree with the size the server announced is never installed.
TEST(PostgresBackend, AnAssetUnlikeItsAnnouncedSizeIsLeftOut)
{
    PostgresSyncServer& server = PostgresSyncServer::shared();
    const PgLogin login = server.newUser();
    PostgresCloudDatabase database(login);
    database.saveZone(zone);
    QTemporaryDir source;
    CloudRecord record = trackRecord(uuidText(makeUuid()), QStringLiteral("a"));
    record.assetPath = writeFile(source.filePath(QStringLiteral("song.m4a")), QByteArray(5000, 'x'));
    ASSERT_FALSE(database.modifyRecords(zone, {record}, {}).saves.first().error);
    PgConnection admin(server.adminLogin());
    admin.exec("UPDATE karvel_sync.assets SET size = size - 1 WHERE owner = $1", {PgParam::text(PostgresSyncServer::roleOf(login))});

    QTemporaryDir downloads;
    const ZoneChangesPage page = database.fetchZoneChanges(zone, std::nullopt, downloads.path());
    ASSERT_EQ(page.modifications.size(), 1);
    const FetchedRecord& fetched = page.modifications.first();
    ASSERT_TRUE(fetched.record);
    EXPECT_FALSE(fetched.record->assetPath);
    ASSERT_TRUE(fetched.assetError);
    EXPECT_EQ(fetched.assetError->code(), cloudErrorCode::assetDamaged);
    EXPECT_TRUE(QDir(downloads.path()).isEmpty());
}

TEST(PostgresBackend, TheURIsSslmodeDecidesOnTLS)
{
    PostgresSyncServer& server = PostgresSyncServer::shared();
    const PgLogin user = server.newUser();
    for (const auto& [mode, encrypted] : {std::pair{"require", true}, std::pair{"disable", false}}) {
        PgLogin login = user;
        login.uri += QStringLiteral("?sslmode=") + QLatin1String(mode);
        PostgresCloudDatabase database(login);
        ASSERT_EQ(database.accountStatus(), AccountStatus::available) << mode;
        database.saveZone(zone);
        PgConnection direct(login);
        EXPECT_EQ(direct.exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()").boolean(0, 0), encrypted) << mode;
    }
}

TEST(PostgresBackend, ALostConnectionFailsTheRequestAndTheNextOneConnectsAgain)
{
    PostgresSyncServer& server = PostgresSyncServer::shared();
    const PgLogin login = server.newUser();
    PostgresCloudDatabase database(login);
    ASSERT_EQ(database.accountStatus(), AccountStatus::available);
    database.saveZone(zone);
    PgConnection admin(server.adminLogin());
    // Waits until the user's server process is gone.
    admin.exec("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE usename = $1",
               {PgParam::text(PostgresSyncServer::roleOf(login))});
    try {
        database.modifyRecords(zone, {trackRecord(uuidText(makeUuid()), QStringLiteral("a"))}, {});
        ADD_FAILURE() << "the request went through a closed connection";
    } catch (const CloudError& error) {
        EXPECT_EQ(error.code(), cloudErrorCode::networkFailure);
    }
    EXPECT_FALSE(database.modifyRecords(zone, {trackRecord(uuidText(makeUuid()), QStringLiteral("b"))}, {}).saves.first().error);

    // Between passes: the account check finds the server again.
    admin.exec("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE usename = $1",
               {PgParam::text(PostgresSyncServer::roleOf(login))});
    EXPECT_EQ(database.accountStatus(), AccountStatus::available);
}

TEST(PostgresBackend, TheEngineKeepsTwoMachinesInStepThroughTheServer)
{
    PostgresSyncServer& server = PostgresSyncServer::shared();
    const PgLogin login = server.newUser();
    // The password comes from the keychain side, never from the URI.
    const auto opener = [login](const QString& uri, const QString&) { return openCloudDatabase(uri, login.password); };
    SyncTestDevice a(QStringLiteral("pg-a"), opener);
    SyncTestDevice b(QStringLiteral("pg-b"), opener);
    a.engine.setServer(login.uri);
    b.engine.setServer(login.uri);
    const Track owned = a.addOwnedTrack(QStringLiteral("録音"));
    a.playlists.createPlaylist(QStringLiteral("練習"));
    a.playlists.addTrack(owned.id, a.playlists.playlists().first().id);
    a.sync();
    ASSERT_EQ(a.engine.state(), CloudSyncEngine::State::idle) << a.engine.stateMessage().toStdString();
    b.sync();
    ASSERT_EQ(b.engine.state(), CloudSyncEngine::State::idle) << b.engine.stateMessage().toStdString();
    EXPECT_EQ(b.titles(), QStringList{QStringLiteral("録音")});
    ASSERT_TRUE(b.library.track(owned.id)->bookmarkData);
    EXPECT_EQ(readFile(files::resolveBookmark(*b.library.track(owned.id)->bookmarkData)), toneBytes());
    ASSERT_EQ(b.playlists.count(), 1);

    b.library.deleteTrack(owned.id);
    b.sync();
    a.sync();
    EXPECT_TRUE(a.titles().isEmpty());
}

TEST(PostgresBackend, AServerURIWithAPasswordInItIsRefused)
{
    for (const QString& uri : {QStringLiteral("postgresql://user:secret@127.0.0.1/karvel"),
                               QStringLiteral("postgres://user@127.0.0.1/karvel?password=secret")}) {
        try {
            openCloudDatabase(uri, QString());
            ADD_FAILURE() << uri.toStdString();
        } catch (const SyncError& error) {
            EXPECT_TRUE(error.description().contains(QStringLiteral("パスワード"))) << uri.toStdString();
        }
    }
    EXPECT_NE(openCloudDatabase(QStringLiteral("postgres://user@127.0.0.1/karvel?sslmode=require"), QStringLiteral("pw")), nullptr);
}

// A kind of record added with one mapping and one registration travels like the songs.
TEST(PostgresBackend, ANewKindOfRecordTravelsBesideTheSongs)
{
    const PgLogin login = PostgresSyncServer::shared().newUser();
    expectNotesTravelBetweenTwoDevices(login.uri, login.password);
}

// Loops, markers and songs' settings are records like any other to the server's schema.
TEST(PostgresBackend, PracticeTravelsBesideTheSongs)
{
    const PgLogin login = PostgresSyncServer::shared().newUser();
    expectPracticeTravelsBetweenTwoDevices(login.uri, login.password);
}

} // namespace karvel::test
