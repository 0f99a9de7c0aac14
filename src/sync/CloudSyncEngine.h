#pragma once

#include "shared/Error.h"
#include "shared/Timestamp.h"
#include "sync/CloudDatabase.h"
#include "sync/SyncError.h"
#include "sync/SyncedKind.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace karvel {

class UserDefaults;

namespace syncKeys {
inline const QString enabled = QStringLiteral("cloudSync.enabled");
inline const QString syncsAudio = QStringLiteral("cloudSync.syncsAudio");
inline const QString zoneCreated = QStringLiteral("cloudSync.zoneCreated");
inline const QString lastPushedAt = QStringLiteral("cloudSync.lastPushedAt");
inline const QString changeToken = QStringLiteral("cloudSync.changeToken");
inline const QString server = QStringLiteral("cloudSync.server");
// The server the token and the zone flag belong to (serverIdentity).
inline const QString syncedServer = QStringLiteral("cloudSync.syncedServer");
} // namespace syncKeys

inline const QString syncZoneName = QStringLiteral("Karvel");

// The text shown for a failed pass, for any error a pass can meet.
QString errorMessage(const std::exception& error);

// What a pass that ran to its end could not take in.
struct SyncPassReport {
    // Names of the server's records that could not be read (their id, types or text).
    QStringList unreadableRecords;
    // Titles of the songs whose audio arrived damaged or not as audio, and was not installed.
    QStringList refusedAudio;
    // Titles of the songs whose audio the server's quota had no room for.
    QStringList audioOverQuota;

    bool operator==(const SyncPassReport&) const = default;
};
// The text for a report with something in it.
std::optional<QString> reportText(const SyncPassReport& report);

// Keeps the records of every registered kind (the songs, the playlists, …) of the user's machines
// in step through a CloudDatabase. Main thread only; the database is called off it, one request at
// a time.
class CloudSyncEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString stateMessage READ stateMessage NOTIFY stateChanged)
    Q_PROPERTY(QDateTime lastSyncedAt READ lastSyncedAtTime NOTIFY lastSyncedAtChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool syncsAudio READ syncsAudio WRITE setSyncsAudio NOTIFY syncsAudioChanged)
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY serverChanged)
    // The server as texts name it: host and port, or the file's path.
    Q_PROPERTY(QString serverName READ serverName NOTIFY serverChanged)
    // As the last account check found it: requests travel over TLS, or never leave this machine.
    Q_PROPERTY(bool connectionEncrypted READ isConnectionEncrypted NOTIFY connectionChanged)
    Q_PROPERTY(bool connectionLocal READ isConnectionLocal NOTIFY connectionChanged)
    Q_PROPERTY(bool connectionChecked READ isConnectionChecked NOTIFY connectionChanged)
    // While a pass sends audio the server does not have yet: how many of how many are sent.
    Q_PROPERTY(int audioUploadsDone READ audioUploadsDone NOTIFY audioUploadProgressChanged)
    Q_PROPERTY(int audioUploadsTotal READ audioUploadsTotal NOTIFY audioUploadProgressChanged)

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
    const SyncPassReport& lastPassReport() const { return m_lastPassReport; }
    // The URI under "cloudSync.server"; setting it makes the next pass open that server, and
    // another server starts without the change token and the zone of the one before.
    QString server() const;
    void setServer(const QString& uri);
    QString serverName() const;
    bool isConnectionEncrypted() const { return m_connection == ConnectionSecurity::encrypted; }
    bool isConnectionLocal() const { return m_connection == ConnectionSecurity::thisMachine; }
    bool isConnectionChecked() const { return m_connection != ConnectionSecurity::unknown; }
    int audioUploadsDone() const { return m_audioUploadsDone; }
    int audioUploadsTotal() const { return m_audioUploadsTotal; }

    // Every pass from now on carries this kind too; kinds are pushed in the order they were added.
    void addKind(std::unique_ptr<SyncedKind> kind);

    // One pass; never throws. Returns at once when sync is off or a pass is running.
    QCoro::Task<> runSync();
    // runSync without waiting for it, for screens and signals.
    Q_INVOKABLE void startSync();
    Q_INVOKABLE void resetSyncState();
    // The server setting or its password changed: the next pass opens the server anew.
    Q_INVOKABLE void forgetServer();

signals:
    void stateChanged();
    void lastSyncedAtChanged();
    void isEnabledChanged();
    void syncsAudioChanged();
    void serverChanged();
    void connectionChanged();
    void audioUploadProgressChanged();

private:
    struct Pass;

    void setState(State state, const QString& message = {});
    void setConnection(ConnectionSecurity connection);
    void keepBookkeepingWithServer();
    // Each step ends with the failure's text, or nothing when it succeeded.
    QCoro::Task<std::optional<QString>> checkAccountStatus(Pass& pass);
    QCoro::Task<std::optional<QString>> ensureZone(Pass& pass);
    QCoro::Task<std::optional<QString>> pull(Pass& pass);
    QCoro::Task<std::optional<QString>> push(Pass& pass);
    QCoro::Task<std::optional<QString>> pushRecords(Pass& pass, const QList<CloudRecord>& saves, const QStringList& deletions);
    // With audio syncing on, every song's audio the server lacks goes, one request each; never
    // for a song deleted in this pass.
    QCoro::Task<std::optional<QString>> pushAudio(Pass& pass, const QSet<QUuid>& deleted);
    void setAudioUploadProgress(int done, int total);
    struct PulledChanges {
        // Files fetched with records, and the names the records go by, by record id.
        QHash<QUuid, std::pair<SyncedKind*, QString>> downloadedAudio;
        QHash<QUuid, QString> titles;
        QSet<QUuid> deletedIDs;
    };
    SyncedKind* kindOf(const QString& recordType) const;
    QSet<QUuid> localDeletions() const;
    void readFetched(Pass& pass, const FetchedRecord& result, PulledChanges& pulled);
    void mergePulled(Pass& pass, const PulledChanges& pulled, const std::optional<QByteArray>& token);

    UserDefaults& m_defaults;
    DatabaseOpener m_opener;
    PasswordSource m_passwords;
    std::vector<std::unique_ptr<SyncedKind>> m_kinds;
    std::shared_ptr<CloudDatabase> m_database;
    QString m_databaseURI;
    State m_state = State::disabled;
    QString m_stateMessage;
    std::optional<Timestamp> m_lastSyncedAt;
    bool m_isEnabled = false;
    bool m_syncsAudio = true;
    bool m_isRunning = false;
    SyncPassReport m_lastPassReport;
    ConnectionSecurity m_connection = ConnectionSecurity::unknown;
    int m_audioUploadsDone = 0;
    int m_audioUploadsTotal = 0;
};

} // namespace karvel
