/*
 * Runs three devices through a fake cloud store in a long randomized test. Each turn either edits
 * one device or syncs it, sometimes with an injected fault. Truth records the newest write of
 * every item and every deletion as edits happen. After the faults are cleared, each device syncs
 * twice and must hold exactly Truth's items minus deletions, with no tombstones left. A fixed seed
 * makes every run draw the same edits and faults.
 */
#include "SyncTestDevice.h"

#include "shared/Uuid.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QTemporaryDir>

#include <random>

using namespace karvel;
using test::FakeCloudStore;
using test::SyncTestDevice;

namespace {

constexpr int deviceCount = 3;
constexpr int editsPerDevice = 1000;

// What every device must hold in the end: the newest write of each item, unless the item was
// deleted anywhere.
struct Truth {
    // Each map keeps the copy with the greatest modifiedAt seen for that id.
    QMap<QUuid, Track> tracks;
    QMap<QUuid, Playlist> playlists;
    QMap<QUuid, SavedLoop> loops;
    QMap<QUuid, Marker> markers;
    QMap<QUuid, TrackSettings> settings;
    // Seconds each song was practised on practiceDate, on whichever machine.
    QMap<QUuid, double> practised;
    // Ids deleted on any device; they are removed from every expected map, whatever their latest
    // write.
    QSet<QUuid> deleted;
    // What each device deleted itself: it must never hold those again, not even between passes.
    QHash<const SyncTestDevice*, QSet<QUuid>> deletedBy;

    // Keeps the track only if it is new or strictly newer. With equal timestamps the first copy
    // stays. An empty optional, such as a lookup of a missing track, is ignored.
    void wrote(const std::optional<Track>& track)
    {
        if (track && (!tracks.contains(track->id) || tracks.value(track->id).modifiedAt < track->modifiedAt))
            tracks.insert(track->id, *track);
    }
    template <typename Record>
    void wrote(QMap<QUuid, Record>& newest, const std::optional<Record>& record)
    {
        if (record && (!newest.contains(record->id) || newest.value(record->id).modifiedAt < record->modifiedAt))
            newest.insert(record->id, *record);
    }
    // Finds the playlist by id in the store's current list, since the playlist store's methods
    // return nothing to record.
    void wrote(const PlaylistStore& store, const QUuid& id)
    {
        for (const Playlist& playlist : store.playlists()) {
            if (playlist.id == id && (!playlists.contains(id) || playlists.value(id).modifiedAt < playlist.modifiedAt))
                playlists.insert(id, playlist);
        }
    }
};

// Only tracks, playlists, loops and markers are gathered; track settings are not checked against
// deletions.
QSet<QUuid> heldIDs(const SyncTestDevice& device)
{
    QSet<QUuid> ids;
    for (const Track& track : device.library.tracks())
        ids.insert(track.id);
    for (const Playlist& playlist : device.playlists.playlists())
        ids.insert(playlist.id);
    for (const SavedLoop& loop : device.practice.loopStore().records())
        ids.insert(loop.id);
    for (const Marker& marker : device.practice.markerStore().records())
        ids.insert(marker.id);
    return ids;
}

const QDate practiceDate{2026, 12, 14};

// A track as every device must agree on it: the bookmark is each device's own.
Track shared(Track track)
{
    track.bookmarkData.reset();
    return track;
}

class Edits {
public:
    Edits(SyncTestDevice& device, Truth& truth, std::mt19937& random) : m_device(device), m_truth(truth), m_random(random) {}

    void any()
    {
        const QList<Track>& tracks = m_device.library.tracks();
        const QList<Playlist>& playlists = m_device.playlists.playlists();
        // An empty library forces kind 0, a new track. Otherwise kinds 0–2 add tracks, so 3 of 16
        // draws add one.
        const int kind = tracks.isEmpty() ? 0 : pick(16);
        if (kind <= 2) {
            Track track;
            track.id = makeUuid();
            track.title = QStringLiteral("曲 %1").arg(m_random());
            track.duration = double(pick(600));
            track.addedAt = Timestamp::now();
            track.modifiedAt = track.addedAt;
            m_device.library.addImported(track);
            m_truth.wrote(m_device.library.track(track.id));
            return;
        }
        const QUuid trackID = tracks.at(pick(int(tracks.size()))).id;
        switch (kind) {
        case 3:
        case 4:
            m_device.library.updateInfo(trackID, QStringLiteral("改名 %1").arg(m_random()), QStringLiteral("歌手"));
            m_truth.wrote(m_device.library.track(trackID));
            break;
        case 5:
            m_device.library.updateLyrics(trackID, QStringLiteral("[00:0%1.00]歌詞").arg(pick(10)));
            m_truth.wrote(m_device.library.track(trackID));
            break;
        case 6:
            // Recorded both as deleted overall and as deleted by this device, for the check after
            // each sync pass.
            m_device.library.deleteTrack(trackID);
            m_truth.deleted.insert(trackID);
            m_truth.deletedBy[&m_device].insert(trackID);
            break;
        case 7:
            m_device.playlists.createPlaylist(QStringLiteral("リスト %1").arg(m_random()));
            // Takes the last playlist as the one just created.
            m_truth.wrote(m_device.playlists, m_device.playlists.playlists().last().id);
            break;
        case 12:
        case 13:
        case 14:
        case 15:
            practise(kind, trackID);
            break;
        // Covers kinds 8–11. Kind 8 deletes a playlist in one of three draws. Kind 9 removes the
        // first track of the first playlist. Every other case adds the chosen track to the chosen
        // playlist.
        default:
            if (playlists.isEmpty())
                return;
            const QUuid playlistID = playlists.at(pick(int(playlists.size()))).id;
            if (kind == 8 && pick(3) == 0) {
                m_device.playlists.deletePlaylist(playlistID);
                m_truth.deleted.insert(playlistID);
                m_truth.deletedBy[&m_device].insert(playlistID);
            } else if (kind == 9 && !playlists.at(0).trackIDs.isEmpty()) {
                m_device.playlists.removeTrack(playlists.at(0).trackIDs.first(), playlists.at(0).id);
                m_truth.wrote(m_device.playlists, playlists.at(0).id);
            } else {
                m_device.playlists.addTrack(trackID, playlistID);
                m_truth.wrote(m_device.playlists, playlistID);
            }
        }
    }

private:
    // Returns a value from 0 to count - 1; count must be positive.
    int pick(int count) { return int(m_random() % unsigned(count)); }

    // A loop, a marker or a song's settings made, changed or deleted.
    void practise(int kind, const QUuid& trackID)
    {
        PracticeMemory& practice = m_device.practice;
        const QList<SavedLoop>& loops = practice.loopStore().records();
        const QList<Marker>& markers = practice.markerStore().records();
        const double start = pick(500);
        // Kind 12, or any practice kind while there are no loops, adds a loop. It starts at 0–499
        // and lasts 1–30 seconds.
        if (kind == 12 || loops.isEmpty()) {
            m_truth.wrote(m_truth.loops, std::optional(practice.addLoop(trackID, start, start + 1 + pick(30), 0)));
        } else if (kind == 13) {
            const QUuid loopID = loops.at(pick(int(loops.size()))).id;
            // One in three picks deletes the loop, the rest rename it.
            if (pick(3) == 0) {
                practice.deleteLoop(loopID);
                m_truth.deleted.insert(loopID);
                m_truth.deletedBy[&m_device].insert(loopID);
            } else {
                practice.renameLoop(loopID, QStringLiteral("ループ名 %1").arg(m_random()));
                m_truth.wrote(m_truth.loops, practice.loop(loopID));
            }
        } else if (kind == 14 && !markers.isEmpty() && pick(3) == 0) {
            const QUuid markerID = markers.at(pick(int(markers.size()))).id;
            practice.deleteMarker(markerID);
            m_truth.deleted.insert(markerID);
            m_truth.deletedBy[&m_device].insert(markerID);
        } else if (kind == 14) {
            m_truth.wrote(m_truth.markers, std::optional(practice.addMarker(trackID, start, 0, QStringLiteral("印"))));
        } else {
            TrackSettings settings = practice.trackSettingsOrDefaults(trackID);
            settings.rate = 0.25 + pick(16) * 0.25;
            settings.position = start;
            practice.setTrackSettings(settings);
            m_truth.wrote(m_truth.settings, practice.trackSettings(trackID));
            practice.logPractice(trackID, practiceDate, start / 10);
            m_truth.practised[trackID] += start / 10;
        }
    }

    SyncTestDevice& m_device;
    Truth& m_truth;
    std::mt19937& m_random;
};

// Before a pass: a fault of the kinds a real server shows, now and then.
void injectFault(FakeCloudStore& server, std::mt19937& random)
{
    // Clears the last pass's faults first, so at most one fault applies to a pass.
    server.beforeRequest = {};
    server.saveFailures.clear();
    // Rolls 0–1 (1 in 10) make one of four operations throw a network failure. Roll 2 loses the
    // next reply. Roll 3 rejects saves of one existing row. Rolls 4–19 add no fault.
    const unsigned roll = random() % 20;
    if (roll < 2) {
        const QString failing = QStringList{QStringLiteral("accountStatus"), QStringLiteral("saveZone"),
                                            QStringLiteral("fetchZoneChanges"), QStringLiteral("modifyRecords")}
                                    .at(int(random() % 4));
        server.beforeRequest = [failing](const QString& operation) {
            if (operation == failing)
                throw CloudError(cloudErrorCode::networkFailure, QStringLiteral("切断"));
        };
    } else if (roll == 2) {
        server.loseNextReply = true;
    } else if (roll == 3 && server.zones.contains(syncZoneName) && !server.zones.at(syncZoneName).rows.empty()) {
        const auto& rows = server.zones.at(syncZoneName).rows;
        // Steps to a random row of the sync zone and uses its key.
        server.saveFailures.insert(std::next(rows.begin(), long(random() % rows.size()))->first,
                                   CloudError(cloudErrorCode::internalError, QStringLiteral("拒否")));
    }
}

} // namespace

// Three machines edit at random and sync in random order through a server that fails now and
// then; once the faults stop, every machine holds the same library, playlists, loops, markers
// and songs' settings, the newest write of every item and none of the deleted ones.
TEST(SyncConvergence, ThreeDevicesEndIdenticalWithNothingLostOrBack)
{
    // One store shared by every device, so each acts as the others' server.
    auto server = std::make_shared<FakeCloudStore>();
    // Every edit writes and syncs the store files to disk: in memory that takes seconds, not minutes.
    QTemporaryDir memory(QStringLiteral("/dev/shm/karvel-convergence-XXXXXX"));
    // If the directory under /dev/shm cannot be made, an empty parent is passed instead.
    const QString parent = memory.isValid() ? memory.path() : QString();
    std::vector<std::unique_ptr<SyncTestDevice>> devices;
    for (int i = 0; i < deviceCount; ++i)
        devices.push_back(std::make_unique<SyncTestDevice>(QStringLiteral("device%1").arg(i), server, 7, parent));
    std::mt19937 random(20261214);
    Truth truth;

    int failedPasses = 0;
    int editsLeft[deviceCount] = {editsPerDevice, editsPerDevice, editsPerDevice};
    // remaining counts only edits; sync turns and turns on a device with no edits left do not
    // lower it. The loop runs until all 3000 edits are done.
    for (int remaining = deviceCount * editsPerDevice; remaining > 0;) {
        const int index = int(random() % deviceCount);
        // One turn in twelve is a sync pass with a possible fault instead of an edit.
        if (random() % 12 == 0) {
            injectFault(*server, random);
            devices[size_t(index)]->sync();
            const SyncTestDevice& device = *devices[size_t(index)];
            failedPasses += device.engine.state() == CloudSyncEngine::State::failed ? 1 : 0;
            // Checked after every pass, failed or not: a device must never hold again anything it
            // deleted itself.
            ASSERT_FALSE(heldIDs(device).intersects(truth.deletedBy.value(&device))) << "a deleted item came back";
            continue;
        }
        if (editsLeft[index] == 0)
            continue;
        Edits(*devices[size_t(index)], truth, random).any();
        --editsLeft[index];
        --remaining;
    }

    // Turns off every fault before the final rounds.
    server->beforeRequest = {};
    server->saveFailures.clear();
    server->loseNextReply = false;
    // Two rounds: the first lets every device push, the second lets the earlier devices pull what
    // later ones pushed.
    for (int round = 0; round < 2; ++round) {
        for (auto& device : devices) {
            device->sync();
            ASSERT_EQ(device->engine.state(), CloudSyncEngine::State::idle) << device->engine.stateMessage().toStdString();
        }
    }

    QMap<QUuid, Track> expectedTracks;
    for (const Track& track : truth.tracks) {
        if (!truth.deleted.contains(track.id))
            expectedTracks.insert(track.id, shared(track));
    }
    QMap<QUuid, Playlist> expectedPlaylists;
    for (const Playlist& playlist : truth.playlists) {
        if (!truth.deleted.contains(playlist.id))
            expectedPlaylists.insert(playlist.id, playlist);
    }
    // Works for any of Truth's record maps and returns a map of the same type without the deleted
    // ids.
    const auto expectedOf = [&truth](const auto& newest) {
        std::remove_cvref_t<decltype(newest)> expected;
        for (const auto& record : newest) {
            if (!truth.deleted.contains(record.id))
                expected.insert(record.id, record);
        }
        return expected;
    };
    const QMap<QUuid, SavedLoop> expectedLoops = expectedOf(truth.loops);
    const QMap<QUuid, Marker> expectedMarkers = expectedOf(truth.markers);
    const QMap<QUuid, TrackSettings> expectedSettings = expectedOf(truth.settings);
    // Keys a device's records by id. Duplicates collapse, so the size checks below catch an item
    // held twice.
    const auto held = [](const auto& records) {
        QMap<QUuid, std::remove_cvref_t<decltype(records.first())>> byID;
        for (const auto& record : records)
            byID.insert(record.id, record);
        return byID;
    };
    // Thresholds ensure faults really hit and enough items of each kind survived for the
    // comparison to mean something.
    EXPECT_GT(failedPasses, 10);
    ASSERT_GT(expectedTracks.size(), 50);
    ASSERT_GT(expectedPlaylists.size(), 5);
    ASSERT_GT(expectedLoops.size(), 20);
    ASSERT_GT(expectedMarkers.size(), 10);
    ASSERT_GT(expectedSettings.size(), 20);
    ASSERT_GT(truth.practised.size(), 20);
    for (auto& device : devices) {
        QMap<QUuid, Track> tracks;
        for (const Track& track : device->library.tracks())
            tracks.insert(track.id, shared(track));
        QMap<QUuid, Playlist> playlists;
        for (const Playlist& playlist : device->playlists.playlists())
            playlists.insert(playlist.id, playlist);
        EXPECT_EQ(tracks.size(), device->library.count()) << "an item twice";
        EXPECT_TRUE(tracks == expectedTracks) << device->folder.toStdString();
        EXPECT_TRUE(playlists == expectedPlaylists) << device->folder.toStdString();
        EXPECT_TRUE(device->library.deletedTrackIDs().isEmpty());
        EXPECT_TRUE(device->playlists.deletedPlaylistIDs().isEmpty());
        PracticeMemory& practice = device->practice;
        EXPECT_TRUE(held(practice.loopStore().records()) == expectedLoops) << device->folder.toStdString();
        EXPECT_TRUE(held(practice.markerStore().records()) == expectedMarkers) << device->folder.toStdString();
        EXPECT_TRUE(held(practice.trackSettingsStore().records()) == expectedSettings) << device->folder.toStdString();
        EXPECT_EQ(practice.loopStore().records().size(), expectedLoops.size()) << "a loop twice";
        EXPECT_TRUE(practice.loopStore().deletedIDs().isEmpty());
        EXPECT_TRUE(practice.markerStore().deletedIDs().isEmpty());
        EXPECT_TRUE(practice.trackSettingsStore().deletedIDs().isEmpty());
        // Each song's total on the practice day must equal the sum of all devices' logs; a missing
        // day counts as 0 seconds.
        for (const auto& [trackID, seconds] : truth.practised.asKeyValueRange()) {
            const auto days = practice.practiceDays(trackID, practiceDate, 1);
            EXPECT_DOUBLE_EQ(days.isEmpty() ? 0 : days.first().seconds, seconds) << "every machine's time counts";
        }
    }
}
