#pragma once

#include "ui/kit/SavingController.h"
#include "ui/playlists/PlaylistListModel.h"
#include "library/Library.h"
#include "playlists/PlaylistStore.h"

#include <QPointer>
#include <QUuid>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The state behind the add-to-playlist sheet for one track: each playlist with a mark
// telling whether the track is in it, and the toggle that adds or takes it out.
class AddToPlaylistController : public karvel::SavingController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(karvel::PlaylistStore* playlistStore READ playlistStore WRITE setPlaylistStore NOTIFY playlistStoreChanged)
    Q_PROPERTY(karvel::Library* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QString trackID READ trackID WRITE setTrackID NOTIFY trackChanged)
    Q_PROPERTY(QString trackTitle READ trackTitle NOTIFY trackChanged)
    Q_PROPERTY(karvel::PlaylistListModel* playlists READ playlists CONSTANT)

public:
    explicit AddToPlaylistController(QObject* parent = nullptr);

    PlaylistStore* playlistStore() const { return m_store; }
    void setPlaylistStore(PlaylistStore* store);
    Library* library() const { return m_library; }
    void setLibrary(Library* library);
    QString trackID() const;
    // The title is taken once, from the track as it is when the sheet opens.
    void setTrackID(const QString& trackID);
    QString trackTitle() const { return m_trackTitle; }
    PlaylistListModel* playlists() { return &m_playlists; }

    Q_INVOKABLE void toggle(const QString& playlistID);
    // A blank name creates nothing; the new playlist does not get the track.
    Q_INVOKABLE void createPlaylist(const QString& name);

signals:
    void playlistStoreChanged();
    void libraryChanged();
    void trackChanged();

private:
    void reload();
    void readTitle();

    QPointer<PlaylistStore> m_store;
    QPointer<Library> m_library;
    QUuid m_trackID;
    QString m_trackTitle;
    PlaylistListModel m_playlists;
};

} // namespace karvel
