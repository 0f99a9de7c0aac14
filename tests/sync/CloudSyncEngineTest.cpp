#include "NoteSync.h"
#include "PracticeSync.h"
#include "SyncTestDevice.h"

#include "TestEnvironment.h"
#include "shared/FileServices.h"
#include "shared/Uuid.h"
#include "sync/CloudFieldsJson.h"
#include "sync/RecordMapping.h"
#include "sync/servers/CloudServers.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cmath>
#include <limits>

using namespace karvel;
using test::FakeCloudStore;
using test::SyncTestDevice;

namespace {

const QString notSignedInText = QStringLiteral("同期サーバーが設定されていません。設定タブで同期サーバーのURIを入れてください。");
const QString networkText = QStringLiteral("ネットワークに接続できませんでした。");

std::shared_ptr<FakeCloudStore> newServer()
{
    return std::make_shared<FakeCloudStore>();
}

// Records every state the engine passes through.
struct StateLog {
    explicit StateLog(CloudSyncEngine& engine)
    {
        QObject::connect(&engine, &CloudSyncEngine::stateChanged, &engine, [this, &engine] { states.append(engine.state()); });
    }
    QList<CloudSyncEngine::State> states;
};

QSet<QUuid> trackIDs(const Library& library)
{
    QSet<QUuid> ids;
    for (const Track& track : library.tracks())
        ids.insert(track.id);
    return ids;
}

} // namespace

TEST(SyncErrorMessage, EveryCodeHasItsText)
{
    const struct {
        int code;
        QString text;
    } cases[] = {
        {3, networkText},
        {4, networkText},
        {9, QStringLiteral("同期サーバーが設定されていません。")},
        {25, QStringLiteral("同期サーバーの空き容量が足りません。サーバーの管理者に容量を増やしてもらうか、音源の同期をオフにしてください。")},
        {26, QStringLiteral("同期サーバー側のデータが見つかりませんでした。同期状態をリセットしてやり直してください。")},
        {28, QStringLiteral("同期サーバー側のデータが見つかりませんでした。同期状態をリセットしてやり直してください。")},
        {21, QStringLiteral("同期サーバーの変更の記録が古くなり、続きから同期できません。同期状態をリセットしてから、もう一度同期してください。")},
        {101, QStringLiteral("変更の目印が古くなりました。")},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(errorMessage(CloudError(entry.code, QStringLiteral("変更の目印が古くなりました。"))), entry.text) << entry.code;
    EXPECT_EQ(errorMessage(SyncError(QStringLiteral("そのまま"))), QStringLiteral("そのまま"));
    EXPECT_EQ(errorMessage(Error(QStringLiteral("保存できません"))), QStringLiteral("保存できません"));
}

TEST(CloudSyncEngine, AFreshInstallationIsOffAndDoesNothing)
{
    auto server = newServer();
    SyncTestDevice device(QStringLiteral("fresh"), server);
    UserDefaults defaults(device.folder + QStringLiteral("/fresh.conf"));
    CloudSyncEngine engine(defaults, [server](const QString&, const QString&) { return std::make_shared<test::FakeCloudDatabase>(server); });
    EXPECT_FALSE(engine.isEnabled());
    EXPECT_TRUE(engine.syncsAudio());
    EXPECT_EQ(engine.state(), CloudSyncEngine::State::disabled);
    QCoro::waitFor(engine.runSync());
    EXPECT_EQ(server->requestCount, 0);
    EXPECT_EQ(engine.state(), CloudSyncEngine::State::disabled);
}

TEST(CloudSyncEngine, AnAccountThatCannotBeUsedFailsWithoutSyncing)
{
    const struct {
        AccountStatus status;
        QString text;
    } cases[] = {
        {AccountStatus::noAccount, notSignedInText},
        {AccountStatus::restricted, QStringLiteral("同期サーバーで、このユーザーには同期が許されていません。サーバーの管理者に karvel-cli sync-server add-user で加えてもらってください。")},
        {AccountStatus::couldNotDetermine, QStringLiteral("同期サーバーの状態を確認できませんでした。しばらくしてからもう一度お試しください。")},
        {AccountStatus::temporarilyUnavailable, QStringLiteral("同期サーバーの状態を確認できませんでした。しばらくしてからもう一度お試しください。")},
    };
    for (const auto& entry : cases) {
        auto server = newServer();
        server->status = entry.status;
        SyncTestDevice device(QStringLiteral("account"), server);
        StateLog log(device.engine);
        device.sync();
        EXPECT_EQ(log.states, QList{CloudSyncEngine::State::failed});
        EXPECT_EQ(device.engine.stateMessage(), entry.text);
        EXPECT_EQ(server->requestCount, 1);
    }
}

TEST(CloudSyncEngine, NoServerSetMeansNotSignedInAndABadServerSaysSo)
{
    SyncTestDevice device(QStringLiteral("servers"), &openCloudDatabase);
    device.sync();
    EXPECT_EQ(device.engine.stateMessage(), notSignedInText);

    for (const QString& uri : {QStringLiteral("not a uri at all"), QStringLiteral("ftp://example.org/x"), QStringLiteral("sqlite://host/x")}) {
        device.defaults.setValue(syncKeys::server, uri);
        device.sync();
        EXPECT_EQ(device.engine.state(), CloudSyncEngine::State::failed) << uri.toStdString();
        EXPECT_TRUE(device.engine.stateMessage().contains(QStringLiteral("cloudSync.server"))) << uri.toStdString();
    }
    device.defaults.setValue(syncKeys::server, QStringLiteral("sqlite://") + device.folder + QStringLiteral("/server.sqlite"));
    device.addOwnedTrack(QStringLiteral("over sqlite"));
    device.sync();
    EXPECT_EQ(device.engine.state(), CloudSyncEngine::State::idle);
}

// A password typed into the server URI never reaches the settings file: the field refuses it.
TEST(CloudSyncEngine, AServerURIWithAPasswordIsNotStored)
{
    SyncTestDevice device(QStringLiteral("password-uri"), &openCloudDatabase);
    const QString kept = QStringLiteral("postgresql://user@127.0.0.1/karvel");
    device.engine.setServer(kept);
    for (const QString& uri : {QStringLiteral("postgresql://user:secret@127.0.0.1/karvel"),
                               QStringLiteral("postgres://user@127.0.0.1/karvel?password=secret"),
                               QStringLiteral("postgres://user@127.0.0.1/karvel?sslmode=require&sslpassword=secret"),
                               QStringLiteral("postgres://user@127.0.0.1/karvel?pass%77ord=secret"),
                               QStringLiteral("host=127.0.0.1 user=me password=secret"),
                               QStringLiteral("host=127.0.0.1 PassWord = 'se cret'"),
                               QStringLiteral("host=127.0.0.1 SSLPASSWORD=secret")}) {
        device.engine.setServer(uri);
        EXPECT_EQ(device.engine.server(), kept) << uri.toStdString();
        EXPECT_EQ(device.defaults.stringValue(syncKeys::server), kept) << uri.toStdString();
        EXPECT_EQ(device.engine.state(), CloudSyncEngine::State::failed) << uri.toStdString();
        EXPECT_TRUE(device.engine.stateMessage().contains(QStringLiteral("パスワード"))) << uri.toStdString();
    }
}

TEST(CloudSyncEngine, ARequestWhileAPassWaitsForTheAccountIsDropped)
{
    auto server = newServer();
    // The account request waits until the second request has been made.
    auto held = std::make_shared<std::atomic<bool>>(true);
    server->beforeRequest = [held](const QString&) {
        while (*held)
            QThread::msleep(1);
    };
    SyncTestDevice device(QStringLiteral("overlap"), server);
    StateLog log(device.engine);
    QCoro::Task<> first = device.engine.runSync();
    EXPECT_TRUE(device.engine.isRunning());
    EXPECT_EQ(device.engine.state(), CloudSyncEngine::State::idle);
    QCoro::Task<> second = device.engine.runSync();
    EXPECT_TRUE(second.isReady());
    *held = false;
    QCoro::waitFor(first);
    EXPECT_EQ(server->requestCount, 3);
    EXPECT_EQ(log.states, (QList{CloudSyncEngine::State::syncing, CloudSyncEngine::State::idle}));
    EXPECT_FALSE(device.engine.isRunning());
    EXPECT_EQ(server->modifyCount, 0);
}

TEST(CloudSyncEngine, ANetworkFailureKeepsTheLastSyncTime)
{
    auto server = newServer();
    SyncTestDevice device(QStringLiteral("network"), server);
    device.sync();
    ASSERT_TRUE(device.engine.lastSyncedAt());
    const Timestamp last = *device.engine.lastSyncedAt();
    server->beforeRequest = [](const QString& operation) {
        if (operation == QStringLiteral("fetchZoneChanges"))
            throw CloudError(cloudErrorCode::networkUnavailable, QStringLiteral("offline"));
    };
    device.sync();
    EXPECT_EQ(device.engine.state(), CloudSyncEngine::State::failed);
    EXPECT_EQ(device.engine.stateMessage(), networkText);
    EXPECT_EQ(device.engine.lastSyncedAt(), last);
}

TEST(CloudSyncEngine, DevicesExchangeTracksPlaylistsAndOwnedAudio)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    SyncTestDevice b(QStringLiteral("b"), server);
    const Track owned = a.addOwnedTrack(QStringLiteral("録音"));
    const Track referenced = a.addReferencedTrack(QStringLiteral("mine"));
    a.library.updateLyrics(owned.id, QStringLiteral("[00:01.00]歌"));
    a.playlists.createPlaylist(QStringLiteral("練習"));
    const QUuid playlistID = a.playlists.playlists().first().id;
    a.playlists.addTrack(owned.id, playlistID);
    a.sync();
    ASSERT_EQ(a.engine.state(), CloudSyncEngine::State::idle) << a.engine.stateMessage().toStdString();

    b.addOwnedTrack(QStringLiteral("b's own"));
    b.sync();
    ASSERT_EQ(b.engine.state(), CloudSyncEngine::State::idle) << b.engine.stateMessage().toStdString();
    EXPECT_EQ(b.titles(), (QStringList{QStringLiteral("b's own"), QStringLiteral("録音"), QStringLiteral("mine")}));
    const Track received = *b.library.track(owned.id);
    EXPECT_EQ(received.lyricsLRC, QStringLiteral("[00:01.00]歌"));
    ASSERT_TRUE(received.bookmarkData);
    EXPECT_EQ(test::readFile(files::resolveBookmark(*received.bookmarkData)), test::toneBytes());
    // The song from the user's own folder brings its audio too.
    ASSERT_TRUE(b.library.track(referenced.id)->bookmarkData);
    EXPECT_EQ(test::readFile(files::resolveBookmark(*b.library.track(referenced.id)->bookmarkData)), test::toneBytes());
    ASSERT_EQ(b.playlists.count(), 1);
    EXPECT_EQ(b.playlists.playlists().first().trackIDs, QList{owned.id});

    a.sync();
    EXPECT_EQ(a.titles(), (QStringList{QStringLiteral("録音"), QStringLiteral("mine"), QStringLiteral("b's own")}));
}

TEST(CloudSyncEngine, AudioStaysHomeWhenItsSwitchIsOff)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    SyncTestDevice b(QStringLiteral("b"), server);
    a.engine.setSyncsAudio(false);
    const Track owned = a.addOwnedTrack(QStringLiteral("quiet"));
    a.sync();
    b.sync();
    ASSERT_TRUE(b.library.track(owned.id));
    EXPECT_FALSE(b.library.track(owned.id)->bookmarkData);
}

// A device that deleted what it had pushed pulls its own older records before its push: they
// must not bring the items back, in that pass, after a failed push, or on any other device.
TEST(CloudSyncEngine, DeletedItemsNeverComeBack)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    SyncTestDevice b(QStringLiteral("b"), server);
    const Track doomed = a.addOwnedTrack(QStringLiteral("doomed"));
    const Track kept = a.addOwnedTrack(QStringLiteral("kept"));
    a.playlists.createPlaylist(QStringLiteral("doomed list"));
    const QUuid doomedList = a.playlists.playlists().first().id;
    a.sync();
    b.sync();
    ASSERT_TRUE(b.library.track(doomed.id));

    a.library.deleteTrack(doomed.id);
    a.playlists.deletePlaylist(doomedList);
    server->beforeRequest = [](const QString& operation) {
        if (operation == QStringLiteral("modifyRecords"))
            throw CloudError(cloudErrorCode::networkFailure, QStringLiteral("gone"));
    };
    a.sync();
    EXPECT_EQ(a.engine.state(), CloudSyncEngine::State::failed);
    EXPECT_EQ(trackIDs(a.library), QSet{kept.id});
    EXPECT_EQ(a.playlists.count(), 0);
    EXPECT_TRUE(a.library.deletedTrackIDs().contains(doomed.id));

    server->beforeRequest = {};
    a.sync();
    ASSERT_EQ(a.engine.state(), CloudSyncEngine::State::idle) << a.engine.stateMessage().toStdString();
    EXPECT_EQ(trackIDs(a.library), QSet{kept.id});
    EXPECT_TRUE(a.library.deletedTrackIDs().isEmpty());
    EXPECT_TRUE(a.playlists.deletedPlaylistIDs().isEmpty());
    b.sync();
    EXPECT_EQ(trackIDs(b.library), QSet{kept.id});
    EXPECT_EQ(b.playlists.count(), 0);
    a.sync();
    EXPECT_EQ(trackIDs(a.library), QSet{kept.id});
}

TEST(CloudSyncEngine, APushNeverSavesWhatItDeletes)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    const Track both = a.addOwnedTrack(QStringLiteral("both"));
    // A state older builds could leave: the item present and tombstoned at once.
    a.library.modify([&](Library::State& state) { state.deletedTrackIDs.insert(both.id); });
    a.sync();
    ASSERT_EQ(a.engine.state(), CloudSyncEngine::State::idle);
    const auto& rows = server->zones.at(syncZoneName).rows;
    ASSERT_TRUE(rows.contains(uuidText(both.id)));
    EXPECT_TRUE(rows.at(uuidText(both.id)).deleted);
    EXPECT_EQ(server->zones.at(syncZoneName).counter, 1);
}

TEST(CloudSyncEngine, OneFailedItemFailsThePushAndKeepsTheTombstones)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    QList<Track> tracks;
    for (int i = 0; i < 10; ++i)
        tracks.append(a.addReferencedTrack(QStringLiteral("t%1").arg(i)));
    a.library.deleteTrack(makeUuid());
    const QString failing = uuidText(tracks.at(4).id);
    server->saveFailures.insert(failing, CloudError(cloudErrorCode::internalError, QStringLiteral("拒否")));
    a.sync();
    EXPECT_EQ(a.engine.state(), CloudSyncEngine::State::failed);
    EXPECT_EQ(a.engine.stateMessage(), QStringLiteral("同期サーバーへの書き込みに失敗しました（1件）。保存 ") + failing + QStringLiteral(": 拒否"));
    EXPECT_EQ(a.library.deletedTrackIDs().size(), 1);
    EXPECT_FALSE(a.defaults.contains(syncKeys::lastPushedAt));

    server->saveFailures.clear();
    a.sync();
    EXPECT_EQ(a.engine.state(), CloudSyncEngine::State::idle);
    EXPECT_TRUE(a.library.deletedTrackIDs().isEmpty());
}

TEST(CloudSyncEngine, AQuietPassSendsNothingAndKeepsThePushTime)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    a.addOwnedTrack(QStringLiteral("one"));
    a.sync();
    const double pushedAt = a.defaults.doubleValue(syncKeys::lastPushedAt);
    const int modifies = server->modifyCount;
    a.sync();
    EXPECT_EQ(server->modifyCount, modifies);
    EXPECT_EQ(a.defaults.doubleValue(syncKeys::lastPushedAt), pushedAt);
}

TEST(CloudSyncEngine, ThePushTimeIsWhenRecordsWereSelected)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    a.addOwnedTrack(QStringLiteral("one"));
    std::atomic<double> requestTime = 0;
    server->beforeRequest = [&](const QString& operation) {
        if (operation == QStringLiteral("modifyRecords"))
            requestTime = Timestamp::now().referenceSeconds;
    };
    a.sync();
    ASSERT_GT(requestTime.load(), 0);
    EXPECT_LE(a.defaults.doubleValue(syncKeys::lastPushedAt), requestTime.load());
}

TEST(CloudSyncEngine, APullStoresItsTokenOnlyAfterEveryPageIsMerged)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    for (int i = 0; i < 5; ++i)
        a.addReferencedTrack(QStringLiteral("t%1").arg(i));
    a.sync();

    SyncTestDevice b(QStringLiteral("b"), server, 3);
    int fetches = 0;
    server->beforeRequest = [&](const QString& operation) {
        if (operation == QStringLiteral("fetchZoneChanges") && ++fetches == 2)
            throw CloudError(cloudErrorCode::networkFailure, QStringLiteral("page 2"));
    };
    b.sync();
    EXPECT_EQ(b.engine.stateMessage(), networkText);
    EXPECT_EQ(b.library.count(), 0);
    EXPECT_FALSE(b.defaults.contains(syncKeys::changeToken));

    b.sync();
    EXPECT_EQ(b.engine.state(), CloudSyncEngine::State::idle);
    EXPECT_EQ(b.library.count(), 5);
    EXPECT_TRUE(b.defaults.contains(syncKeys::changeToken));
}

CloudRecord trackRecordWith(const QString& name, double duration)
{
    CloudRecord record{QStringLiteral("Track"), name, {}, std::nullopt};
    record.fields.insert(QStringLiteral("title"), QStringLiteral("odd"));
    record.fields.insert(QStringLiteral("duration"), duration);
    record.fields.insert(QStringLiteral("addedAt"), Timestamp{7.5e8});
    return record;
}

// Records go in requests of their own that each commit: a pass cut off keeps what it sent.
TEST(CloudSyncEngine, RecordsGoInBatchesAndACutPassKeepsWhatItSent)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    a.engine.setSyncsAudio(false);
    a.library.modify([](Library::State& state) {
        for (int i = 0; i < 450; ++i) {
            Track track;
            track.id = makeUuid();
            track.title = QStringLiteral("t%1").arg(i);
            track.duration = 1;
            track.addedAt = Timestamp::now();
            track.modifiedAt = track.addedAt;
            state.tracks.append(track);
        }
    });
    int modifies = 0;
    server->beforeRequest = [&](const QString& operation) {
        if (operation == QStringLiteral("modifyRecords") && ++modifies == 2)
            throw CloudError(cloudErrorCode::networkFailure, QStringLiteral("cut"));
    };
    a.sync();
    EXPECT_EQ(a.engine.state(), CloudSyncEngine::State::failed);
    EXPECT_EQ(server->zones.at(syncZoneName).rows.size(), 200u);

    server->beforeRequest = {};
    const int before = server->modifyCount;
    a.sync();
    ASSERT_EQ(a.engine.state(), CloudSyncEngine::State::idle) << a.engine.stateMessage().toStdString();
    EXPECT_EQ(server->zones.at(syncZoneName).rows.size(), 450u);
    EXPECT_EQ(server->modifyCount - before, 3);
}

// With audio syncing on, every song's audio goes, one song at a time, with its progress; the
// server is never sent what it has, and a song its quota has no room for is named.
TEST(CloudSyncEngine, EverySongsAudioGoesWithinTheQuota)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    const Track owned = a.addOwnedTrack(QStringLiteral("owned"));
    const Track mine = a.addReferencedTrack(QStringLiteral("mine"));
    QList<std::pair<int, int>> progress;
    QObject::connect(&a.engine, &CloudSyncEngine::audioUploadProgressChanged, &a.engine,
                     [&] { progress.append({a.engine.audioUploadsDone(), a.engine.audioUploadsTotal()}); });
    a.sync();
    ASSERT_EQ(a.engine.state(), CloudSyncEngine::State::idle) << a.engine.stateMessage().toStdString();
    EXPECT_TRUE(server->zones.at(syncZoneName).rows.at(uuidText(owned.id)).asset);
    EXPECT_TRUE(server->zones.at(syncZoneName).rows.at(uuidText(mine.id)).asset);
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{0, 2}, {1, 2}, {0, 0}}));

    const int modifies = server->modifyCount;
    a.sync();
    EXPECT_EQ(server->modifyCount, modifies);

    const Track large = a.addReferencedTrack(QStringLiteral("large"));
    // Room for the new record, not for its audio.
    qint64 used = 0;
    for (const auto& [name, row] : server->zones.at(syncZoneName).rows)
        used += encodeCloudFields(row.fields).size() + (row.asset ? row.asset->size() : 0);
    server->quota = used + encodeCloudFields(trackToRecord(large).fields).size() + 100;
    ASSERT_GT(test::toneBytes().size(), 100);
    a.sync();
    EXPECT_EQ(a.engine.state(), CloudSyncEngine::State::failed);
    EXPECT_EQ(a.engine.lastPassReport().audioOverQuota, QStringList{QStringLiteral("large")});
    EXPECT_EQ(a.engine.stateMessage(), QStringLiteral("同期サーバーの容量に入らないため、次の曲の音源は送りませんでした: 「large」"));
    EXPECT_FALSE(server->zones.at(syncZoneName).rows.at(uuidText(large.id)).asset);
}

// Records that cannot be read are counted and named in the pass's result; damaged audio is
// never installed, and its song waits for it.
TEST(CloudSyncEngine, UnreadableRecordsAndDamagedAudioAreReported)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    SyncTestDevice b(QStringLiteral("b"), server);
    const Track good = a.addOwnedTrack(QStringLiteral("good"));
    const Track broken = a.addOwnedTrack(QStringLiteral("broken"));
    const Track notAudio = a.addOwnedTrack(QStringLiteral("not audio"), QByteArray("plain text, not a song"));
    a.sync();
    test::FakeCloudDatabase(server).putMalformedRecord(syncZoneName, QStringLiteral("Track"), uuidText(makeUuid()));
    test::FakeCloudDatabase(server).putMalformedRecord(syncZoneName, QStringLiteral("Playlist"), QStringLiteral("not-a-uuid"));
    QStringList unreadable;
    QList<CloudRecord> odd;
    for (const double duration : {std::nan(""), std::numeric_limits<double>::infinity(), -1.0, 24 * 3600.0 + 1})
        odd.append(trackRecordWith(uuidText(makeUuid()), duration));
    odd.append(trackRecordWith(QStringLiteral("not-a-uuid-track"), 60.0));
    for (const CloudRecord& record : odd)
        unreadable.append(record.name);
    test::FakeCloudDatabase(server).modifyRecords(syncZoneName, odd, {});
    server->brokenDownloads.insert(uuidText(broken.id));

    b.sync();
    EXPECT_EQ(b.engine.state(), CloudSyncEngine::State::failed);
    EXPECT_EQ(b.engine.lastPassReport().unreadableRecords.size(), 7);
    for (const QString& name : unreadable)
        EXPECT_TRUE(b.engine.lastPassReport().unreadableRecords.contains(name)) << name.toStdString();
    EXPECT_EQ(b.engine.lastPassReport().refusedAudio, (QStringList{QStringLiteral("broken"), QStringLiteral("not audio")}));
    EXPECT_TRUE(b.engine.stateMessage().startsWith(QStringLiteral("同期サーバーの記録7件を読めなかったため、取り込みませんでした（")))
        << b.engine.stateMessage().toStdString();
    EXPECT_TRUE(b.engine.stateMessage().endsWith(QStringLiteral("次の曲の音源は壊れていたため、受け取りませんでした: 「broken」「not audio」")))
        << b.engine.stateMessage().toStdString();
    EXPECT_EQ(trackIDs(b.library), (QSet{good.id, broken.id, notAudio.id}));
    EXPECT_TRUE(b.library.track(good.id)->bookmarkData);
    EXPECT_FALSE(b.library.track(broken.id)->bookmarkData);
    EXPECT_FALSE(b.library.track(notAudio.id)->bookmarkData);

    // The token moved past what cannot be read: the next pass does not read it again.
    b.sync();
    EXPECT_TRUE(b.engine.lastPassReport().unreadableRecords.isEmpty());

    // The next change of the record brings its audio.
    server->brokenDownloads.clear();
    a.library.updateInfo(broken.id, QStringLiteral("fixed"), std::nullopt);
    a.sync();
    b.sync();
    ASSERT_TRUE(b.library.track(broken.id));
    EXPECT_TRUE(b.library.track(broken.id)->bookmarkData);
}

// Audio that cannot be installed fails the pass, and the token stays before it, so the next
// pass brings it again; nothing damaged is pushed back meanwhile.
TEST(CloudSyncEngine, AudioThatCannotBeStoredFailsThePassAndKeepsTheToken)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    SyncTestDevice b(QStringLiteral("b"), server);
    const Track owned = a.addOwnedTrack(QStringLiteral("owned"));
    a.sync();
    const int modifies = server->modifyCount;

    // Where the library keeps audio is a file, not a folder: the copy fails.
    const QString audioFolder = b.library.importedAudioDir();
    ASSERT_TRUE(QDir(audioFolder).removeRecursively());
    test::writeFile(audioFolder, "in the way");
    b.sync();
    EXPECT_EQ(b.engine.state(), CloudSyncEngine::State::failed);
    EXPECT_FALSE(b.defaults.contains(syncKeys::changeToken));
    EXPECT_EQ(server->modifyCount, modifies);
    EXPECT_FALSE(b.library.track(owned.id)->bookmarkData);

    QFile::remove(audioFolder);
    QDir().mkpath(audioFolder);
    b.sync();
    ASSERT_EQ(b.engine.state(), CloudSyncEngine::State::idle) << b.engine.stateMessage().toStdString();
    ASSERT_TRUE(b.library.track(owned.id)->bookmarkData);
    EXPECT_EQ(test::readFile(files::resolveBookmark(*b.library.track(owned.id)->bookmarkData)), test::toneBytes());
}

// Downloads wait in the cache folder, not in the system's temporary folder, and go with the pass.
TEST(CloudSyncEngine, DownloadsWaitInTheCacheFolder)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    SyncTestDevice b(QStringLiteral("b"), server);
    a.addOwnedTrack(QStringLiteral("owned"));
    a.sync();
    bool folderMade = false;
    server->beforeRequest = [&](const QString& operation) {
        if (operation == QStringLiteral("fetchZoneChanges"))
            folderMade = QFileInfo(server->lastAssetDirectory).isDir();
    };
    b.sync();
    ASSERT_EQ(b.engine.state(), CloudSyncEngine::State::idle) << b.engine.stateMessage().toStdString();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/karvel/sync-downloads/");
    EXPECT_TRUE(server->lastAssetDirectory.startsWith(cache)) << server->lastAssetDirectory.toStdString();
    EXPECT_TRUE(folderMade);
    EXPECT_FALSE(QFileInfo::exists(server->lastAssetDirectory));
}

// The token and the zone belong to the server they came from.
TEST(CloudSyncEngine, AnotherServerStartsWithoutTheTokenAndTheZone)
{
    auto first = newServer();
    auto second = newServer();
    QHash<QString, std::shared_ptr<FakeCloudStore>> servers{{QStringLiteral("sqlite:///first"), first},
                                                            {QStringLiteral("sqlite:///second"), second}};
    SyncTestDevice a(QStringLiteral("a"), [servers](const QString& uri, const QString&) {
        return std::make_shared<test::FakeCloudDatabase>(servers.value(uri));
    });
    a.engine.setServer(QStringLiteral("sqlite:///first"));
    const Track owned = a.addReferencedTrack(QStringLiteral("owned"));
    a.sync();
    ASSERT_EQ(a.engine.state(), CloudSyncEngine::State::idle) << a.engine.stateMessage().toStdString();
    ASSERT_TRUE(a.defaults.contains(syncKeys::changeToken));

    // The same server with another option is the same server.
    a.engine.setServer(QStringLiteral("sqlite:///first/"));
    EXPECT_TRUE(a.defaults.contains(syncKeys::changeToken));

    a.engine.setServer(QStringLiteral("sqlite:///second"));
    for (const QString& key : {syncKeys::changeToken, syncKeys::zoneCreated, syncKeys::lastPushedAt})
        EXPECT_FALSE(a.defaults.contains(key)) << key.toStdString();
    a.sync();
    ASSERT_EQ(a.engine.state(), CloudSyncEngine::State::idle) << a.engine.stateMessage().toStdString();
    EXPECT_TRUE(second->zones.at(syncZoneName).rows.contains(uuidText(owned.id)));
}

TEST(CloudSyncEngine, AReplyLostAfterTheServerSavedIsCompletedByTheNextPass)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    SyncTestDevice b(QStringLiteral("b"), server);
    a.addOwnedTrack(QStringLiteral("one"));
    a.library.deleteTrack(makeUuid());
    server->loseNextReply = true;
    a.sync();
    EXPECT_EQ(a.engine.stateMessage(), networkText);
    EXPECT_EQ(a.library.deletedTrackIDs().size(), 1);
    a.sync();
    EXPECT_EQ(a.engine.state(), CloudSyncEngine::State::idle);
    EXPECT_TRUE(a.library.deletedTrackIDs().isEmpty());
    b.sync();
    EXPECT_EQ(b.titles(), QStringList{QStringLiteral("one")});
}

TEST(CloudSyncEngine, ResetForgetsTheBookkeepingAndKeepsTheSwitches)
{
    auto server = newServer();
    SyncTestDevice a(QStringLiteral("a"), server);
    a.engine.setSyncsAudio(false);
    a.addOwnedTrack(QStringLiteral("one"));
    a.sync();
    ASSERT_TRUE(a.defaults.contains(syncKeys::changeToken));
    QSignalSpy lastSynced(&a.engine, &CloudSyncEngine::lastSyncedAtChanged);
    a.engine.resetSyncState();
    for (const QString& key : {syncKeys::changeToken, syncKeys::lastPushedAt, syncKeys::zoneCreated})
        EXPECT_FALSE(a.defaults.contains(key)) << key.toStdString();
    EXPECT_FALSE(a.engine.lastSyncedAt());
    EXPECT_EQ(lastSynced.count(), 1);
    EXPECT_TRUE(a.engine.isEnabled());
    EXPECT_FALSE(a.engine.syncsAudio());
    EXPECT_EQ(a.library.count(), 1);
}

TEST(CloudSyncEngine, SwitchingOffAndOnClearsAFailure)
{
    auto server = newServer();
    server->status = AccountStatus::noAccount;
    SyncTestDevice a(QStringLiteral("a"), server);
    a.sync();
    ASSERT_EQ(a.engine.state(), CloudSyncEngine::State::failed);
    a.engine.setEnabled(false);
    EXPECT_EQ(a.engine.state(), CloudSyncEngine::State::disabled);
    EXPECT_FALSE(a.defaults.boolValue(syncKeys::enabled, true));
    a.engine.setEnabled(true);
    EXPECT_EQ(a.engine.state(), CloudSyncEngine::State::idle);
    EXPECT_TRUE(a.engine.stateMessage().isEmpty());
}

// A kind of record added with one mapping and one registration travels like the songs.
TEST(CloudSyncEngine, ANewKindOfRecordTravelsThroughTheSqliteServer)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("new-kind-server"));
    test::expectNotesTravelBetweenTwoDevices(QStringLiteral("sqlite://") + folder + QStringLiteral("/server.sqlite"));
}

// Loops, markers and songs' settings travel like the songs, and so do their deletions.
TEST(CloudSyncEngine, PracticeTravelsThroughTheSqliteServer)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("practice-server"));
    test::expectPracticeTravelsBetweenTwoDevices(QStringLiteral("sqlite://") + folder + QStringLiteral("/server.sqlite"));
}
