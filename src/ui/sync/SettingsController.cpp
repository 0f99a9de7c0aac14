/*
 * Turns the sync engine's state into the settings screen's texts and flags and forwards the
 * screen's actions to the engine. The engine's signals and the library's tracksChanged all feed
 * the single changed signal, so QML rereads every derived property at once. Each getter reads the
 * engine live and gives an empty, zero or false value without one. The password goes straight to
 * the keyring writer, and its result arrives later through a callback.
 */
#include "ui/sync/SettingsController.h"

#include "shared/DateText.h"
#include "sync/ServerPasswords.h"
#include "ui/sync/ServerPlace.h"

namespace karvel {

SettingsController::SettingsController(QObject* parent)
    : QObject(parent)
{
}

void SettingsController::setEngine(CloudSyncEngine* engine)
{
    if (m_engine == engine)
        return;
    // Old connections are dropped first so a replaced engine no longer triggers changed.
    for (const auto& connection : m_engineConnections)
        disconnect(connection);
    m_engineConnections.clear();
    m_engine = engine;
    if (engine) {
        // All seven engine signals map onto changed. A new engine value shown on the screen needs
        // its signal added here.
        for (auto signal : {&CloudSyncEngine::stateChanged, &CloudSyncEngine::lastSyncedAtChanged, &CloudSyncEngine::isEnabledChanged,
                            &CloudSyncEngine::syncsAudioChanged, &CloudSyncEngine::serverChanged,
                            &CloudSyncEngine::connectionChanged, &CloudSyncEngine::audioUploadProgressChanged})
            m_engineConnections.append(connect(engine, signal, this, &SettingsController::changed));
    }
    emit engineChanged();
    // changed fires even when the engine becomes null, so the screen falls back to its empty
    // values.
    emit changed();
}

void SettingsController::setLibrary(Library* library)
{
    if (m_library == library)
        return;
    disconnect(m_libraryConnection);
    m_library = library;
    if (library)
        m_libraryConnection = connect(library, &Library::tracksChanged, this, &SettingsController::changed);
    emit libraryChanged();
    emit changed();
}

void SettingsController::setPlaylistStore(PlaylistStore* store)
{
    if (m_playlistStore == store)
        return;
    m_playlistStore = store;
    emit playlistStoreChanged();
}

bool SettingsController::isEnabled() const
{
    return m_engine && m_engine->isEnabled();
}

void SettingsController::setEnabled(bool enabled)
{
    // Nothing is stored here. The property reads back from the engine and refreshes only when the
    // engine emits its signal.
    if (m_engine)
        m_engine->setEnabled(enabled);
}

bool SettingsController::syncsAudio() const
{
    return m_engine && m_engine->syncsAudio();
}

void SettingsController::setSyncsAudio(bool syncsAudio)
{
    if (m_engine)
        m_engine->setSyncsAudio(syncsAudio);
}

bool SettingsController::isSyncing() const
{
    return m_engine && m_engine->state() == CloudSyncEngine::State::syncing;
}

bool SettingsController::showsMessage() const
{
    return m_engine && (m_engine->state() == CloudSyncEngine::State::failed || m_engine->state() == CloudSyncEngine::State::unavailable);
}

QString SettingsController::stateText() const
{
    if (!m_engine)
        return {};
    switch (m_engine->state()) {
    case CloudSyncEngine::State::disabled:
        return QStringLiteral("オフ");
    case CloudSyncEngine::State::idle:
        return QStringLiteral("待機中");
    case CloudSyncEngine::State::syncing:
        return QStringLiteral("同期中");
    case CloudSyncEngine::State::failed:
    case CloudSyncEngine::State::unavailable:
        return m_engine->stateMessage();
    }
    return {};
}

QString SettingsController::footerText() const
{
    if (!syncsAudio())
        return QStringLiteral("曲名・歌詞・プレイリストだけを同期します。音源ファイルは各端末で取り込む必要があります。");
    return QStringLiteral("曲・プレイリスト・歌詞と、すべての曲の音源ファイル本体を、同じ同期サーバーを使う端末どうしで同期します。保存先は%1で、音源はその容量を使います。")
        .arg(serverPlaceText(server()));
}

QString SettingsController::lastSyncedText() const
{
    // The time is converted to local time only after lastSyncedAt confirms a pass has been
    // recorded.
    if (!m_engine || !m_engine->lastSyncedAt())
        return {};
    const QDateTime time = m_engine->lastSyncedAtTime().toLocalTime();
    return abbreviatedDateTime(time);
}

QString SettingsController::connectionText() const
{
    if (!m_engine || !m_engine->isConnectionChecked())
        return {};
    // Encryption is checked before locality, so an encrypted connection to this computer still
    // reports TLS.
    if (m_engine->isConnectionEncrypted())
        return QStringLiteral("接続は暗号化されています（TLS）。");
    if (m_engine->isConnectionLocal())
        return QStringLiteral("接続はこのパソコンの中だけで行われます。");
    return QStringLiteral("接続は暗号化されていません。URIに sslmode=verify-full を付けることをおすすめします。");
}

QString SettingsController::audioUploadText() const
{
    // A total of zero means no upload is counted. For example, 3 done of 12 reads "音源を送信中: 3 /
    // 12曲".
    if (!m_engine || m_engine->audioUploadsTotal() == 0)
        return {};
    return QStringLiteral("音源を送信中: %1 / %2曲").arg(m_engine->audioUploadsDone()).arg(m_engine->audioUploadsTotal());
}

int SettingsController::waitingCount() const
{
    if (!m_library)
        return 0;
    // A track counts as waiting when its bookmarkData tests false. Without a library the count is
    // 0.
    return int(std::count_if(m_library->tracks().cbegin(), m_library->tracks().cend(),
                             [](const Track& track) { return !track.bookmarkData; }));
}

QString SettingsController::server() const
{
    return m_engine ? m_engine->server() : QString();
}

void SettingsController::setServer(const QString& uri)
{
    // Surrounding whitespace is trimmed before the engine sees the URI.
    if (m_engine)
        m_engine->setServer(uri.trimmed());
}

void SettingsController::syncNow()
{
    if (m_engine)
        m_engine->startSync();
}

void SettingsController::resetSyncState()
{
    if (m_engine)
        m_engine->resetSyncState();
}

void SettingsController::storePassword(const QString& password)
{
    if (!m_engine)
        return;
    // The callback may run after the controller is gone. The QPointer lets it return early instead
    // of touching a destroyed object.
    QPointer<SettingsController> self(this);
    writeServerPassword(m_engine->server(), password, [self](bool kept) {
        if (!self)
            return;
        // The engine forgets the server whether or not the keyring kept the password, and then the
        // message reports which happened.
        if (self->m_engine)
            self->m_engine->forgetServer();
        self->setPasswordMessage(kept ? QStringLiteral("パスワードをキーリングに保存しました。")
                                      : QStringLiteral("キーリングに保存できませんでした。デスクトップのキーリング（Secret Service）が動いているか確かめてください。"));
    });
}

void SettingsController::setPasswordMessage(const QString& message)
{
    m_passwordMessage = message;
    emit passwordMessageChanged();
}

} // namespace karvel
