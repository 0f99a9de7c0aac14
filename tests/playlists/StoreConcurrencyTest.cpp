/*
 * Runs two copies of an operation program on one folder at once, each with its own seed, then
 * checks the library and playlist files they leave behind against the JSON each run prints about
 * its own successful changes. Every round gets a fresh folder, and the short tone made once is the
 * audio both runs import. Each reported track and playlist must be present with its fields and
 * order, each reported deletion must be a tombstone, the totals must equal the two runs combined,
 * and no corrupt or temporary file may remain.
 */
#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "shared/Uuid.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace karvel;

namespace {

// Unset, non-numeric, zero or negative values give the fallback, so a bad setting never shrinks
// the run to nothing.
int environmentCount(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// get throws if the JSON value is not a string, which fails the test.
QString text(const nlohmann::json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

// Two processes change one library and one playlist store at once, each only its own
// records: every change either reported as made must be in the final files, nothing else.
// KARVEL_STORE_RUN_OPERATIONS and KARVEL_STORE_RUN_ROUNDS make the run bigger by hand.
TEST(StoreConcurrency, TwoProcessesLoseNoneOfEachOthersChanges)
{
    const int operations = environmentCount("KARVEL_STORE_RUN_OPERATIONS", 200);
    const int rounds = environmentCount("KARVEL_STORE_RUN_ROUNDS", 3);
    const QString media = test::TestEnvironment::instance().makeFolder(QStringLiteral("concurrency-media"));
    const QString audio = test::makeTone(media, QStringLiteral("tone.wav"), {.seconds = 0.1, .sampleRate = 8000});

    for (int round = 0; round < rounds; ++round) {
        const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("concurrency"));
        std::unique_ptr<QProcess> runs[2];
        for (int i = 0; i < 2; ++i) {
            runs[i] = std::make_unique<QProcess>();
            // Seeds are round*2+i+1, so round 0 uses 1 and 2 and round 1 uses 3 and 4: every
            // process in the whole test has its own seed, which the run also uses as its name tag.
            runs[i]->start(QStringLiteral(STORE_RUN_PATH), {folder, audio, QString::number(round * 2 + i + 1), QString::number(operations)});
        }
        nlohmann::json expected[2];
        for (int i = 0; i < 2; ++i) {
            // Both processes are started before either is waited on, so their work overlaps; each
            // may take up to ten minutes.
            ASSERT_TRUE(runs[i]->waitForFinished(600000));
            ASSERT_EQ(runs[i]->exitCode(), 0) << runs[i]->readAllStandardError().toStdString();
            // A run prints one JSON line describing what it expects to survive.
            expected[i] = nlohmann::json::parse(runs[i]->readAllStandardOutput().toStdString());
        }

        const Library library(folder);
        const PlaylistStore playlists(folder);
        qsizetype trackCount = 0;
        qsizetype playlistCount = 0;
        for (const nlohmann::json& run : expected) {
            // value gives an empty object or array when a run printed no such key, as when every
            // track it imported was deleted.
            const nlohmann::json tracks = run.value("tracks", nlohmann::json::object());
            const nlohmann::json trackOrder = run.value("trackOrder", nlohmann::json::array());
            const nlohmann::json playlistsOfRun = run.value("playlists", nlohmann::json::object());
            QList<QUuid> order;
            // Missing optional artist and lyrics compare as empty strings, matching the empty
            // strings a run records on import.
            for (const auto& [id, info] : tracks.items()) {
                const std::optional<Track> track = library.track(*parseUuid(QString::fromStdString(id)));
                ASSERT_TRUE(track) << "round " << round << ": track " << id << " lost";
                EXPECT_EQ(track->title, text(info["title"])) << id;
                EXPECT_EQ(track->artist.value_or(QString()), text(info["artist"])) << id;
                EXPECT_EQ(track->lyricsLRC.value_or(QString()), text(info["lyrics"])) << id;
                ++trackCount;
            }
            for (const auto& id : trackOrder)
                order.append(*parseUuid(text(id)));
            // Only this run's tracks are picked out of the library order, so the other process's
            // imports in between do not matter; their relative order must equal the run's import
            // order.
            QList<QUuid> orderInLibrary;
            for (const Track& track : library.tracks()) {
                if (order.contains(track.id))
                    orderInLibrary.append(track.id);
            }
            EXPECT_EQ(orderInLibrary, order) << "round " << round;
            for (const auto& id : run["deletedTracks"]) {
                EXPECT_TRUE(library.deletedTrackIDs().contains(*parseUuid(text(id)))) << id;
                EXPECT_FALSE(library.track(*parseUuid(text(id)))) << id;
            }
            for (const auto& [id, members] : playlistsOfRun.items()) {
                const std::optional<Playlist> playlist = playlists.playlist(*parseUuid(QString::fromStdString(id)));
                ASSERT_TRUE(playlist) << "round " << round << ": playlist " << id << " lost";
                QList<QUuid> ids;
                for (const auto& member : members)
                    ids.append(*parseUuid(text(member)));
                EXPECT_EQ(playlist->trackIDs, ids) << id;
                ++playlistCount;
            }
            for (const auto& id : run["deletedPlaylists"]) {
                EXPECT_TRUE(playlists.deletedPlaylistIDs().contains(*parseUuid(text(id)))) << id;
                EXPECT_FALSE(playlists.playlist(*parseUuid(text(id)))) << id;
            }
        }
        // Summing over both runs rules out any extra record that neither run reported, such as a
        // deleted one brought back.
        EXPECT_EQ(library.count(), trackCount) << "round " << round;
        EXPECT_EQ(playlists.count(), playlistCount) << "round " << round;
        // A leftover corrupt-* or hidden .tmp file would mean a save was refused or left
        // unfinished.
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.corrupt-*"), QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
    }
}
