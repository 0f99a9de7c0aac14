#pragma once

#include "ui/playlists/PlaylistListModel.h"
#include "playlists/PlaylistStore.h"

#include <QObject>
#include <QPointer>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The state behind the playlists tab: every playlist, creation and deletion.
class PlaylistsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(karvel::PlaylistStore* playlistStore READ playlistStore WRITE setPlaylistStore NOTIFY playlistStoreChanged)
    Q_PROPERTY(karvel::PlaylistListModel* playlists READ playlists CONSTANT)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)

public:
    explicit PlaylistsController(QObject* parent = nullptr);

    PlaylistStore* playlistStore() const { return m_store; }
    void setPlaylistStore(PlaylistStore* store);
    PlaylistListModel* playlists() { return &m_playlists; }

    // A blank name creates nothing.
    Q_INVOKABLE void createPlaylist(const QString& name);
    Q_INVOKABLE void deletePlaylist(const QString& playlistID);

    // Why the last change could not be saved; "" when there is nothing to tell.
    QString saveError() const { return m_saveError; }
    Q_INVOKABLE void clearSaveError();

signals:
    void playlistStoreChanged();
    void saveErrorChanged();

private:
    void reload();
    void setSaveError(const QString& description);

    QPointer<PlaylistStore> m_store;
    PlaylistListModel m_playlists;
    QString m_saveError;
};

} // namespace karvel
