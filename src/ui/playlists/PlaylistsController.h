/*
 * Declares the controller for the playlists tab, which exposes a store to bind and the model of
 * its playlists. The model is a member, so the pointer returned by playlists stays the same for
 * the controller's life, as the CONSTANT property requires.
 */
#pragma once

#include "ui/kit/SavingController.h"
#include "ui/playlists/PlaylistListModel.h"
#include "playlists/PlaylistStore.h"

#include <QPointer>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The state behind the playlists tab: every playlist, creation and deletion.
class PlaylistsController : public karvel::SavingController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(karvel::PlaylistStore* playlistStore READ playlistStore WRITE setPlaylistStore NOTIFY playlistStoreChanged)
    Q_PROPERTY(karvel::PlaylistListModel* playlists READ playlists CONSTANT)

public:
    explicit PlaylistsController(QObject* parent = nullptr);

    PlaylistStore* playlistStore() const { return m_store; }
    void setPlaylistStore(PlaylistStore* store);
    PlaylistListModel* playlists() { return &m_playlists; }

    // A blank name creates nothing.
    Q_INVOKABLE void createPlaylist(const QString& name);
    Q_INVOKABLE void deletePlaylist(const QString& playlistID);

signals:
    void playlistStoreChanged();

private:
    void reload();

    // QPointer turns null if the store is destroyed, and the next reload then gives an empty list.
    QPointer<PlaylistStore> m_store;
    PlaylistListModel m_playlists;
};

} // namespace karvel
