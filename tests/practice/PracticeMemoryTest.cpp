/*
 * Tests for PracticeMemory, each on a fresh folder. They cover naming of unnamed loops, refusal of
 * bad times, bad settings and unknown ids, and expiry and reattachment of detached songs. They
 * also cover two processes writing one folder and reading hand-written loop files. Most checks
 * reread the folder through a second PracticeMemory, so they prove what reached the files, not
 * only what the object holds.
 */
#include "practice/PracticeMemory.h"
#include "shared/Error.h"
#include "shared/Uuid.h"

#include "PracticeFixtures.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace karvel;
using test::freshFolder;
using test::trackWithId;

namespace {

// Seconds in a day, used to move the clock for the expiry checks.
constexpr double day = 86400;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Keeps the order memory.loops returns, so comparisons check order as well as names.
QStringList loopNames(const PracticeMemory& memory, const QUuid& trackID)
{
    QStringList names;
    for (const SavedLoop& loop : memory.loops(trackID))
        names.append(loop.name);
    return names;
}

} // namespace

TEST(PracticeMemory, UnnamedLoopsTakeTheSmallestFreeNumberOfTheirSong)
{
    const QString folder = freshFolder("loop-names");
    PracticeMemory memory(folder);
    const QUuid song = makeUuid();
    const QUuid other = makeUuid();
    // Loops get numbers 1, 2 (the blank "  " name counts as unnamed) and 3, and " サビ " is stored
    // trimmed. Deleting ループ 2 frees 2, so the next unnamed loop takes 2 rather than 4. The other
    // song numbers from 1 on its own.
    memory.addLoop(song, 1, 2, 0);
    const SavedLoop second = memory.addLoop(song, 3, 4, 0, QStringLiteral("  "));
    memory.addLoop(song, 5, 6, 0);
    memory.addLoop(song, 7, 8, 0, QStringLiteral(" サビ "));
    memory.deleteLoop(second.id);
    memory.addLoop(song, 9, 10, 0);
    memory.addLoop(other, 1, 2, 0);

    EXPECT_EQ(loopNames(memory, song), (QStringList{QStringLiteral("ループ 1"), QStringLiteral("ループ 3"),
                                                    QStringLiteral("サビ"), QStringLiteral("ループ 2")}));
    EXPECT_EQ(loopNames(memory, other), QStringList{QStringLiteral("ループ 1")});
    EXPECT_EQ(loopNames(PracticeMemory(folder), song), loopNames(memory, song)) << "read back from the files";
    // A deleted loop leaves its id among the store's deleted ids.
    EXPECT_TRUE(memory.loopStore().deletedIDs().contains(second.id));
}

// Every time the player would refuse, and every id that is not there, throws and writes nothing.
TEST(PracticeMemory, RefusesTimesOutsideTheSongAndUnknownIds)
{
    const QString folder = freshFolder("refusals");
    PracticeMemory memory(folder);
    const QUuid song = makeUuid();
    const SavedLoop loop = memory.addLoop(song, 10, 20, 60);
    const Marker marker = memory.addMarker(song, 5, 60, QStringLiteral("入り"));
    const QUuid unknown = makeUuid();

    // Each lambda breaks one rule for loops: end not after start, equal bounds, negative start,
    // end past the duration of 60, or NaN. A duration of 0 allows 1–2 elsewhere but refuses an
    // infinite end. Markers must lie between 0 and the duration.
    const std::function<void()> refused[] = {
        [&] { memory.addLoop(song, 20, 10, 60); },
        [&] { memory.addLoop(song, 10, 10, 60); },
        [&] { memory.addLoop(song, -1, 10, 60); },
        [&] { memory.addLoop(song, 10, 61, 60); },
        [&] { memory.addLoop(song, notANumber, 10, 60); },
        [&] { memory.addLoop(song, 0, infinity, 0); },
        [&] { memory.editLoop(loop.id, 30, 25, 60); },
        [&] { memory.editLoop(loop.id, 30, notANumber, 60); },
        [&] { memory.editLoop(unknown, 1, 2, 60); },
        [&] { memory.renameLoop(unknown, QStringLiteral("x")); },
        [&] { memory.deleteLoop(unknown); },
        [&] { memory.addMarker(song, 61, 60); },
        [&] { memory.addMarker(song, -0.5, 60); },
        [&] { memory.addMarker(song, -infinity, 60); },
        [&] { memory.renameMarker(unknown, QStringLiteral("x")); },
        [&] { memory.deleteMarker(unknown); },
    };
    // Indexed so a failing case names itself.
    for (size_t i = 0; i < std::size(refused); ++i)
        EXPECT_THROW(refused[i](), Error) << "case " << i;

    // Rereading from disk shows no refusal wrote anything: only the first loop and marker remain,
    // unchanged.
    const PracticeMemory reread(folder);
    EXPECT_EQ(reread.loops(song), QList<SavedLoop>{loop});
    EXPECT_EQ(reread.markers(song), QList<Marker>{marker});
}

TEST(PracticeMemory, SettingsAreCheckedAsThePlayerChecksThem)
{
    const QString folder = freshFolder("settings");
    PracticeMemory memory(folder);
    const QUuid song = makeUuid();
    // Each case breaks one field. The accepted values below mark the edges: rate 0.25 passes where
    // 0.2 fails, and pitch −12 passes where 12.5 fails. A gain of −12 passes where 12.5 fails, and
    // mixes of 100 and 0 pass where 100.5 and −1 fail.
    const std::function<void(TrackSettings&)> refused[] = {
        [](TrackSettings& s) { s.rate = 0.2; },
        [](TrackSettings& s) { s.rate = 4.01; },
        [](TrackSettings& s) { s.rate = notANumber; },
        [](TrackSettings& s) { s.pitchSemitones = 12.5; },
        [](TrackSettings& s) { s.pitchSemitones = -infinity; },
        [](TrackSettings& s) { s.eqGains[9] = 12.5; },
        [](TrackSettings& s) { s.eqGains[0] = notANumber; },
        [](TrackSettings& s) { s.channel = QStringLiteral("mono"); },
        [](TrackSettings& s) { s.reverb = QStringLiteral("garage"); },
        [](TrackSettings& s) { s.reverbMix = 100.5; },
        [](TrackSettings& s) { s.echoMix = -1; },
        [](TrackSettings& s) { s.position = -1; },
        [](TrackSettings& s) { s.position = notANumber; },
    };
    for (size_t i = 0; i < std::size(refused); ++i) {
        // Starting each case from trackSettingsOrDefaults keeps every other field valid, so only
        // the changed one can cause the refusal.
        TrackSettings settings = memory.trackSettingsOrDefaults(song);
        refused[i](settings);
        EXPECT_THROW(memory.setTrackSettings(settings), Error) << "case " << i;
    }
    // Neither the refusals nor trackSettingsOrDefaults stored settings for the song.
    EXPECT_FALSE(memory.trackSettings(song));

    TrackSettings settings = memory.trackSettingsOrDefaults(song);
    settings.rate = 0.25;
    settings.pitchSemitones = -12;
    settings.eqPreset = QStringLiteral("ベース強調");
    settings.eqGains = {6, 5, 3, 1, 0, -1, -1, 0, 0, -12};
    settings.vocalCancel = true;
    settings.channel = QStringLiteral("right");
    settings.normalize = true;
    settings.reverb = QStringLiteral("cathedral");
    settings.reverbMix = 100;
    settings.echo = true;
    settings.echoMix = 0;
    settings.position = 83.25;
    settings.lastLoopID = makeUuid();
    memory.setTrackSettings(settings);
    const auto stored = PracticeMemory(folder).trackSettings(song);
    ASSERT_TRUE(stored);
    // The store sets modifiedAt on write, so the expected value takes it from the stored record
    // before the rest is compared.
    settings.modifiedAt = stored->modifiedAt;
    EXPECT_EQ(*stored, settings);
    // The settings record's id is derived from the song through settingsIDFor, which is why one
    // save leaves one record.
    EXPECT_EQ(stored->id, settingsIDFor(song));
    EXPECT_EQ(memory.trackSettingsStore().records().size(), 1);
}

TEST(PracticeMemory, DetachedDataExpiresAfterNinetyDays)
{
    const QString folder = freshFolder("expiry");
    PracticeMemory memory(folder);
    const QUuid deleted = makeUuid();
    const QUuid kept = makeUuid();
    const QUuid bare = makeUuid();
    // `deleted` has a loop, a marker and settings; `kept` has a loop that must survive; `bare` has
    // no data at all.
    const SavedLoop loop = memory.addLoop(deleted, 1, 2, 0);
    const Marker marker = memory.addMarker(deleted, 3, 0);
    memory.setTrackSettings(memory.trackSettingsOrDefaults(deleted));
    const SavedLoop keptLoop = memory.addLoop(kept, 1, 2, 0);

    // Taken before detaching, so detachedAt can be checked as not earlier.
    const Timestamp before = Timestamp::now();
    memory.detachTrack(trackWithId(deleted));
    memory.detachTrack(trackWithId(bare));
    ASSERT_EQ(memory.detachedSongs().size(), 1) << "a song without practice data leaves nothing behind";
    const DetachedSong song = memory.detachedSongs().first();
    EXPECT_EQ(song.trackID, deleted);
    EXPECT_NE(song.id, deleted) << "the song's own id names its deletion on the server";
    EXPECT_GE(song.detachedAt, before);
    // Detaching again does not restart the clock: the list holds the same record with the same
    // time.
    memory.detachTrack(trackWithId(deleted));
    EXPECT_EQ(memory.detachedSongs(), QList<DetachedSong>{song}) << "detached again, the clock keeps running";

    // Expiry counts from detachedAt: at 89 days nothing goes, and at exactly 90 the song goes. The
    // return counts detached songs, not records: one song with a loop, a marker and settings gives
    // 1.
    EXPECT_EQ(memory.removeExpired({song.detachedAt.referenceSeconds + 89 * day}), 0);
    EXPECT_EQ(memory.loops(deleted).size(), 1);

    EXPECT_EQ(memory.removeExpired({song.detachedAt.referenceSeconds + 90 * day}), 1);
    // A fresh reader shows the removal reached the files and the other song's loop stayed.
    const PracticeMemory reread(folder);
    EXPECT_TRUE(reread.loops(deleted).isEmpty());
    EXPECT_TRUE(reread.markers(deleted).isEmpty());
    EXPECT_FALSE(reread.trackSettings(deleted));
    EXPECT_TRUE(reread.detachedSongs().isEmpty());
    EXPECT_EQ(reread.loops(kept), QList<SavedLoop>{keptLoop});
    // Tombstones, so the other machines delete them too.
    EXPECT_TRUE(memory.loopStore().deletedIDs().contains(loop.id));
    EXPECT_TRUE(memory.markerStore().deletedIDs().contains(marker.id));
    EXPECT_TRUE(memory.trackSettingsStore().deletedIDs().contains(settingsIDFor(deleted)));
    EXPECT_TRUE(memory.detachedSongStore().deletedIDs().contains(song.id));
}

TEST(PracticeMemory, ReattachMovesEveryTimeByTheOffset)
{
    const QString folder = freshFolder("reattach");
    PracticeMemory memory(folder);
    const QUuid deleted = makeUuid();
    const QUuid imported = makeUuid();
    // With offset −2, Aメロ 10–20 moves to 8–18, and 前奏 0.5–1.5 would lie wholly before 0 and is
    // dropped. かかる 1–2.5 becomes −1–0.5 and is cut to 0–0.5. Marker 1.9 would be at −0.1 and is
    // dropped; 42 becomes 40.
    const SavedLoop verse = memory.addLoop(deleted, 10, 20, 0, QStringLiteral("Aメロ"));
    memory.addLoop(deleted, 0.5, 1.5, 0, QStringLiteral("前奏"));
    memory.addLoop(deleted, 1, 2.5, 0, QStringLiteral("かかる"));
    memory.addMarker(deleted, 1.9, 0, QStringLiteral("消える"));
    const Marker chorus = memory.addMarker(deleted, 42, 0, QStringLiteral("サビ"));
    TrackSettings settings = memory.trackSettingsOrDefaults(deleted);
    settings.rate = 0.5;
    settings.position = 30;
    settings.lastLoopID = verse.id;
    memory.setTrackSettings(settings);
    memory.detachTrack(trackWithId(deleted));
    // The first argument is the detached song and the second the new one; swapped, the call throws
    // because imported is not detached.
    EXPECT_THROW(memory.reattach(imported, deleted, 0), Error) << "not detached";
    EXPECT_THROW(memory.reattach(deleted, imported, notANumber), Error);

    // The whole move emits one loopsChanged, not one per loop.
    QSignalSpy loopsChanged(&memory, &PracticeMemory::loopsChanged);
    const PracticeMemory::Reattached moved = memory.reattach(deleted, imported, -2);
    // Counts of loops and markers kept after the move: 2 and 1.
    EXPECT_EQ(moved, (PracticeMemory::Reattached{2, 1}));
    EXPECT_EQ(loopsChanged.size(), 1);

    const PracticeMemory reread(folder);
    EXPECT_TRUE(reread.loops(deleted).isEmpty());
    EXPECT_TRUE(reread.markers(deleted).isEmpty());
    const QList<SavedLoop> loops = reread.loops(imported);
    ASSERT_EQ(loops.size(), 2);
    // Loops are not returned sorted by start: Aメロ at 8 comes before かかる at 0, and the moved loop
    // keeps its id.
    EXPECT_EQ(loops[0].id, verse.id);
    EXPECT_EQ(loops[0].start, 8);
    EXPECT_EQ(loops[0].end, 18);
    EXPECT_EQ(loops[1].name, QStringLiteral("かかる"));
    EXPECT_EQ(loops[1].start, 0);
    EXPECT_EQ(loops[1].end, 0.5);
    EXPECT_GT(loops[0].modifiedAt, verse.modifiedAt);
    ASSERT_EQ(reread.markers(imported).size(), 1);
    EXPECT_EQ(reread.markers(imported)[0].id, chorus.id);
    EXPECT_EQ(reread.markers(imported)[0].time, 40);
    const auto moveSettings = reread.trackSettings(imported);
    ASSERT_TRUE(moveSettings);
    EXPECT_EQ(moveSettings->rate, 0.5);
    // The saved position moves by the same offset, 30 to 28, while rate and last loop id carry
    // over unchanged.
    EXPECT_EQ(moveSettings->position, 28);
    EXPECT_EQ(moveSettings->lastLoopID, verse.id);
    EXPECT_FALSE(reread.trackSettings(deleted));
    EXPECT_TRUE(reread.detachedSongs().isEmpty());
    // The detached song and the old settings leave tombstones under their derived ids.
    EXPECT_TRUE(memory.detachedSongStore().deletedIDs().contains(detachedSongIDFor(deleted)));
    EXPECT_TRUE(memory.trackSettingsStore().deletedIDs().contains(settingsIDFor(deleted)));
}

TEST(PracticeMemory, ReattachKeepsTheNewSongsOwnSettings)
{
    PracticeMemory memory(freshFolder("reattach-settings"));
    const QUuid deleted = makeUuid();
    const QUuid imported = makeUuid();
    TrackSettings old = memory.trackSettingsOrDefaults(deleted);
    old.rate = 0.5;
    memory.setTrackSettings(old);
    TrackSettings fresh = memory.trackSettingsOrDefaults(imported);
    fresh.rate = 2;
    memory.setTrackSettings(fresh);
    memory.detachTrack(trackWithId(deleted));

    // The new song already has settings, so reattach keeps them (rate 2) and drops the old song's
    // (rate 0.5). With no loops or markers, nothing is counted as moved.
    EXPECT_EQ(memory.reattach(deleted, imported, 5), (PracticeMemory::Reattached{0, 0}));
    EXPECT_EQ(memory.trackSettings(imported)->rate, 2);
    EXPECT_FALSE(memory.trackSettings(deleted));
}

// Two processes change loops, markers and settings in one folder at once, each only its own:
// every change reported as made is in the files.
TEST(PracticeMemory, TwoProcessesLoseNoneOfEachOthersChanges)
{
    const QString folder = freshFolder("two-processes");
    // Each child gets the folder, a seed of 7 or 8 that also tags its names, and 500 operations.
    // Both start before either is awaited, so they run at once.
    std::unique_ptr<QProcess> runs[2];
    for (int i = 0; i < 2; ++i) {
        runs[i] = std::make_unique<QProcess>();
        runs[i]->start(QStringLiteral(PRACTICE_RUN_PATH), {folder, QString::number(i + 7), QStringLiteral("500")});
    }
    nlohmann::json made[2];
    for (int i = 0; i < 2; ++i) {
        // Up to ten minutes per child; a failing child's stderr is shown.
        ASSERT_TRUE(runs[i]->waitForFinished(600000));
        ASSERT_EQ(runs[i]->exitCode(), 0) << runs[i]->readAllStandardError().toStdString();
        made[i] = nlohmann::json::parse(runs[i]->readAllStandardOutput().toStdString());
    }

    PracticeMemory memory(folder);
    const auto idOf = [](const std::string& text) { return *parseUuid(QString::fromStdString(text)); };
    qsizetype loops = 0;
    qsizetype markers = 0;
    qsizetype settings = 0;
    // Every loop, marker and settings record a run reports must be in the folder with the reported
    // values. Each deleted id must be absent and tombstoned in one of the stores.
    for (const nlohmann::json& run : made) {
        for (const auto& [id, expected] : run["loops"].items()) {
            const auto loop = memory.loop(idOf(id));
            ASSERT_TRUE(loop) << "loop " << id << " lost";
            EXPECT_EQ(loop->name.toStdString(), expected["name"].get<std::string>());
            EXPECT_EQ(loop->start, expected["start"].get<double>());
            EXPECT_EQ(loop->end, expected["end"].get<double>());
            ++loops;
        }
        for (const auto& [id, expected] : run["markers"].items()) {
            const auto marker = memory.marker(idOf(id));
            ASSERT_TRUE(marker) << "marker " << id << " lost";
            EXPECT_EQ(marker->name.toStdString(), expected["name"].get<std::string>());
            EXPECT_EQ(marker->time, expected["time"].get<double>());
            ++markers;
        }
        for (const auto& [id, expected] : run["settings"].items()) {
            const auto stored = memory.trackSettings(idOf(id));
            ASSERT_TRUE(stored) << "settings of " << id << " lost";
            EXPECT_EQ(stored->rate, expected["rate"].get<double>());
            EXPECT_EQ(stored->position, expected["position"].get<double>());
            ++settings;
        }
        for (const auto& id : run["deleted"]) {
            const QUuid deleted = idOf(id.get<std::string>());
            EXPECT_FALSE(memory.loop(deleted) || memory.marker(deleted)) << id;
            EXPECT_TRUE(memory.loopStore().deletedIDs().contains(deleted) || memory.markerStore().deletedIDs().contains(deleted));
        }
    }
    // Store sizes equal the reported totals, so nothing extra survived. The lower bounds make sure
    // the runs did enough work for this to mean something.
    EXPECT_EQ(memory.loopStore().records().size(), loops);
    EXPECT_EQ(memory.markerStore().records().size(), markers);
    EXPECT_EQ(memory.trackSettingsStore().records().size(), settings);
    EXPECT_GT(loops, 50);
    EXPECT_GT(markers, 50);
}

// A file in another hand than the stores write (escapes, keys in another order, keys this
// version does not know holding nested values) reads as the same records.
TEST(PracticeMemory, ReadsLoopsWrittenInAnyValidForm)
{
    const QString folder = freshFolder("any-form");
    const QUuid song = makeUuid();
    const QString id = uuidText(makeUuid());
    test::writeFile(folder + QStringLiteral("/loops.json"),
                    QStringLiteral(R"([ {"start": 1.5, "extra": {"a": [1, {"b": null}]}, "end": 2e1, "name": "\u30eb\u30fc\u30d7 \"A\"",
                        "trackID": "%1", "id": "%2", "createdAt": 10, "tags": [true, false], "modifiedAt": 12} ])")
                        .arg(uuidText(song), id.toLower())
                        .toUtf8());
    const PracticeMemory memory(folder);
    const QList<SavedLoop> loops = memory.loops(song);
    ASSERT_EQ(loops.size(), 1);
    EXPECT_EQ(uuidText(loops[0].id), id);
    EXPECT_EQ(loops[0].name, QStringLiteral("ループ \"A\""));
    EXPECT_EQ(loops[0].start, 1.5);
    EXPECT_EQ(loops[0].end, 20);
    EXPECT_EQ(loops[0].createdAt.referenceSeconds, 10);
    EXPECT_EQ(loops[0].modifiedAt.referenceSeconds, 12);
}
