#pragma once

#include "import/ImportQueue.h"
#include "import/MusicCollectionSong.h"
#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "ui/kit/SavingController.h"
#include "ui/kit/TrackListModel.h"

#include <QList>
#include <QStringList>
#include <QPointer>
#include <QUrl>
#include <QtQmlIntegration/qqmlintegration.h>

#include <memory>

namespace karvel {

// The state behind the library screen: the track cards, the two counters, the file import
// video extraction and music-collection roads with their progress and error, and what a tapped row opens: the audio player on the
// whole library from that row, or the video player for a video.
class LibraryController : public karvel::SavingController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(karvel::Library* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(karvel::PlaylistStore* playlistStore READ playlistStore WRITE setPlaylistStore NOTIFY playlistStoreChanged)
    Q_PROPERTY(karvel::TrackListModel* tracks READ tracks CONSTANT)
    Q_PROPERTY(int trackCount READ trackCount NOTIFY trackCountChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int playlistCount READ playlistCount NOTIFY playlistCountChanged)
    Q_PROPERTY(QString importError READ importError NOTIFY importErrorChanged)
    Q_PROPERTY(bool isImportingFiles READ isImportingFiles NOTIFY isImportingFilesChanged)
    Q_PROPERTY(int importDoneCount READ importDoneCount NOTIFY importProgressChanged)
    Q_PROPERTY(int importTotalCount READ importTotalCount NOTIFY importProgressChanged)
    Q_PROPERTY(bool isExtractingVideo READ isExtractingVideo NOTIFY isExtractingVideoChanged)
    Q_PROPERTY(double extractionProgress READ extractionProgress NOTIFY extractionProgressChanged)
    Q_PROPERTY(bool isImportingMusicCollectionSong READ isImportingMusicCollectionSong NOTIFY isImportingMusicCollectionSongChanged)

public:
    explicit LibraryController(QObject* parent = nullptr);
    ~LibraryController() override;

    Library* library() const { return m_library; }
    void setLibrary(Library* library);
    PlaylistStore* playlistStore() const { return m_playlistStore; }
    void setPlaylistStore(PlaylistStore* store);

    // The rows: the tracks the search keeps, in library order.
    TrackListModel* tracks() { return &m_tracks; }
    // Of the whole library, whatever the search shows.
    int trackCount() const { return m_library ? m_library->count() : 0; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    int playlistCount() const { return m_playlistStore ? m_playlistStore->count() : 0; }

    QString importError() const { return m_importError; }
    Q_INVOKABLE void clearImportError();
    // For a failure of the file dialog itself.
    Q_INVOKABLE void reportImportFailure(const QString& description);

    bool isImportingFiles() const { return m_fileImports && m_fileImports->isRunning(); }
    // Of the file import, or else of the music-collection import under way.
    int importDoneCount() const;
    int importTotalCount() const;

    bool isExtractingVideo() const { return m_videoExtractions && m_videoExtractions->isRunning(); }
    double extractionProgress() const { return m_videoExtractions ? m_videoExtractions->itemProgress() : 0.0; }

    bool isImportingMusicCollectionSong() const { return m_musicCollectionImports && m_musicCollectionImports->isRunning(); }

    // Each of the three imports below goes on past a failing item and, once done, tells every
    // failure in importError, one a line.

    // Songs picked from the music collection, exported and added one after another.
    Q_INVOKABLE void importMusicCollectionSongs(const QList<karvel::MusicCollectionSong>& songs);

    // Movies whose sound joins the library as audio tracks, one after another.
    Q_INVOKABLE void extractAudioFromVideos(const QList<QUrl>& urls);

    // Files chosen in the file dialog, imported in order.
    Q_INVOKABLE void importFiles(const QList<QUrl>& urls, bool asVideo);
    // Files the desktop asked KARVEL to open: imported the same way, then the player opens on
    // the first that arrived.
    Q_INVOKABLE void importFilesAndPlay(const QStringList& paths);

    // What the delete confirmation tells: the song's name and what goes with it.
    Q_INVOKABLE QString deletionMessage(const QString& trackID) const;
    Q_INVOKABLE void deleteTrack(const QString& trackID);
    // Emits videoRequested for a video row, otherwise playbackRequested with every row shown.
    Q_INVOKABLE void open(int row);

signals:
    void libraryChanged();
    void playlistStoreChanged();
    void trackCountChanged();
    void searchTextChanged();
    void playlistCountChanged();
    void importErrorChanged();
    void isImportingFilesChanged();
    void importProgressChanged();
    void isExtractingVideoChanged();
    void extractionProgressChanged();
    void isImportingMusicCollectionSongChanged();
    // Upper-case UUID texts of every track in library order, and the tapped row; a file the
    // desktop asked to open plays at once (`autoplay`), a tapped row waits for play.
    void playbackRequested(const QStringList& trackIDs, int startIndex, bool autoplay);
    void videoRequested(const QString& trackID);

private:
    void reloadTracks();
    std::unique_ptr<ImportQueue> makeImportQueue(void (LibraryController::*runningChanged)(),
                                                 void (LibraryController::*progressChanged)());
    void setImportError(const QString& description);

    QPointer<Library> m_library;
    QPointer<PlaylistStore> m_playlistStore;
    TrackListModel m_tracks;
    std::unique_ptr<ImportQueue> m_fileImports;
    std::unique_ptr<ImportQueue> m_videoExtractions;
    std::unique_ptr<ImportQueue> m_musicCollectionImports;
    QString m_importError;
    QString m_searchText;
};

} // namespace karvel
