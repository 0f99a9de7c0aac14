// Saves the library and the playlists of one folder over and over, against another process
// doing the same. Every state is whole in each file: 300 tracks whose titles all name the
// state with 50 tombstones, and 20 playlists named after the state with 20 tombstones, so a
// reader can tell a whole file from a torn or mixed one. Prints "ready" after the first round.
#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "shared/Uuid.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

QSet<QUuid> freshIds(int count)
{
    QSet<QUuid> ids;
    while (ids.size() < count)
        ids.insert(karvel::makeUuid());
    return ids;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    karvel::Library library(folder);
    karvel::PlaylistStore playlists(folder);

    QList<karvel::Track> tracks;
    for (int i = 0; i < 300; ++i) {
        karvel::Track track;
        track.id = karvel::makeUuid();
        track.duration = i;
        track.addedAt = karvel::Timestamp::now();
        track.modifiedAt = track.addedAt;
        tracks.append(track);
    }
    QList<karvel::Playlist> lists;
    for (int i = 0; i < 20; ++i) {
        karvel::Playlist playlist;
        playlist.id = karvel::makeUuid();
        playlist.trackIDs = {tracks[i].id, tracks[i + 1].id};
        playlist.createdAt = karvel::Timestamp::now();
        playlist.modifiedAt = playlist.createdAt;
        lists.append(playlist);
    }

    for (long state = 0;; ++state) {
        const QString name = QStringLiteral("state %1 / %2").arg(QCoreApplication::applicationPid()).arg(state);
        for (karvel::Track& track : tracks)
            track.title = name;
        library.modify([&](karvel::Library::State& files) {
            files.tracks = tracks;
            files.deletedTrackIDs = freshIds(50);
        });
        for (karvel::Playlist& playlist : lists)
            playlist.name = name;
        playlists.modify([&](karvel::PlaylistStore::State& files) {
            files.playlists = lists;
            files.deletedPlaylistIDs = freshIds(20);
        });
        if (state == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
