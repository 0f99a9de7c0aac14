// Runs random store operations on one support folder, against another process doing the
// same. Each process touches only the tracks and playlists it made itself, so the final
// files must hold exactly what every process's own successful operations add up to. When
// done, prints that expectation as JSON: tracks by id (title, artist, lyrics), deleted
// track ids, playlists by id (name, track ids) and deleted playlist ids.
#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "shared/Uuid.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

namespace {

// What this process expects to find once both runs end, updated beside each real call so the two
// stay in step.
struct Expected {
    struct TrackInfo {
        QString title;
        QString artist;
        QString lyrics;
    };
    // A std::map lets pick step to the nth key.
    std::map<QUuid, TrackInfo> tracks;
    // Import order of the surviving tracks, kept apart because the map is ordered by id.
    QList<QUuid> trackOrder;
    QSet<QUuid> deletedTracks;
    std::map<QUuid, QList<QUuid>> playlists;
    QSet<QUuid> deletedPlaylists;
};

// Picks a key uniformly; bounded needs a positive bound, so callers only reach this with a
// non-empty map.
template <typename Map>
QUuid pick(const Map& map, QRandomGenerator& random)
{
    auto it = map.begin();
    std::advance(it, random.bounded(int(map.size())));
    return it->first;
}

nlohmann::json idArray(const QSet<QUuid>& ids)
{
    nlohmann::json array = nlohmann::json::array();
    for (const QUuid& id : ids)
        array.push_back(karvel::uuidText(id).toStdString());
    return array;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Needs exactly folder, audio file, seed and operation count; otherwise exit code 2, which the
    // test treats as a failure.
    if (argc != 5)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString audio = QString::fromLocal8Bit(argv[2]);
    QRandomGenerator random(quint32(std::stoul(argv[3])));
    const int operations = std::stoi(argv[4]);
    // The seed text also tags every name, so the two processes never write the same title or
    // playlist name.
    const QString tag = QString::fromLocal8Bit(argv[3]);

    karvel::Library library(folder);
    karvel::PlaylistStore playlists(folder);
    Expected expected;
    for (int n = 0; n < operations; ++n) {
        const QString name = QStringLiteral("%1-%2").arg(tag).arg(n);
        // Nine choices: 0-1 import (two in nine), 2 retitle, 3 lyrics, 4 delete a track, 5 create
        // a playlist, 6 add, 7 remove, 8 delete a playlist. An empty track or playlist map forces
        // an import or a create first, so later picks always have something to choose from.
        const int choice = random.bounded(9);
        if (choice <= 1 || expected.tracks.empty()) {
            library.importAudio(audio);
            // The new track is read as the library's last one.
            const karvel::Track& track = library.tracks().last();
            // An import starts with the title the library gave it and empty artist and lyrics.
            expected.tracks[track.id] = {track.title, {}, {}};
            expected.trackOrder.append(track.id);
        } else if (choice == 2) {
            const QUuid id = pick(expected.tracks, random);
            library.updateInfo(id, name, QStringLiteral("artist ") + name);
            expected.tracks[id].title = name;
            expected.tracks[id].artist = QStringLiteral("artist ") + name;
        } else if (choice == 3) {
            const QUuid id = pick(expected.tracks, random);
            const QString lyrics = QStringLiteral("[00:01.00]") + name;
            library.updateLyrics(id, lyrics);
            expected.tracks[id].lyrics = lyrics;
        } else if (choice == 4) {
            const QUuid id = pick(expected.tracks, random);
            library.deleteTrack(id);
            expected.tracks.erase(id);
            expected.trackOrder.removeAll(id);
            expected.deletedTracks.insert(id);
        } else if (choice == 5 || expected.playlists.empty()) {
            playlists.createPlaylist(name);
            expected.playlists[playlists.playlists().last().id] = {};
        } else if (choice == 6) {
            const QUuid playlistID = pick(expected.playlists, random);
            const QUuid trackID = pick(expected.tracks, random);
            // Mirrors the store's rule that adding a member twice keeps one entry.
            playlists.addTrack(trackID, playlistID);
            if (!expected.playlists[playlistID].contains(trackID))
                expected.playlists[playlistID].append(trackID);
        } else if (choice == 7) {
            const QUuid playlistID = pick(expected.playlists, random);
            QList<QUuid>& members = expected.playlists[playlistID];
            // With no members, a fresh id is removed, leaving the list as it is.
            const QUuid trackID = members.isEmpty() ? karvel::makeUuid() : members.at(random.bounded(int(members.size())));
            playlists.removeTrack(trackID, playlistID);
            members.removeAll(trackID);
        } else {
            const QUuid playlistID = pick(expected.playlists, random);
            playlists.deletePlaylist(playlistID);
            expected.playlists.erase(playlistID);
            expected.deletedPlaylists.insert(playlistID);
        }
    }

    nlohmann::json result;
    // Walking trackOrder rather than the map writes the tracks in import order.
    for (const QUuid& id : std::as_const(expected.trackOrder)) {
        const Expected::TrackInfo& info = expected.tracks[id];
        result["trackOrder"].push_back(karvel::uuidText(id).toStdString());
        result["tracks"][karvel::uuidText(id).toStdString()] = {
            {"title", info.title.toStdString()}, {"artist", info.artist.toStdString()}, {"lyrics", info.lyrics.toStdString()}};
    }
    for (const auto& [id, members] : expected.playlists) {
        nlohmann::json ids = nlohmann::json::array();
        for (const QUuid& member : members)
            ids.push_back(karvel::uuidText(member).toStdString());
        result["playlists"][karvel::uuidText(id).toStdString()] = ids;
    }
    result["deletedTracks"] = idArray(expected.deletedTracks);
    result["deletedPlaylists"] = idArray(expected.deletedPlaylists);
    // One JSON line on stdout, parsed by the concurrency test.
    std::puts(result.dump().c_str());
    return 0;
}
