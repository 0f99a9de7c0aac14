#pragma once

#include "shared/Error.h"
#include "shared/Timestamp.h"
#include "library/Track.h"
#include "playlists/Playlist.h"
#include "sync/CloudDatabase.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace karvel {

class Library;
class PlaylistStore;
class UserDefaults;

// The engine's own failure, carrying the whole text the user sees.
class SyncError : public Error {
public:
    using Error::Error;
};

namespace syncKeys {
inline const QString enabled = QStringLiteral("cloudSync.enabled");
inline const QString syncsAudio = QStringLiteral("cloudSync.syncsAudio");
inline const QString zoneCreated = QStringLiteral("cloudSync.zoneCreated");
inline const QString lastPushedAt = QStringLiteral("cloudSync.lastPushedAt");
inline const QString changeToken = QStringLiteral("cloudSync.changeToken");
inline const QString server = QStringLiteral("cloudSync.server");
} // namespace syncKeys

inline const QString syncZoneName = QStringLiteral("Karvel");

// The text shown for a failed pass, for any error a pass can meet.
QString errorMessage(const std::exception& error);

// Keeps the library and the playlists of the user's machines in step through a CloudDatabase.
// Main thread only; the database is called off it, one request at a time.
class CloudSyncEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString stateMessage READ stateMessage NOTIFY stateChanged)
    Q_PROPERTY(QDateTime lastSyncedAt READ lastSyncedAtTime NOTIFY lastSyncedAtChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool syncsAudio READ syncsAudio WRITE setSyncsAudio NOTIFY syncsAudioChanged)
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY serverChanged)

public:
    enum class State { unavailable, failed, disabled, idle, syncing };
    Q_ENUM(State)

    // Opens the database a server URI names (the password may be empty). Runs on the main
    // thread and must not block: connecting happens at the first request. Throws SyncError
    // for a URI it cannot use.
    using DatabaseOpener = std::function<std::shared_ptr<CloudDatabase>(const QString& uri, const QString& password)>;
    // The password kept for a server URI (empty when none is kept).
    using PasswordSource = std::function<QCoro::Task<QString>(const QString& uri)>;

    CloudSyncEngine(UserDefaults& defaults, DatabaseOpener opener, PasswordSource passwords = {},
                    QObject* parent = nullptr);

    State state() const { return m_state; }
    QString stateMessage() const { return m_stateMessage; }
    std::optional<Timestamp> lastSyncedAt() const { return m_lastSyncedAt; }
    QDateTime lastSyncedAtTime() const;
    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    bool syncsAudio() const { return m_syncsAudio; }
    void setSyncsAudio(bool syncsAudio);
    bool isRunning() const { return m_isRunning; }
    // The URI under "cloudSync.server"; setting it makes the next pass open that server.
    QString server() const;
    void setServer(const QString& uri);

    // One pass; never throws. Returns at once when sync is off or a pass is running.
    QCoro::Task<> runSync(Library& library, PlaylistStore& playlistStore);
    // runSync without waiting for it, for screens and signals.
    Q_INVOKABLE void startSync(karvel::Library* library, karvel::PlaylistStore* playlistStore);
    Q_INVOKABLE void resetSyncState();
    // The server setting or its password changed: the next pass opens the server anew.
    Q_INVOKABLE void forgetServer();

signals:
    void stateChanged();
    void lastSyncedAtChanged();
    void isEnabledChanged();
    void syncsAudioChanged();
    void serverChanged();

private:
    struct Pass;

    void setState(State state, const QString& message = {});
    // Each step ends with the failure's text, or nothing when it succeeded.
    QCoro::Task<std::optional<QString>> checkAccountStatus(Pass& pass);
    QCoro::Task<std::optional<QString>> ensureZone(Pass& pass);
    QCoro::Task<std::optional<QString>> pull(Pass& pass);
    QCoro::Task<std::optional<QString>> push(Pass& pass);
    void mergePulled(Pass& pass, const QList<Track>& fetchedTracks, const QList<Playlist>& fetchedPlaylists,
                     const QHash<QUuid, QString>& downloadedAudio, const QSet<QUuid>& deletedIDs,
                     const std::optional<QByteArray>& token);

    UserDefaults& m_defaults;
    DatabaseOpener m_opener;
    PasswordSource m_passwords;
    std::shared_ptr<CloudDatabase> m_database;
    QString m_databaseURI;
    State m_state = State::disabled;
    QString m_stateMessage;
    std::optional<Timestamp> m_lastSyncedAt;
    bool m_isEnabled = false;
    bool m_syncsAudio = true;
    bool m_isRunning = false;
};

} // namespace karvel
