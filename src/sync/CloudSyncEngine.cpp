#include "sync/CloudSyncEngine.h"

#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "shared/UserDefaults.h"
#include "shared/Uuid.h"
#include "sync/CloudServers.h"
#include "sync/RecordMapping.h"
#include "sync/SyncMerge.h"

#include <QCoroFuture>
#include <QHash>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

namespace karvel {

namespace {

const QString couldNotDetermineText = QStringLiteral("iCloudの状態を確認できませんでした。しばらくしてからもう一度お試しください。");

// The result of a blocking call made off the main thread: its value or what it threw.
template <typename Result>
struct Outcome {
    std::optional<Result> value;
    std::exception_ptr error;
};

// Runs a blocking database call on a pool thread and resumes on the main thread. Nothing is
// thrown across the coroutines: g++ 12 destroys temporaries of a co_await expression twice
// when an exception passes through it.
template <typename Call>
QCoro::Task<Outcome<std::invoke_result_t<Call>>> offMainThread(Call call)
{
    using Result = std::invoke_result_t<Call>;
    QFuture<Outcome<Result>> future = QtConcurrent::run([call = std::move(call)]() -> Outcome<Result> {
        try {
            return {call(), nullptr};
        } catch (...) {
            return {std::nullopt, std::current_exception()};
        }
    });
    co_return co_await future;
}

QString messageFor(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return errorMessage(exception);
    } catch (...) {
        return QStringLiteral("同期に失敗しました。");
    }
}

// Runs store work that reports failure by throwing; the message, or nothing on success.
std::optional<QString> attempt(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        return errorMessage(error);
    }
    return std::nullopt;
}

std::optional<QString> chooseAudio(const Track& track, const Library& library)
{
    if (track.kind == MediaKind::video)
        return std::nullopt;
    return library.ownedAudioPath(track);
}

} // namespace

QString errorMessage(const std::exception& error)
{
    if (const auto* syncError = dynamic_cast<const SyncError*>(&error))
        return syncError->description();
    if (const auto* cloudError = dynamic_cast<const CloudError*>(&error)) {
        switch (cloudError->code()) {
        case cloudErrorCode::networkUnavailable:
        case cloudErrorCode::networkFailure:
            return QStringLiteral("ネットワークに接続できませんでした。");
        case cloudErrorCode::notAuthenticated:
            return QStringLiteral("iCloudにサインインしていません。");
        case cloudErrorCode::quotaExceeded:
            return QStringLiteral("iCloudの空き容量が足りません。設定から容量を空けるか、音源の同期をオフにしてください。");
        case cloudErrorCode::zoneNotFound:
        case cloudErrorCode::userDeletedZone:
            return QStringLiteral("iCloud側のデータが見つかりませんでした。同期状態をリセットしてやり直してください。");
        default:
            return cloudError->description();
        }
    }
    if (const auto* karvelError = dynamic_cast<const Error*>(&error))
        return karvelError->description();
    return QString::fromUtf8(error.what());
}

struct CloudSyncEngine::Pass {
    QPointer<CloudSyncEngine> engine;
    QPointer<Library> library;
    QPointer<PlaylistStore> playlistStore;
    std::shared_ptr<CloudDatabase> database;
    // Downloaded assets live until the pass ends.
    QTemporaryDir assets;

    // False when the engine or a store went away while a request was in flight.
    bool isAlive() const { return engine && library && playlistStore; }
};

CloudSyncEngine::CloudSyncEngine(UserDefaults& defaults, DatabaseOpener opener, PasswordSource passwords, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_opener(std::move(opener))
    , m_passwords(std::move(passwords))
{
    m_isEnabled = m_defaults.boolValue(syncKeys::enabled, false);
    m_syncsAudio = m_defaults.boolValue(syncKeys::syncsAudio, true);
    m_state = m_isEnabled ? State::idle : State::disabled;
}

QDateTime CloudSyncEngine::lastSyncedAtTime() const
{
    if (!m_lastSyncedAt)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(m_lastSyncedAt->unixSeconds() * 1000.0));
}

void CloudSyncEngine::setState(State state, const QString& message)
{
    if (m_state == state && m_stateMessage == message)
        return;
    m_state = state;
    m_stateMessage = message;
    emit stateChanged();
}

void CloudSyncEngine::setEnabled(bool enabled)
{
    m_defaults.setValue(syncKeys::enabled, enabled);
    if (m_isEnabled != enabled) {
        m_isEnabled = enabled;
        emit isEnabledChanged();
    }
    setState(enabled ? State::idle : State::disabled);
}

void CloudSyncEngine::setSyncsAudio(bool syncsAudio)
{
    m_defaults.setValue(syncKeys::syncsAudio, syncsAudio);
    if (m_syncsAudio == syncsAudio)
        return;
    m_syncsAudio = syncsAudio;
    emit syncsAudioChanged();
}

QString CloudSyncEngine::server() const
{
    return m_defaults.stringValue(syncKeys::server);
}

void CloudSyncEngine::setServer(const QString& uri)
{
    if (uri == server())
        return;
    try {
        requireNoPasswordIn(uri);
    } catch (const SyncError& error) {
        setState(State::failed, error.description());
        return;
    }
    m_defaults.setValue(syncKeys::server, uri);
    forgetServer();
    emit serverChanged();
}

void CloudSyncEngine::resetSyncState()
{
    m_defaults.remove(syncKeys::changeToken);
    m_defaults.remove(syncKeys::lastPushedAt);
    m_defaults.remove(syncKeys::zoneCreated);
    if (m_lastSyncedAt) {
        m_lastSyncedAt.reset();
        emit lastSyncedAtChanged();
    }
    setState(m_isEnabled ? State::idle : State::disabled);
}

void CloudSyncEngine::forgetServer()
{
    m_database.reset();
    m_databaseURI.clear();
}

void CloudSyncEngine::startSync(Library* library, PlaylistStore* playlistStore)
{
    if (library && playlistStore)
        runSync(*library, *playlistStore);
}

QCoro::Task<> CloudSyncEngine::runSync(Library& library, PlaylistStore& playlistStore)
{
    if (!m_isEnabled || m_isRunning)
        co_return;
    // Marked before the first suspension, so a request during the account check is dropped.
    m_isRunning = true;
    Pass pass{this, &library, &playlistStore, nullptr, {}};
    std::optional<QString> failure = co_await checkAccountStatus(pass);
    if (!pass.isAlive()) {
        if (pass.engine)
            m_isRunning = false;
        co_return;
    }
    if (!failure) {
        setState(State::syncing);
        failure = co_await ensureZone(pass);
        if (!failure && pass.isAlive())
            failure = co_await pull(pass);
        if (!failure && pass.isAlive())
            failure = co_await push(pass);
        if (!pass.isAlive()) {
            if (pass.engine)
                m_isRunning = false;
            co_return;
        }
    }
    m_isRunning = false;
    if (!failure) {
        m_lastSyncedAt = Timestamp::now();
        emit lastSyncedAtChanged();
    }
    // Switched off meanwhile: the switch decides what is shown.
    if (!m_isEnabled)
        setState(State::disabled);
    else if (failure)
        setState(State::failed, *failure);
    else
        setState(State::idle);
}

QCoro::Task<std::optional<QString>> CloudSyncEngine::checkAccountStatus(Pass& pass)
{
    const QString uri = m_defaults.stringValue(syncKeys::server).trimmed();
    if (!m_database || uri != m_databaseURI) {
        QString password;
        if (m_passwords) {
            password = co_await m_passwords(uri);
            if (!pass.isAlive())
                co_return std::nullopt;
        }
        if (auto failure = attempt([&] { m_database = m_opener(uri, password); }))
            co_return failure;
        m_databaseURI = uri;
    }
    pass.database = m_database;
    auto call = [database = pass.database] { return database->accountStatus(); };
    const Outcome<AccountStatus> status = co_await offMainThread(std::move(call));
    if (status.error)
        co_return messageFor(status.error);
    switch (*status.value) {
    case AccountStatus::available:
        co_return std::nullopt;
    case AccountStatus::couldNotDetermine:
    case AccountStatus::temporarilyUnavailable:
        co_return couldNotDetermineText;
    case AccountStatus::restricted:
        co_return QStringLiteral("この端末ではiCloudの利用が制限されています。");
    case AccountStatus::noAccount:
        co_return QStringLiteral("iCloudにサインインしていません。設定アプリからサインインしてください。");
    }
    co_return QStringLiteral("iCloudの状態を確認できませんでした。");
}

QCoro::Task<std::optional<QString>> CloudSyncEngine::ensureZone(Pass& pass)
{
    if (m_defaults.boolValue(syncKeys::zoneCreated, false))
        co_return std::nullopt;
    auto call = [database = pass.database] {
        database->saveZone(syncZoneName);
        return true;
    };
    const Outcome<bool> saved = co_await offMainThread(std::move(call));
    if (saved.error)
        co_return messageFor(saved.error);
    if (pass.isAlive())
        m_defaults.setValue(syncKeys::zoneCreated, true);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CloudSyncEngine::pull(Pass& pass)
{
    std::optional<QByteArray> token;
    const QByteArray stored = QByteArray::fromBase64(m_defaults.stringValue(syncKeys::changeToken).toLatin1());
    if (!stored.isEmpty())
        token = stored;

    QList<Track> fetchedTracks;
    QList<Playlist> fetchedPlaylists;
    QHash<QUuid, QString> downloadedAudio;
    QSet<QUuid> deletedIDs;
    const QString assetDirectory = pass.assets.path();
    for (;;) {
        auto call = [database = pass.database, token, assetDirectory] {
            return database->fetchZoneChanges(syncZoneName, token, assetDirectory);
        };
        const Outcome<ZoneChangesPage> fetched = co_await offMainThread(std::move(call));
        if (fetched.error)
            co_return messageFor(fetched.error);
        if (!pass.isAlive())
            co_return std::nullopt;
        const ZoneChangesPage& page = *fetched.value;
        for (const FetchedRecord& result : page.modifications) {
            if (!result.record)
                continue;
            if (auto track = recordToTrack(*result.record)) {
                if (result.record->assetPath)
                    downloadedAudio.insert(track->id, *result.record->assetPath);
                fetchedTracks.append(std::move(*track));
            } else if (auto playlist = recordToPlaylist(*result.record)) {
                fetchedPlaylists.append(std::move(*playlist));
            }
        }
        for (const QString& name : page.deletions) {
            if (const auto id = parseUuid(name))
                deletedIDs.insert(*id);
        }
        token = page.token;
        if (!page.moreComing)
            break;
    }
    co_return attempt([&] { mergePulled(pass, fetchedTracks, fetchedPlaylists, downloadedAudio, deletedIDs, token); });
}

void CloudSyncEngine::mergePulled(Pass& pass, const QList<Track>& fetchedTracks, const QList<Playlist>& fetchedPlaylists,
                                  const QHash<QUuid, QString>& downloadedAudio, const QSet<QUuid>& deletedIDs,
                                  const std::optional<QByteArray>& token)
{
    Library& library = *pass.library;
    PlaylistStore& playlistStore = *pass.playlistStore;
    // Nothing fetched changes nothing: a quiet pass rewrites no file.
    if (!fetchedTracks.isEmpty() || !deletedIDs.isEmpty()) {
        library.modify([&](Library::State& state) {
            state.tracks = mergeTracks(state.tracks, fetchedTracks, deletedIDs, state.deletedTrackIDs);
        });
    }
    for (auto entry = downloadedAudio.cbegin(); entry != downloadedAudio.cend(); ++entry) {
        const auto track = library.track(entry.key());
        if (!track || track->bookmarkData)
            continue;
        try {
            library.storeDownloadedAudio(entry.value(), entry.key());
        } catch (const Error&) {
            // The track keeps waiting for its audio; a later record brings it again.
        }
    }
    if (!fetchedPlaylists.isEmpty() || !deletedIDs.isEmpty()) {
        playlistStore.modify([&](PlaylistStore::State& state) {
            state.playlists = mergePlaylists(state.playlists, fetchedPlaylists, deletedIDs, state.deletedPlaylistIDs);
        });
    }
    if (token)
        m_defaults.setValue(syncKeys::changeToken, QString::fromLatin1(token->toBase64()));
}

QCoro::Task<std::optional<QString>> CloudSyncEngine::push(Pass& pass)
{
    Library& library = *pass.library;
    PlaylistStore& playlistStore = *pass.playlistStore;
    if (auto failure = attempt([&] {
            library.reloadIfChanged();
            playlistStore.reloadIfChanged();
        })) {
        co_return failure;
    }

    std::optional<Timestamp> lastPushedAt;
    if (m_defaults.contains(syncKeys::lastPushedAt))
        lastPushedAt = Timestamp{m_defaults.doubleValue(syncKeys::lastPushedAt)};
    // Edits made while the request is in flight are later than this, so the next push sends them.
    const Timestamp selectedAt = Timestamp::now();
    const auto changed = [&](Timestamp modifiedAt) { return !lastPushedAt || modifiedAt > *lastPushedAt; };

    const QSet<QUuid> deletedTrackIDs = library.deletedTrackIDs();
    const QSet<QUuid> deletedPlaylistIDs = playlistStore.deletedPlaylistIDs();
    const QSet<QUuid> deletions = deletedTrackIDs + deletedPlaylistIDs;

    QList<CloudRecord> saves;
    for (const Track& track : library.tracks()) {
        // A record deleted in this request is never saved in it too.
        if (!changed(track.modifiedAt) || deletions.contains(track.id))
            continue;
        const auto audio = m_syncsAudio ? chooseAudio(track, library) : std::nullopt;
        saves.append(trackToRecord(track, audio));
    }
    for (const Playlist& playlist : playlistStore.playlists()) {
        if (changed(playlist.modifiedAt) && !deletions.contains(playlist.id))
            saves.append(playlistToRecord(playlist));
    }
    QStringList deletionNames;
    for (const QUuid& id : deletions)
        deletionNames.append(uuidText(id));
    deletionNames.sort();
    if (saves.isEmpty() && deletionNames.isEmpty())
        co_return std::nullopt;

    auto call = [database = pass.database, saves, deletionNames] {
        return database->modifyRecords(syncZoneName, saves, deletionNames);
    };
    const Outcome<ModifyResult> modified = co_await offMainThread(std::move(call));
    if (modified.error)
        co_return messageFor(modified.error);
    if (!pass.isAlive())
        co_return std::nullopt;

    QStringList failures;
    for (const ItemResult& item : modified.value->saves) {
        if (item.error)
            failures.append(QStringLiteral("保存 ") + item.recordName + QStringLiteral(": ") + item.error->description());
    }
    for (const ItemResult& item : modified.value->deletes) {
        if (item.error)
            failures.append(QStringLiteral("削除 ") + item.recordName + QStringLiteral(": ") + item.error->description());
    }
    if (!failures.isEmpty()) {
        co_return QStringLiteral("iCloudへの書き込みに失敗しました（") + QString::number(failures.size())
            + QStringLiteral("件）。") + failures.first();
    }

    co_return attempt([&] {
        if (!deletedTrackIDs.isEmpty())
            pass.library->modify([&](Library::State& state) { state.deletedTrackIDs -= deletions; });
        if (!deletedPlaylistIDs.isEmpty())
            pass.playlistStore->modify([&](PlaylistStore::State& state) { state.deletedPlaylistIDs -= deletions; });
        m_defaults.setValue(syncKeys::lastPushedAt, selectedAt.referenceSeconds);
    });
}

} // namespace karvel
