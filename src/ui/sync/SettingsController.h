#pragma once

#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "sync/CloudSyncEngine.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The rules of the settings screen: what the state row shows, the footer, the waiting
// count, and the server and its password.
class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(karvel::CloudSyncEngine* engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(karvel::Library* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(karvel::PlaylistStore* playlistStore READ playlistStore WRITE setPlaylistStore NOTIFY playlistStoreChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool syncsAudio READ syncsAudio WRITE setSyncsAudio NOTIFY changed)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY changed)
    Q_PROPERTY(bool showsMessage READ showsMessage NOTIFY changed)
    Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
    Q_PROPERTY(QString footerText READ footerText NOTIFY changed)
    Q_PROPERTY(QString lastSyncedText READ lastSyncedText NOTIFY changed)
    Q_PROPERTY(QString connectionText READ connectionText NOTIFY changed)
    Q_PROPERTY(QString audioUploadText READ audioUploadText NOTIFY changed)
    Q_PROPERTY(int waitingCount READ waitingCount NOTIFY changed)
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY changed)
    Q_PROPERTY(QString passwordMessage READ passwordMessage NOTIFY passwordMessageChanged)

public:
    explicit SettingsController(QObject* parent = nullptr);

    CloudSyncEngine* engine() const { return m_engine; }
    void setEngine(CloudSyncEngine* engine);
    Library* library() const { return m_library; }
    void setLibrary(Library* library);
    PlaylistStore* playlistStore() const { return m_playlistStore; }
    void setPlaylistStore(PlaylistStore* store);

    bool isEnabled() const;
    void setEnabled(bool enabled);
    bool syncsAudio() const;
    void setSyncsAudio(bool syncsAudio);
    bool isSyncing() const;
    // Failed and unavailable show the engine's message, in the accent colour.
    bool showsMessage() const;
    QString stateText() const;
    QString footerText() const;
    // "" when no pass has succeeded in this run.
    QString lastSyncedText() const;
    // How the last check found the way to the server; "" before any check.
    QString connectionText() const;
    // "" unless a pass is sending audio.
    QString audioUploadText() const;
    int waitingCount() const;
    QString server() const;
    void setServer(const QString& uri);
    QString passwordMessage() const { return m_passwordMessage; }

    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void resetSyncState();
    // Into the keychain for the current server; nothing of it is kept here.
    Q_INVOKABLE void storePassword(const QString& password);

signals:
    void engineChanged();
    void libraryChanged();
    void playlistStoreChanged();
    void changed();
    void passwordMessageChanged();

private:
    void setPasswordMessage(const QString& message);

    QPointer<CloudSyncEngine> m_engine;
    QPointer<Library> m_library;
    QPointer<PlaylistStore> m_playlistStore;
    QList<QMetaObject::Connection> m_engineConnections;
    QMetaObject::Connection m_libraryConnection;
    QString m_passwordMessage;
};

} // namespace karvel
