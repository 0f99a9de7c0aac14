/*
 * Runs sync passes between the local stores (the SyncedKind objects) and a CloudDatabase, as
 * coroutines resumed on the main thread. runSync checks the account, creates the zone once, pulls
 * every page of changes and downloaded audio into the stores, then pushes changed records and
 * missing audio. Each step returns a message on failure, and the pass stops at the first one.
 * Blocking server calls run on pool threads through offMainThread, and after each resumption
 * Pass::isAlive decides whether the engine and stores may still be touched. Progress lives in
 * UserDefaults: the change token, last push time, zone flag and server identity.
 */
#include "sync/CloudSyncEngine.h"

#include "media/MediaServices.h"
#include "shared/CacheDirectory.h"
#include "shared/FileServices.h"
#include "shared/UserDefaults.h"
#include "shared/Uuid.h"
#include "sync/ServerUri.h"

#include <QCoroFuture>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace karvel {

namespace {

// "同期サーバー（db.example.org:5432）", or without the parenthesis when no server is named.
QString serverWords(const QString& uri)
{
    const QString name = serverDisplayName(uri);
    return name.isEmpty() ? QStringLiteral("同期サーバー") : QStringLiteral("同期サーバー（%1）").arg(name);
}

// At most a few names, so a message stays readable.
QString someNames(const QStringList& names)
{
    constexpr qsizetype shown = 5;
    // Only the first five names are shown, followed by a count of the rest. For example, seven
    // names show five plus a suffix with 2.
    QString text = names.mid(0, shown).join(QStringLiteral("、"));
    if (names.size() > shown)
        text += QStringLiteral("ほか%1件").arg(names.size() - shown);
    return text;
}

QString quoted(const QStringList& titles)
{
    QStringList result;
    for (const QString& title : titles)
        result.append(QStringLiteral("「%1」").arg(title));
    // Each title is wrapped in corner brackets, and the titles are joined with no separator.
    return result.join(QString());
}

// Where downloaded audio waits until it is installed: beside the other caches, not in the
// system's temporary folder (often in memory).
QString downloadFolder()
{
    return cacheDirectory() + QStringLiteral("/sync-downloads");
}

// The result of a blocking call made off the main thread: its value or what it threw.
template <typename Result>
struct Outcome {
    // offMainThread fills exactly one of value and error.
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
    // The call is moved into the pool task, and any exception it throws becomes the Outcome's
    // error. Callers therefore test error instead of catching.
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
        // The exception is rethrown only to learn its type. A std::exception goes through
        // errorMessage, and anything else gets a generic failure text.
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
    // Only std::exception is caught here; any other throw passes through to the caller.
    try {
        work();
    } catch (const std::exception& error) {
        return errorMessage(error);
    }
    return std::nullopt;
}

std::optional<CloudError> cloudErrorOf(const std::exception_ptr& error)
{
    // The result is nullopt both when nothing was thrown and when the thrown object is not a
    // CloudError.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const CloudError& cloudError) {
        return cloudError;
    } catch (...) {
        return std::nullopt;
    }
}

// Failures no other upload of the pass would get past.
bool failsThePass(const CloudError& error)
{
    // These errors would fail every remaining upload as well, so pushAudio stops on them instead
    // of trying the next file.
    return error.code() == cloudErrorCode::networkFailure || error.code() == cloudErrorCode::networkUnavailable
           || error.code() == cloudErrorCode::zoneNotFound || error.code() == cloudErrorCode::userDeletedZone
           || error.code() == cloudErrorCode::notAuthenticated;
}

std::optional<QString> writeFailureText(const QStringList& failures)
{
    if (failures.isEmpty())
        return std::nullopt;
    // The message counts every failure but quotes the text of the first one only.
    return QStringLiteral("同期サーバーへの書き込みに失敗しました（") + QString::number(failures.size()) + QStringLiteral("件）。")
           + failures.first();
}

} // namespace

std::optional<QString> reportText(const SyncPassReport& report)
{
    QStringList parts;
    if (!report.unreadableRecords.isEmpty()) {
        parts.append(QStringLiteral("同期サーバーの記録%1件を読めなかったため、取り込みませんでした（%2）。")
                         .arg(report.unreadableRecords.size())
                         .arg(someNames(report.unreadableRecords)));
    }
    if (!report.audioOverQuota.isEmpty()) {
        parts.append(QStringLiteral("同期サーバーの容量に入らないため、次の曲の音源は送りませんでした: %1")
                         .arg(quoted(report.audioOverQuota)));
    }
    if (!report.refusedAudio.isEmpty()) {
        parts.append(QStringLiteral("次の曲の音源は壊れていたため、受け取りませんでした: %1")
                         .arg(quoted(report.refusedAudio)));
    }
    if (parts.isEmpty())
        return std::nullopt;
    // The parts are joined without a separator. nullopt means the pass had nothing to report,
    // which runSync treats as a clean finish.
    return parts.join(QString());
}

QString errorMessage(const std::exception& error)
{
    if (const auto* syncError = dynamic_cast<const SyncError*>(&error))
        return syncError->description();
    // CloudError is tested before Error, its base, so known codes get their own texts. Codes
    // without a case fall back to the server's description.
    if (const auto* cloudError = dynamic_cast<const CloudError*>(&error)) {
        switch (cloudError->code()) {
        case cloudErrorCode::networkUnavailable:
        case cloudErrorCode::networkFailure:
            return QStringLiteral("ネットワークに接続できませんでした。");
        case cloudErrorCode::notAuthenticated:
            return QStringLiteral("同期サーバーが設定されていません。");
        case cloudErrorCode::quotaExceeded:
            return QStringLiteral("同期サーバーの空き容量が足りません。サーバーの管理者に容量を増やしてもらうか、音源の同期をオフにしてください。");
        case cloudErrorCode::zoneNotFound:
        case cloudErrorCode::userDeletedZone:
            return QStringLiteral("同期サーバー側のデータが見つかりませんでした。同期状態をリセットしてやり直してください。");
        case cloudErrorCode::changeTokenExpired:
            return QStringLiteral("同期サーバーの変更の記録が古くなり、続きから同期できません。同期状態をリセットしてから、もう一度同期してください。");
        default:
            return cloudError->description();
        }
    }
    if (const auto* karvelError = dynamic_cast<const Error*>(&error))
        return karvelError->description();
    return QString::fromUtf8(error.what());
}

struct CloudSyncEngine::Pass {
    // The QPointer becomes null if the engine is destroyed while a coroutine is suspended.
    QPointer<CloudSyncEngine> engine;
    // Pool-thread calls capture copies of this pointer, so the database outlives a request even
    // after forgetServer drops the engine's own copy.
    std::shared_ptr<CloudDatabase> database;
    // Downloaded assets wait here until installed; the folder goes when the pass ends.
    std::unique_ptr<QTemporaryDir> downloads;
    SyncPassReport report;

    // False when the engine or a store went away while a request was in flight.
    bool isAlive() const
    {
        // The engine is tested first because m_kinds is reached through it.
        return engine && std::all_of(engine->m_kinds.cbegin(), engine->m_kinds.cend(),
                                     [](const auto& kind) { return kind->isAlive(); });
    }
};

CloudSyncEngine::CloudSyncEngine(UserDefaults& defaults, DatabaseOpener opener, PasswordSource passwords, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_opener(std::move(opener))
    , m_passwords(std::move(passwords))
{
    // Without stored values, sync starts off and audio sync starts on.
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
    // stateChanged is emitted only when the state or the message actually differs.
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
    // Any call resets the shown state to idle or disabled, which clears a failure message.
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
        // A SyncError here stores nothing and shows its message as a failed state.
        requireNoPasswordIn(uri);
    } catch (const SyncError& error) {
        setState(State::failed, error.description());
        return;
    }
    // This is called before and after the URI changes. The first call ties the existing sync state
    // to the old server. The second finds that recorded identity differs from the new one and
    // resets the token, push time and zone flag. Two URIs with the same identity keep them.
    keepBookkeepingWithServer();
    m_defaults.setValue(syncKeys::server, uri);
    keepBookkeepingWithServer();
    // Dropping the open database makes the next pass open one for the new URI.
    forgetServer();
    emit serverChanged();
}

QString CloudSyncEngine::serverName() const
{
    return serverDisplayName(server());
}

void CloudSyncEngine::keepBookkeepingWithServer()
{
    const QString identity = serverIdentity(server().trimmed());
    // Settings from before the server was recorded belong to the server they name.
    if (m_defaults.contains(syncKeys::syncedServer) && m_defaults.stringValue(syncKeys::syncedServer) != identity)
        resetSyncState();
    m_defaults.setValue(syncKeys::syncedServer, identity);
}

void CloudSyncEngine::setConnection(ConnectionSecurity connection)
{
    if (m_connection == connection)
        return;
    m_connection = connection;
    emit connectionChanged();
}

void CloudSyncEngine::resetSyncState()
{
    // Without the token the next pull fetches the whole zone. Without lastPushedAt the next push
    // passes no time to changedRecords. Without zoneCreated the zone is saved again.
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
    setConnection(ConnectionSecurity::unknown);
}

void CloudSyncEngine::addKind(std::unique_ptr<SyncedKind> kind)
{
    m_kinds.push_back(std::move(kind));
}

SyncedKind* CloudSyncEngine::kindOf(const QString& recordType) const
{
    // The first kind registered for a type wins. With none, readFetched drops the record.
    for (const auto& kind : m_kinds) {
        if (kind->recordType() == recordType)
            return kind.get();
    }
    return nullptr;
}

QSet<QUuid> CloudSyncEngine::localDeletions() const
{
    QSet<QUuid> deletions;
    for (const auto& kind : m_kinds)
        deletions += kind->deletedIDs();
    return deletions;
}

void CloudSyncEngine::startSync()
{
    // The returned task is not awaited, and runSync itself refuses to start while a pass runs.
    runSync();
}

QCoro::Task<> CloudSyncEngine::runSync()
{
    if (!m_isEnabled || m_isRunning)
        co_return;
    // Marked before the first suspension, so a request during the account check is dropped.
    m_isRunning = true;
    Pass pass{this, nullptr, nullptr, {}};
    std::optional<QString> failure = co_await checkAccountStatus(pass);
    // If the engine is gone, its members cannot be touched. If only a store went away, m_isRunning
    // is still cleared so a later pass can start.
    if (!pass.isAlive()) {
        if (pass.engine)
            m_isRunning = false;
        co_return;
    }
    // Each step runs only when the previous one succeeded and everything is still alive.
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
    // The report is kept even when the pass failed.
    m_lastPassReport = pass.report;
    if (!failure) {
        m_lastSyncedAt = Timestamp::now();
        emit lastSyncedAtChanged();
        // A pass with unreadable records or refused audio still advances lastSyncedAt, but its
        // report becomes the failure message shown.
        failure = reportText(pass.report);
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
    keepBookkeepingWithServer();
    // The database is reopened only when none is open or the trimmed URI differs from the one it
    // was opened with, and the password source is asked only then.
    if (!m_database || uri != m_databaseURI) {
        QString password;
        if (m_passwords) {
            password = co_await m_passwords(uri);
            if (!pass.isAlive())
                co_return std::nullopt;
        }
        // If the opener throws, its message becomes the pass failure and m_databaseURI keeps its
        // old value.
        if (auto failure = attempt([&] { m_database = m_opener(uri, password); }))
            co_return failure;
        m_databaseURI = uri;
    }
    pass.database = m_database;
    // Both answers come from one pool-thread call, with connectionSecurity read right after the
    // accountStatus request.
    auto call = [database = pass.database] {
        const AccountStatus status = database->accountStatus();
        return std::pair{status, database->connectionSecurity()};
    };
    const Outcome<std::pair<AccountStatus, ConnectionSecurity>> checked = co_await offMainThread(std::move(call));
    if (!pass.isAlive())
        co_return std::nullopt;
    if (checked.error) {
        // After a failed check the connection shown goes back to unknown.
        setConnection(ConnectionSecurity::unknown);
        co_return messageFor(checked.error);
    }
    setConnection(checked.value->second);
    const QString server = serverWords(uri);
    switch (checked.value->first) {
    case AccountStatus::available:
        co_return std::nullopt;
    case AccountStatus::couldNotDetermine:
    case AccountStatus::temporarilyUnavailable:
        co_return server + QStringLiteral("の状態を確認できませんでした。しばらくしてからもう一度お試しください。");
    case AccountStatus::restricted:
        co_return server + QStringLiteral("で、このユーザーには同期が許されていません。サーバーの管理者に karvel-cli sync-server add-user で加えてもらってください。");
    case AccountStatus::noAccount:
        co_return QStringLiteral("同期サーバーが設定されていません。設定タブで同期サーバーのURIを入れてください。");
    }
    // This is reached for a status value the switch does not name.
    co_return server + QStringLiteral("の状態を確認できませんでした。");
}

QCoro::Task<std::optional<QString>> CloudSyncEngine::ensureZone(Pass& pass)
{
    // The zone is saved once per server until resetSyncState clears the flag.
    if (m_defaults.boolValue(syncKeys::zoneCreated, false))
        co_return std::nullopt;
    auto call = [database = pass.database] {
        database->saveZone(syncZoneName);
        return true;
    };
    const Outcome<bool> saved = co_await offMainThread(std::move(call));
    if (saved.error)
        co_return messageFor(saved.error);
    // The flag is written only when the pass is alive, because m_defaults is reached through the
    // engine.
    if (pass.isAlive())
        m_defaults.setValue(syncKeys::zoneCreated, true);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CloudSyncEngine::pull(Pass& pass)
{
    std::optional<QByteArray> token;
    // The token is stored as base64. A missing or empty value decodes to no bytes, and the whole
    // zone is fetched.
    const QByteArray stored = QByteArray::fromBase64(m_defaults.stringValue(syncKeys::changeToken).toLatin1());
    if (!stored.isEmpty())
        token = stored;

    const QString folder = downloadFolder();
    QDir().mkpath(folder);
    // Each pass gets its own subfolder, which the QTemporaryDir removes when the Pass is
    // destroyed, along with any audio left in it.
    pass.downloads = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/pass-XXXXXX"));
    if (!pass.downloads->isValid())
        co_return QStringLiteral("音源を受け取るフォルダ「%1」を作れませんでした。").arg(folder);

    PulledChanges pulled;
    const QString assetDirectory = pass.downloads->path();
    for (;;) {
        // The token is captured by value for each page, so every request continues from the page
        // before it.
        auto call = [database = pass.database, token, assetDirectory] {
            return database->fetchZoneChanges(syncZoneName, token, assetDirectory);
        };
        const Outcome<ZoneChangesPage> fetched = co_await offMainThread(std::move(call));
        if (fetched.error)
            co_return messageFor(fetched.error);
        if (!pass.isAlive())
            co_return std::nullopt;
        const ZoneChangesPage& page = *fetched.value;
        for (const FetchedRecord& result : page.modifications)
            readFetched(pass, result, pulled);
        for (const QString& name : page.deletions) {
            // Deletion names that are not UUIDs are skipped.
            if (const auto id = parseUuid(name))
                pulled.deletedIDs.insert(*id);
        }
        // Only the last page's token is kept, and it is stored only after the merge succeeds.
        token = page.token;
        if (!page.moreComing)
            break;
    }

    // Probing reads whole files: off the main thread.
    auto probe = [downloaded = pulled.downloadedAudio] {
        // The map is a copy captured by the lambda. Files that probeAudio rejects with Error are
        // collected, while any other exception fails the whole probe.
        QSet<QUuid> notAudio;
        for (auto entry = downloaded.cbegin(); entry != downloaded.cend(); ++entry) {
            try {
                media::probeAudio(entry.value().second);
            } catch (const Error&) {
                notAudio.insert(entry.key());
            }
        }
        return notAudio;
    };
    const Outcome<QSet<QUuid>> probed = co_await offMainThread(std::move(probe));
    if (probed.error)
        co_return messageFor(probed.error);
    if (!pass.isAlive())
        co_return std::nullopt;
    // Refused files leave downloadedAudio, so they are never installed.
    for (const QUuid& id : std::as_const(*probed.value)) {
        pass.report.refusedAudio.append(pulled.titles.value(id));
        pulled.downloadedAudio.remove(id);
    }
    // A throw during the merge leaves the stored token where it was, so the next pass fetches
    // these changes again.
    co_return attempt([&] { mergePulled(pass, pulled, token); });
}

void CloudSyncEngine::readFetched(Pass& pass, const FetchedRecord& result, PulledChanges& pulled)
{
    // A record the server could not deliver is reported as unreadable by its name.
    if (!result.record) {
        pass.report.unreadableRecords.append(result.recordName);
        return;
    }
    const CloudRecord& record = *result.record;
    SyncedKind* kind = kindOf(record.type);
    // Records of a type no kind handles are dropped without a report.
    if (!kind)
        return;
    const std::optional<FetchedItem> item = kind->takeFetched(record);
    if (!item) {
        pass.report.unreadableRecords.append(result.recordName);
        return;
    }
    // A damaged asset is reported by title, while the record's fields are still taken.
    if (result.assetError)
        pass.report.refusedAudio.append(item->title);
    // Only records that came with a downloaded file are probed and installed.
    if (record.assetPath) {
        pulled.downloadedAudio.insert(item->id, {kind, *record.assetPath});
        pulled.titles.insert(item->id, item->title);
    }
}

void CloudSyncEngine::mergePulled(Pass&, const PulledChanges& pulled, const std::optional<QByteArray>& token)
{
    // Nothing fetched changes nothing: a quiet pass rewrites no file.
    for (const auto& kind : m_kinds)
        kind->mergeFetched(pulled.deletedIDs);
    // A file that cannot be installed throws before the token moves: the next pass brings it again.
    for (auto entry = pulled.downloadedAudio.cbegin(); entry != pulled.downloadedAudio.cend(); ++entry) {
        const auto& [kind, path] = entry.value();
        kind->installAsset(entry.key(), path);
        files::removeFile(path);
    }
    if (token)
        m_defaults.setValue(syncKeys::changeToken, QString::fromLatin1(token->toBase64()));
}

QCoro::Task<std::optional<QString>> CloudSyncEngine::push(Pass& pass)
{
    // Every kind reloads before changes are selected, and any failure stops the push with its
    // message.
    if (auto failure = attempt([&] {
            for (const auto& kind : m_kinds)
                kind->reloadIfChanged();
        })) {
        co_return failure;
    }

    std::optional<Timestamp> lastPushedAt;
    if (m_defaults.contains(syncKeys::lastPushedAt))
        lastPushedAt = Timestamp{m_defaults.doubleValue(syncKeys::lastPushedAt)};
    // Edits made while the request is in flight are later than this, so the next push sends them.
    const Timestamp selectedAt = Timestamp::now();

    const QSet<QUuid> deletions = localDeletions();
    QList<CloudRecord> saves;
    for (const auto& kind : m_kinds)
        saves += kind->changedRecords(lastPushedAt, deletions);
    QStringList deletionNames;
    for (const QUuid& id : deletions)
        deletionNames.append(uuidText(id));
    // The names are sorted so the deletion batches come out in a fixed order.
    deletionNames.sort();

    // When there is nothing to send, lastPushedAt does not move.
    if (!saves.isEmpty() || !deletionNames.isEmpty()) {
        if (auto failure = co_await pushRecords(pass, saves, deletionNames))
            co_return failure;
        if (!pass.isAlive())
            co_return std::nullopt;
        // Deletions are forgotten and the push time is moved only after every batch succeeded. Any
        // item failure returns earlier, so the same records are selected again next pass.
        if (auto failure = attempt([&] {
                for (const auto& kind : m_kinds)
                    kind->forgetPushedDeletions(deletions);
                m_defaults.setValue(syncKeys::lastPushedAt, selectedAt.referenceSeconds);
            })) {
            co_return failure;
        }
    }
    // Audio is pushed only when audio sync is on, but record changes go either way.
    if (!m_syncsAudio)
        co_return std::nullopt;
    co_return co_await pushAudio(pass, deletions);
}

QCoro::Task<std::optional<QString>> CloudSyncEngine::pushRecords(Pass& pass, const QList<CloudRecord>& saves,
                                                                 const QStringList& deletions)
{
    // Each request commits on its own and holds the server's change counter only while it runs.
    constexpr qsizetype batchSize = 200;
    // Saves and deletions go in separate batches of at most 200. For example, 450 saves and 10
    // deletions make four requests: 200, 200 and 50 saves, then 10 deletions.
    QList<std::pair<QList<CloudRecord>, QStringList>> batches;
    for (qsizetype first = 0; first < saves.size(); first += batchSize)
        batches.append({saves.mid(first, batchSize), {}});
    for (qsizetype first = 0; first < deletions.size(); first += batchSize)
        batches.append({{}, deletions.mid(first, batchSize)});

    QStringList failures;
    for (const auto& [batchSaves, batchDeletions] : batches) {
        auto call = [database = pass.database, batchSaves, batchDeletions] {
            return database->modifyRecords(syncZoneName, batchSaves, batchDeletions);
        };
        const Outcome<ModifyResult> modified = co_await offMainThread(std::move(call));
        // A failed request ends the push at once, and batches already sent stay committed on the
        // server.
        if (modified.error)
            co_return messageFor(modified.error);
        if (!pass.isAlive())
            co_return std::nullopt;
        for (const ItemResult& item : modified.value->saves) {
            if (item.error)
                failures.append(QStringLiteral("保存 ") + item.recordName + QStringLiteral(": ") + item.error->description());
        }
        for (const ItemResult& item : modified.value->deletes) {
            if (item.error)
                failures.append(QStringLiteral("削除 ") + item.recordName + QStringLiteral(": ") + item.error->description());
        }
    }
    co_return writeFailureText(failures);
}

QCoro::Task<std::optional<QString>> CloudSyncEngine::pushAudio(Pass& pass, const QSet<QUuid>& deleted)
{
    // Records deleted before the push are combined with any deleted since. Pushed deletions were
    // just forgotten, so `deleted` still carries them.
    const QSet<QUuid> leftOut = deleted + localDeletions();
    QList<AssetUpload> withAudio;
    for (const auto& kind : m_kinds)
        withAudio += kind->assetUploads(leftOut);
    if (withAudio.isEmpty())
        co_return std::nullopt;
    // A single request lists which records already have audio on the server.
    auto ask = [database = pass.database] { return database->assetNames(syncZoneName); };
    const Outcome<QSet<QString>> present = co_await offMainThread(std::move(ask));
    if (present.error)
        co_return messageFor(present.error);
    if (!pass.isAlive())
        co_return std::nullopt;

    // What the server has is never sent again, so a pass cut off goes on where it stopped.
    QList<AssetUpload> uploads;
    for (const AssetUpload& upload : std::as_const(withAudio)) {
        if (!present.value->contains(uuidText(upload.id)))
            uploads.append(upload);
    }
    QStringList failures;
    for (qsizetype i = 0; i < uploads.size(); ++i) {
        // Progress counts the uploads finished before this one, out of those the server still
        // lacks.
        setAudioUploadProgress(int(i), int(uploads.size()));
        const AssetUpload& upload = uploads.at(i);
        // Each request carries one record, so a quota refusal or item failure touches only that
        // file.
        auto call = [database = pass.database, record = upload.record()] {
            return database->modifyRecords(syncZoneName, {record}, {});
        };
        const Outcome<ModifyResult> modified = co_await offMainThread(std::move(call));
        if (!pass.isAlive())
            co_return std::nullopt;
        const std::optional<CloudError> requestError = cloudErrorOf(modified.error);
        // value(0) yields an empty ItemResult when no save came back, which counts as no item
        // error.
        const std::optional<CloudError> itemError = modified.value ? modified.value->saves.value(0).error : std::nullopt;
        const std::optional<CloudError> error = requestError ? requestError : itemError;
        // A throw that is not a CloudError ends the pass with its message.
        if (modified.error && !requestError) {
            setAudioUploadProgress(0, 0);
            co_return messageFor(modified.error);
        }
        // Quota refusals are reported by title, and the loop moves on to the next file.
        if (error && error->code() == cloudErrorCode::quotaExceeded) {
            pass.report.audioOverQuota.append(upload.title);
        } else if (error && failsThePass(*error)) {
            setAudioUploadProgress(0, 0);
            co_return errorMessage(*error);
        } else if (error) {
            failures.append(QStringLiteral("保存 ") + uuidText(upload.id) + QStringLiteral(": ") + error->description());
        }
    }
    // Progress resets to 0 of 0 here and on the early failure returns, but not when the pass
    // stopped being alive.
    setAudioUploadProgress(0, 0);
    co_return writeFailureText(failures);
}

void CloudSyncEngine::setAudioUploadProgress(int done, int total)
{
    // The signal is emitted only when the counts change.
    if (m_audioUploadsDone == done && m_audioUploadsTotal == total)
        return;
    m_audioUploadsDone = done;
    m_audioUploadsTotal = total;
    emit audioUploadProgressChanged();
}

} // namespace karvel
