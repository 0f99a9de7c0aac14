/*
 * Registers songs and playlists with the sync engine as store-backed kinds. Songs get their own
 * kind, which adds audio on top of the generic record mapping. installAsset takes a downloaded
 * file only for a song known here. assetUploads offers the files the engine may send up, and each
 * one's record is built only when its upload runs. Playlists use the generic kind unchanged, with
 * the playlist's name as the title.
 */
#include "sync/LibraryKinds.h"

#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "sync/CloudSyncEngine.h"
#include "sync/RecordMapping.h"
#include "sync/SyncedKind.h"

namespace karvel {

namespace {

// Songs carry their audio: a fetched file is installed for a song that has none here, and every
// song's file that the server lacks goes up with it.
class TrackKind : public StoreSyncedKind<Track> {
public:
    explicit TrackKind(Library& library)
        : StoreSyncedKind(library, library.recordStore(),
                          {trackRecordType, [](const Track& track) { return trackToRecord(track); }, recordToTrack,
                           [](const Track& track) { return track.title; }, keepLocalFile})
        , m_library(library)
    {
    }

    void installAsset(const QUuid& id, const QString& path) override
    {
        const auto track = m_library.track(id);
        // A song missing here, or one that already has bookmarkData, ignores the download.
        if (track && !track->bookmarkData)
            m_library.storeDownloadedAudio(path, id);
    }

    QList<AssetUpload> assetUploads(const QSet<QUuid>& deleted) const override
    {
        QList<AssetUpload> uploads;
        for (const Track& track : m_library.tracks()) {
            // Songs deleted in this pass and video tracks are never offered. Songs whose media
            // file is not found here are skipped.
            if (deleted.contains(track.id) || track.kind == MediaKind::video)
                continue;
            if (const auto path = existingMediaFile(track))
                uploads.append({track.id, track.title, [track, path = *path] { return trackToRecord(track, path); }});
        }
        return uploads;
    }

private:
    Library& m_library;
};

} // namespace

void syncLibraryAndPlaylists(CloudSyncEngine& engine, Library& library, PlaylistStore& playlists)
{
    // Kinds are pushed in the order added, so songs go before playlists on every pass.
    engine.addKind(std::make_unique<TrackKind>(library));
    engine.addKind(std::make_unique<StoreSyncedKind<Playlist>>(
        playlists, playlists.recordStore(),
        CloudMapping<Playlist>{playlistRecordType, playlistToRecord, recordToPlaylist,
                               [](const Playlist& playlist) { return playlist.name; }}));
}

} // namespace karvel
