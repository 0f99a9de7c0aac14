/*
 * Backs the library screen. It binds to a Library and a PlaylistStore and keeps a TrackListModel
 * filtered by the search text. It also owns three import queues (files, audio extracted from
 * videos, music-collection songs), which exist only while a library is bound. Each queue's running
 * and progress signals are forwarded as the controller's own notify signals, and the failures a
 * queue reports are joined into importError. Deleting a track goes through saveChange, and opening
 * a row only emits a request for the audio or video player.
 */
#include "ui/library/LibraryController.h"

#include "import/FileImport.h"
#include "import/MusicCollectionImport.h"
#include "import/VideoExtraction.h"
#include "ui/library/TrackSearch.h"
#include "ui/kit/StoreBinding.h"
#include "ui/kit/TrackLookup.h"

#include "shared/Error.h"
#include "shared/Uuid.h"

namespace karvel {

LibraryController::LibraryController(QObject* parent)
    : SavingController(parent)
{
}

LibraryController::~LibraryController() = default;

void LibraryController::setLibrary(Library* library)
{
    // rebindStore returns false when nothing changed, and the queues are then kept. Otherwise all
    // three are dropped and rebuilt on the new library, or left empty when there is none.
    if (!rebindStore(m_library, library, this, &Library::tracksChanged, &LibraryController::reloadTracks))
        return;
    m_fileImports.reset();
    m_videoExtractions.reset();
    m_musicCollectionImports.reset();
    if (m_library) {
        m_fileImports = makeImportQueue(&LibraryController::isImportingFilesChanged, &LibraryController::importProgressChanged);
        m_videoExtractions =
            makeImportQueue(&LibraryController::isExtractingVideoChanged, &LibraryController::extractionProgressChanged);
        // File and music-collection imports share importProgressChanged, matching importDoneCount
        // and importTotalCount, which read from either queue.
        m_musicCollectionImports =
            makeImportQueue(&LibraryController::isImportingMusicCollectionSongChanged, &LibraryController::importProgressChanged);
    }
    reloadTracks();
    emit libraryChanged();
}

std::unique_ptr<ImportQueue> LibraryController::makeImportQueue(void (LibraryController::*runningChanged)(),
                                                                void (LibraryController::*progressChanged)())
{
    auto queue = std::make_unique<ImportQueue>(*m_library);
    connect(queue.get(), &ImportQueue::runningChanged, this, runningChanged);
    connect(queue.get(), &ImportQueue::progressChanged, this, progressChanged);
    // An empty failure list leaves any earlier error in place. Several failures show one per line.
    connect(queue.get(), &ImportQueue::finished, this, [this](const QStringList& failures) {
        if (!failures.isEmpty())
            setImportError(failures.join(QLatin1Char('\n')));
    });
    return queue;
}

void LibraryController::setPlaylistStore(PlaylistStore* store)
{
    // A changed playlist set matters here only for its count, so playlistsChanged is wired
    // straight to playlistCountChanged.
    if (!rebindStore(m_playlistStore, store, this, &PlaylistStore::playlistsChanged, &LibraryController::playlistCountChanged))
        return;
    emit playlistStoreChanged();
    emit playlistCountChanged();
}

void LibraryController::reloadTracks()
{
    // Without a library the rows become empty. trackCountChanged is sent on every reload, although
    // trackCount counts the whole library and not the filtered rows.
    const QList<Track> all = m_library ? m_library->tracks() : QList<Track>{};
    m_tracks.setTracks(TrackSearch(m_searchText).filter(all));
    emit trackCountChanged();
}

void LibraryController::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    reloadTracks();
    emit searchTextChanged();
}

void LibraryController::setImportError(const QString& description)
{
    if (description == m_importError)
        return;
    m_importError = description;
    emit importErrorChanged();
}

void LibraryController::clearImportError()
{
    setImportError({});
}

void LibraryController::reportImportFailure(const QString& description)
{
    setImportError(description);
}

namespace {

QStringList localPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    paths.reserve(urls.size());
    for (const QUrl& url : urls)
        paths.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    return paths;
}

} // namespace

void LibraryController::importFiles(const QList<QUrl>& urls, bool asVideo)
{
    if (m_fileImports)
        m_fileImports->enqueue(fileImportItems(localPaths(urls), asVideo ? MediaKind::video : MediaKind::audio));
}

int LibraryController::importDoneCount() const
{
    // While a file import runs, its counts are shown. Otherwise the music-collection queue's
    // counts are shown, and these are 0 only when no library is bound.
    if (isImportingFiles())
        return m_fileImports->doneCount();
    return m_musicCollectionImports ? m_musicCollectionImports->doneCount() : 0;
}

int LibraryController::importTotalCount() const
{
    if (isImportingFiles())
        return m_fileImports->totalCount();
    return m_musicCollectionImports ? m_musicCollectionImports->totalCount() : 0;
}

void LibraryController::importMusicCollectionSongs(const QList<MusicCollectionSong>& songs)
{
    if (!m_musicCollectionImports)
        return;
    QList<ImportItem> items;
    for (const MusicCollectionSong& song : songs)
        items.append(musicCollectionImportItem(song));
    m_musicCollectionImports->enqueue(std::move(items));
}

void LibraryController::extractAudioFromVideos(const QList<QUrl>& urls)
{
    if (!m_videoExtractions)
        return;
    QList<ImportItem> items;
    for (const QString& path : localPaths(urls))
        items.append(videoExtractionItem(path));
    m_videoExtractions->enqueue(std::move(items));
}

void LibraryController::importFilesAndPlay(const QStringList& paths)
{
    if (!m_fileImports)
        return;
    // The callback looks the new track up in the rows as shown at that moment. If the search hides
    // it, indexOf gives -1 and nothing plays.
    m_fileImports->enqueue(fileImportItems(paths, MediaKind::audio, [this](const QString& trackID) {
        const QStringList ids = m_tracks.trackIDs();
        if (const qsizetype row = ids.indexOf(trackID); row >= 0)
            emit playbackRequested(ids, int(row), true);
    }));
}

QString LibraryController::deletionMessage(const QString& trackID) const
{
    const std::optional<Track> track = findTrack(m_library, idFromText(trackID));
    if (!track)
        return {};
    // ownedAudioPath decides which sentence is appended: either the library's own audio copy is
    // deleted too, or the original file stays.
    const QString consequence = m_library->ownedAudioPath(*track)
        ? QStringLiteral("KARVELが保存したこの曲の音声ファイルも削除されます。")
        : QStringLiteral("元の音声ファイルはそのまま残ります。");
    return QStringLiteral("「%1」をライブラリから削除します。元に戻すことはできません。%2").arg(track->title, consequence);
}

void LibraryController::deleteTrack(const QString& trackID)
{
    const QUuid id = idFromText(trackID);
    // Empty or malformed ids parse to the null id and are ignored.
    if (id.isNull() || !m_library)
        return;
    saveChange([&] { m_library->deleteTrack(id); });
}

void LibraryController::open(int row)
{
    const QList<Track>& tracks = m_tracks.tracks();
    if (row < 0 || row >= tracks.size())
        return;
    // A video row opens alone, by its id. An audio row hands over every shown row's id with the
    // tapped row as the start and autoplay off.
    if (tracks[row].kind == MediaKind::video) {
        emit videoRequested(uuidText(tracks[row].id));
        return;
    }
    emit playbackRequested(m_tracks.trackIDs(), row, false);
}

} // namespace karvel
