#include "ui/library/LibraryController.h"

#include "ui/library/TrackSearch.h"
#include "ui/kit/StoreBinding.h"
#include "ui/kit/TrackLookup.h"

#include "shared/Error.h"
#include "shared/Uuid.h"

namespace karvel {

LibraryController::LibraryController(QObject* parent)
    : QObject(parent)
{
}

LibraryController::~LibraryController() = default;

void LibraryController::setLibrary(Library* library)
{
    if (!rebindStore(m_library, library, this, &Library::tracksChanged, &LibraryController::reloadTracks))
        return;
    m_importRun.reset();
    m_extractionRun.reset();
    m_collectionRun.reset();
    if (m_library) {
        m_collectionRun = std::make_unique<CollectionImportRun>(*m_library);
        connect(m_collectionRun.get(), &CollectionImportRun::runningChanged, this, &LibraryController::isImportingAppleMusicItemChanged);
        connect(m_collectionRun.get(), &CollectionImportRun::progressChanged, this, &LibraryController::importProgressChanged);
        connect(m_collectionRun.get(), &CollectionImportRun::finished, this, [this](const QString& error) {
            if (!error.isEmpty())
                setImportError(error);
        });
        m_extractionRun = std::make_unique<VideoExtractionRun>(*m_library);
        connect(m_extractionRun.get(), &VideoExtractionRun::runningChanged, this, &LibraryController::isExtractingVideoChanged);
        connect(m_extractionRun.get(), &VideoExtractionRun::progressChanged, this, &LibraryController::extractionProgressChanged);
        connect(m_extractionRun.get(), &VideoExtractionRun::finished, this, [this](const QString& error) {
            if (!error.isEmpty())
                setImportError(error);
        });
        m_importRun = std::make_unique<FileImportRun>(*m_library);
        connect(m_importRun.get(), &FileImportRun::runningChanged, this, &LibraryController::isImportingFilesChanged);
        connect(m_importRun.get(), &FileImportRun::progressChanged, this, &LibraryController::importProgressChanged);
        connect(m_importRun.get(), &FileImportRun::playRequested, this, [this](const QString& trackID) {
            const QStringList ids = m_tracks.trackIDs();
            if (const qsizetype row = ids.indexOf(trackID); row >= 0)
                emit playbackRequested(ids, int(row), true);
        });
        connect(m_importRun.get(), &FileImportRun::finished, this, [this](const QString& error) {
            if (!error.isEmpty())
                setImportError(error);
        });
    }
    reloadTracks();
    emit libraryChanged();
}

void LibraryController::setPlaylistStore(PlaylistStore* store)
{
    if (!rebindStore(m_playlistStore, store, this, &PlaylistStore::playlistsChanged, &LibraryController::playlistCountChanged))
        return;
    emit playlistStoreChanged();
    emit playlistCountChanged();
}

void LibraryController::reloadTracks()
{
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

void LibraryController::setSaveError(const QString& description)
{
    if (description == m_saveError)
        return;
    m_saveError = description;
    emit saveErrorChanged();
}

void LibraryController::clearSaveError()
{
    setSaveError({});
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
    if (m_importRun)
        m_importRun->enqueue(localPaths(urls), asVideo ? MediaKind::video : MediaKind::audio);
}

int LibraryController::importDoneCount() const
{
    if (isImportingFiles())
        return m_importRun->doneCount();
    return m_collectionRun ? m_collectionRun->doneCount() : 0;
}

int LibraryController::importTotalCount() const
{
    if (isImportingFiles())
        return m_importRun->totalCount();
    return m_collectionRun ? m_collectionRun->totalCount() : 0;
}

void LibraryController::importCollectionSongs(const QVariantList& songs)
{
    if (!m_collectionRun)
        return;
    QList<CollectionSong> picked;
    for (const QVariant& song : songs)
        picked.append(songFromVariant(song.toMap()));
    m_collectionRun->enqueue(picked);
}

void LibraryController::extractAudioFromVideos(const QList<QUrl>& urls)
{
    if (m_extractionRun)
        m_extractionRun->enqueue(localPaths(urls));
}

void LibraryController::importFilesAndPlay(const QStringList& paths)
{
    if (m_importRun)
        m_importRun->enqueue(paths, MediaKind::audio, true);
}

QString LibraryController::deletionMessage(const QString& trackID) const
{
    const std::optional<Track> track = findTrack(m_library, idFromText(trackID));
    if (!track)
        return {};
    const QString consequence = m_library->ownedAudioPath(*track)
        ? QStringLiteral("KARVELが保存したこの曲の音声ファイルも削除されます。")
        : QStringLiteral("元の音声ファイルはそのまま残ります。");
    return QStringLiteral("「%1」をライブラリから削除します。元に戻すことはできません。%2").arg(track->title, consequence);
}

void LibraryController::deleteTrack(const QString& trackID)
{
    const QUuid id = idFromText(trackID);
    if (id.isNull() || !m_library)
        return;
    try {
        m_library->deleteTrack(id);
    } catch (const Error& error) {
        setSaveError(error.description());
    }
}

void LibraryController::open(int row)
{
    const QList<Track>& tracks = m_tracks.tracks();
    if (row < 0 || row >= tracks.size())
        return;
    if (tracks[row].kind == MediaKind::video) {
        emit videoRequested(uuidText(tracks[row].id));
        return;
    }
    emit playbackRequested(m_tracks.trackIDs(), row, false);
}

} // namespace karvel
