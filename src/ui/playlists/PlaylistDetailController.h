#pragma once

#include "ui/kit/SavingController.h"
#include "library/Library.h"
#include "ui/kit/TrackListModel.h"
#include "playlists/PlaylistStore.h"

#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The state behind one playlist's screen. Holds only the playlist's id, so it follows every
// change of the store and the library; a deleted playlist shows as an empty "プレイリスト".
class PlaylistDetailController : public karvel::SavingController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(karvel::PlaylistStore* playlistStore READ playlistStore WRITE setPlaylistStore NOTIFY playlistStoreChanged)
    Q_PROPERTY(karvel::Library* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QString playlistID READ playlistID WRITE setPlaylistID NOTIFY playlistIDChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(karvel::TrackListModel* tracks READ tracks CONSTANT)

public:
    explicit PlaylistDetailController(QObject* parent = nullptr);

    PlaylistStore* playlistStore() const { return m_store; }
    void setPlaylistStore(PlaylistStore* store);
    Library* library() const { return m_library; }
    void setLibrary(Library* library);
    QString playlistID() const;
    void setPlaylistID(const QString& playlistID);

    QString title() const { return m_title; }
    TrackListModel* tracks() { return &m_tracks; }

    // The playlist's tracks that are still in the library, from row `row` on.
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void removeTrack(const QString& trackID);

signals:
    void playlistStoreChanged();
    void libraryChanged();
    void playlistIDChanged();
    void contentChanged();
    void playbackRequested(const QStringList& trackIDs, int startIndex);

private:
    void reload();

    QPointer<PlaylistStore> m_store;
    QPointer<Library> m_library;
    QUuid m_playlistID;
    QString m_title = QStringLiteral("プレイリスト");
    TrackListModel m_tracks;
};

} // namespace karvel
