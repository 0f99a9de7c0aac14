/*
 * Drives two test devices through one server and checks that practice data reaches the other
 * device. Device a creates loops, markers, settings, drill options, a routine and a log, then both
 * sync and must match. Device b edits and deletes, and a must follow. Then a song's practice
 * expires on a and must vanish from b. Each sync step pushes from one device before the other
 * pulls, so the order of the syncIdle calls matters.
 */
#include "PracticeSync.h"

#include "SyncTestDevice.h"

#include "sync/servers/CloudServers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace karvel::test {

namespace {

// ASSERT_EQ in a void helper returns only from this helper, so a failed sync is reported here but
// the caller's test goes on.
void syncIdle(SyncTestDevice& device)
{
    device.sync();
    ASSERT_EQ(device.engine.state(), CloudSyncEngine::State::idle) << device.engine.stateMessage().toStdString();
}

// Everything a device's practice memory holds, to compare two devices by.
void expectSamePractice(PracticeMemory& left, PracticeMemory& right)
{
    // Takes each list by value and sorts the copy by id, so two stores holding the same records in
    // a different order still compare equal.
    const auto sorted = [](auto records) {
        std::sort(records.begin(), records.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
        return records;
    };
    EXPECT_EQ(sorted(left.loopStore().records()), sorted(right.loopStore().records()));
    EXPECT_EQ(sorted(left.markerStore().records()), sorted(right.markerStore().records()));
    EXPECT_EQ(sorted(left.trackSettingsStore().records()), sorted(right.trackSettingsStore().records()));
    EXPECT_EQ(sorted(left.detachedSongStore().records()), sorted(right.detachedSongStore().records()));
    EXPECT_EQ(sorted(left.drillOptionsStore().records()), sorted(right.drillOptionsStore().records()));
    EXPECT_EQ(sorted(left.routineStore().records()), sorted(right.routineStore().records()));
    EXPECT_EQ(sorted(left.practiceLogStore().records()), sorted(right.practiceLogStore().records()));
}

} // namespace

void expectPracticeTravelsBetweenTwoDevices(const QString& uri, const QString& password)
{
    // The second argument is ignored, so both devices open the server with the one password given
    // to the test.
    const auto opener = [password](const QString& server, const QString&) { return openCloudDatabase(server, password); };
    SyncTestDevice a(QStringLiteral("practice-a"), opener);
    SyncTestDevice b(QStringLiteral("practice-b"), opener);
    a.engine.setServer(uri);
    b.engine.setServer(uri);

    const Track song = a.addReferencedTrack(QStringLiteral("曲"));
    const Track gone = a.addReferencedTrack(QStringLiteral("消える曲"));
    const SavedLoop chorus = a.practice.addLoop(song.id, 2, 4.5, song.duration, QStringLiteral("サビ"));
    const SavedLoop intro = a.practice.addLoop(song.id, 0, 1, song.duration);
    const Marker bridge = a.practice.addMarker(song.id, 3.25, song.duration, QStringLiteral("ブリッジ"));
    const Marker dropped = a.practice.addMarker(song.id, 1, song.duration);
    TrackSettings settings = a.practice.trackSettingsOrDefaults(song.id);
    settings.rate = 0.75;
    settings.pitchSemitones = -2;
    settings.eqGains = {6, 5, 3, 1, 0, -1, -1, 0, 0, 0};
    settings.eqPreset = QStringLiteral("ベース強調");
    settings.channel = QStringLiteral("left");
    settings.reverb = QStringLiteral("hall");
    settings.echo = true;
    settings.position = 7.5;
    settings.lastLoopID = chorus.id;
    a.practice.setTrackSettings(settings);
    // A loop on the song that will be deleted, so that detaching it later leaves practice behind.
    a.practice.addLoop(gone.id, 1, 2, gone.duration);
    DrillOptions drill = a.practice.drillOptions(song.id, chorus.id);
    drill.repeats = 8;
    drill.after = QStringLiteral("nextLoop");
    drill.echoGap = true;
    drill.countInBpm = 96.5;
    drill.trainer = {true, 60, 2.5, 3, 110};
    a.practice.setDrillOptions(drill);
    // std::nullopt asks for the options that belong to no loop, kept apart from the chorus loop's
    // options.
    DrillOptions current = a.practice.drillOptions(song.id, std::nullopt);
    current.countInClicks = 4;
    a.practice.setDrillOptions(current);
    const Routine routine = a.practice.saveRoutine({{}, song.id, QStringLiteral("通し"), {{intro.id, 2, 80}, {chorus.id, 1, 100}}, {}});
    const QDate today(2026, 12, 14);
    // 600 seconds on the day, with two loop entries: the chorus and one not tied to any loop.
    a.practice.logPractice(song.id, today, 600, {{chorus.id, 10, 110}, {std::nullopt, 2, 100}});
    // a pushes everything first, so b's pull finds it all.
    syncIdle(a);
    syncIdle(b);
    expectSamePractice(a.practice, b.practice);
    EXPECT_EQ(b.practice.loops(song.id).size(), 2);
    EXPECT_EQ(b.practice.trackSettings(song.id)->lastLoopID, chorus.id);
    EXPECT_EQ(b.practice.drillOptions(song.id, chorus.id).trainer, drill.trainer);
    EXPECT_EQ(b.practice.drillOptions(song.id, std::nullopt).countInClicks, 4);
    EXPECT_EQ(b.practice.routines(song.id), QList<Routine>{routine});

    b.practice.renameLoop(chorus.id, QStringLiteral("大サビ"));
    b.practice.deleteLoop(intro.id);
    b.practice.logPractice(song.id, today, 300, {{chorus.id, 5, 120}});
    b.practice.deleteMarker(dropped.id);
    settings = *b.practice.trackSettings(song.id);
    settings.rate = 1.5;
    settings.vocalCancel = true;
    b.practice.setTrackSettings(settings);
    b.practice.detachTrack(gone);
    b.library.deleteTrack(gone.id);
    syncIdle(b);
    // Once b has pushed the deletion, its tombstone is no longer kept.
    EXPECT_TRUE(b.practice.loopStore().deletedIDs().isEmpty()) << "a pushed deletion is forgotten";
    syncIdle(a);
    expectSamePractice(a.practice, b.practice);
    EXPECT_EQ(a.practice.loop(chorus.id)->name, QStringLiteral("大サビ"));
    EXPECT_FALSE(a.practice.loop(intro.id));
    // Deleting intro on b also drops its step from the routine, leaving only the chorus step.
    EXPECT_EQ(a.practice.routines(song.id).first().steps, (QList<RoutineStep>{{chorus.id, 1, 100}}));
    // A second log for the same day on a, made after b's log has already arrived.
    a.practice.logPractice(song.id, today, 60);
    syncIdle(a);
    syncIdle(b);
    // The same day practised on both: neither machine's time is lost.
    for (PracticeMemory* memory : {&a.practice, &b.practice}) {
        const auto days = memory->practiceDays(song.id, today, 30);
        ASSERT_EQ(days.size(), 1);
        // Seconds from both machines add up: 600 + 300 + 60 = 960.
        EXPECT_EQ(days.first().seconds, 960);
        // The chorus entry combines a's 10 and b's 5 into 15 and carries b's 120. The loop-less
        // entry is kept unchanged.
        EXPECT_EQ(days.first().loops, (QList<LoopPractice>{{chorus.id, 15, 120}, {std::nullopt, 2, 100}}));
    }
    EXPECT_EQ(a.practice.markers(song.id), QList<Marker>{bridge});
    EXPECT_EQ(a.practice.trackSettings(song.id)->rate, 1.5);
    EXPECT_TRUE(a.practice.trackSettings(song.id)->vocalCancel);
    ASSERT_EQ(a.practice.detachedSongs().size(), 1);
    EXPECT_EQ(a.practice.detachedSongs().first().trackID, gone.id);
    EXPECT_FALSE(a.library.track(gone.id));
    EXPECT_EQ(a.practice.loops(gone.id).size(), 1) << "the deleted song's practice stays, unattached";

    // Expired on one device, deleted on the other too.
    a.practice.removeExpired({Timestamp::now().referenceSeconds + 91 * 86400.0});
    syncIdle(a);
    syncIdle(b);
    EXPECT_TRUE(b.practice.loops(gone.id).isEmpty());
    EXPECT_TRUE(b.practice.detachedSongs().isEmpty());
    expectSamePractice(a.practice, b.practice);
}

} // namespace karvel::test
