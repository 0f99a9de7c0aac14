/*
 * Tests PracticeMemory's drill options, routines and practice log, each kept in its own record
 * store in one folder. Tests give invalid values that must throw Error and leave the stores empty,
 * then save valid ones and reopen the folder with a fresh PracticeMemory to see what was written.
 * Loops tie the parts together: deleting a loop, detaching a song or reattaching it under a new id
 * moves or drops the drill options and routine steps that name it. The log keeps one record per
 * song, day and machine and sums them when read.
 */
#include "practice/PracticeMemory.h"
#include "shared/Error.h"
#include "shared/FileServices.h"
#include "shared/Uuid.h"

#include "PracticeFixtures.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace karvel;
using test::freshFolder;
using test::trackWithId;

namespace {

// NaN and infinity check that numeric settings refuse non-finite values; a fixed day keeps the day
// sums independent of today.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
const QDate monday{2026, 12, 14};

} // namespace

TEST(DrillRecords, DrillOptionsAreCheckedAndKeptPerLoopAndPerSong)
{
    const QString folder = freshFolder("drill-options");
    PracticeMemory memory(folder);
    const QUuid song = makeUuid();
    const SavedLoop loop = memory.addLoop(song, 1, 2, 0);
    // Each lambda breaks one field of otherwise valid options. With the accepted values below they
    // mark the ranges: gap 0 to 10 s, count-in clicks 0 to 8, count-in bpm 20 to 300, trainer
    // percents 25 to 400, a step above zero, at least one pass, and a loopID that names a saved
    // loop.
    const std::function<void(DrillOptions&)> refused[] = {
        [](DrillOptions& o) { o.repeats = -1; },
        [](DrillOptions& o) { o.after = QStringLiteral("rewind"); },
        [](DrillOptions& o) { o.gapSeconds = 10.5; },
        [](DrillOptions& o) { o.gapSeconds = -0.1; },
        [](DrillOptions& o) { o.gapSeconds = notANumber; },
        [](DrillOptions& o) { o.countInClicks = 9; },
        [](DrillOptions& o) { o.countInClicks = -1; },
        [](DrillOptions& o) { o.countInBpm = 19; },
        [](DrillOptions& o) { o.countInBpm = 301; },
        [](DrillOptions& o) { o.countInBpm = infinity; },
        [](DrillOptions& o) { o.trainer.startPercent = 24; },
        [](DrillOptions& o) { o.trainer.targetPercent = 401; },
        [](DrillOptions& o) { o.trainer.startPercent = 110; },
        [](DrillOptions& o) { o.trainer.stepPercent = 0; },
        [](DrillOptions& o) { o.trainer.stepPercent = notANumber; },
        [](DrillOptions& o) { o.trainer.everyPasses = 0; },
        [](DrillOptions& o) { o.loopID = makeUuid(); },
    };
    for (size_t i = 0; i < std::size(refused); ++i) {
        // Each case starts from the options drillOptions returns for the loop, so only the one
        // field is wrong.
        DrillOptions options = memory.drillOptions(song, loop.id);
        refused[i](options);
        EXPECT_THROW(memory.setDrillOptions(options), Error) << "case " << i;
    }
    // No refused call wrote a record.
    EXPECT_TRUE(memory.drillOptionsStore().records().isEmpty());

    // Asked with an unrelated song id, the options still end up under the loop's own song, as the
    // read below shows.
    DrillOptions options = memory.drillOptions(makeUuid(), loop.id);
    options.repeats = 5;
    options.after = QStringLiteral("nextLoop");
    options.gapSeconds = 10;
    options.echoGap = true;
    options.countInClicks = 8;
    options.countInFirstOnly = false;
    options.countInBpm = 20;
    // The edge values accepted here: gap 10, 8 clicks, 20 bpm, trainer 25 to 400 percent.
    options.trainer = {true, 25, 2.5, 3, 400};
    memory.setDrillOptions(options);
    // nullopt selects the song-wide options, a second record apart from the loop's.
    DrillOptions current = memory.drillOptions(song, std::nullopt);
    current.repeats = 1;
    current.countInBpm = 300;
    memory.setDrillOptions(current);

    const PracticeMemory reread(folder);
    const DrillOptions stored = reread.drillOptions(song, loop.id);
    // Loop options take an id derived from the loop id and song options one from the song id, so
    // each has at most one record.
    EXPECT_EQ(stored.id, drillOptionsIDFor(loop.id));
    EXPECT_EQ(stored.trackID, song) << "the loop's song, whatever was asked";
    // The fields the store sets itself are copied in before the whole struct is compared.
    options.trackID = song;
    options.id = stored.id;
    options.modifiedAt = stored.modifiedAt;
    EXPECT_EQ(stored, options);
    EXPECT_EQ(reread.drillOptions(song, std::nullopt).id, songDrillOptionsIDFor(song));
    EXPECT_EQ(reread.drillOptions(song, std::nullopt).countInBpm, 300);
    EXPECT_EQ(reread.drillOptionsStore().records().size(), 2);
}

TEST(DrillRecords, RoutinesKeepTheirStepsInOrderAndRefuseWhatThePlayerWouldNot)
{
    const QString folder = freshFolder("routines");
    PracticeMemory memory(folder);
    const QUuid song = makeUuid();
    const SavedLoop verse = memory.addLoop(song, 1, 2, 0);
    const SavedLoop chorus = memory.addLoop(song, 3, 4, 0);
    const SavedLoop elsewhere = memory.addLoop(makeUuid(), 3, 4, 0);
    // Steps need at least one repeat and a finite speed of at least 25 percent; a step's loop must
    // exist and belong to the routine's song; an id the store does not hold is refused.
    const std::function<void(Routine&)> refused[] = {
        [](Routine& r) { r.steps[0].repeats = 0; },
        [](Routine& r) { r.steps[0].speedPercent = 24.9; },
        [](Routine& r) { r.steps[1].speedPercent = notANumber; },
        [](Routine& r) { r.steps[1].loopID = makeUuid(); },
        [&](Routine& r) { r.steps[1].loopID = elsewhere.id; },
        [](Routine& r) { r.id = makeUuid(); },
    };
    // A null id, the song, a name with spaces round it, and two steps naming chorus then verse;
    // 400 percent is accepted as a speed.
    const Routine draft{{}, song, QStringLiteral(" 通し "), {{chorus.id, 3, 80}, {verse.id, 1, 400}}, {}};
    for (size_t i = 0; i < std::size(refused); ++i) {
        Routine routine = draft;
        refused[i](routine);
        EXPECT_THROW(memory.saveRoutine(routine), Error) << "case " << i;
    }
    // Deleting an unknown routine throws, while deleting an unknown playlist does not.
    EXPECT_THROW(memory.deleteRoutine(makeUuid()), Error);
    EXPECT_TRUE(memory.routineStore().records().isEmpty());

    // Saving with a null id makes a routine with a fresh id and a trimmed name; saving again with
    // that id replaces it.
    Routine saved = memory.saveRoutine(draft);
    EXPECT_FALSE(saved.id.isNull());
    EXPECT_EQ(saved.name, QStringLiteral("通し"));
    saved.steps.append({chorus.id, 2, 100});
    saved = memory.saveRoutine(saved);
    EXPECT_EQ(PracticeMemory(folder).routines(song), QList<Routine>{saved});
    memory.deleteRoutine(saved.id);
    EXPECT_TRUE(PracticeMemory(folder).routines(song).isEmpty());
    // Deletion leaves a tombstone for the routine's id.
    EXPECT_TRUE(memory.routineStore().deletedIDs().contains(saved.id));
}

// Deleted here, the loop leaves the routines and its drill options; deleted on another machine
// (its deletion merged into the loops alone), it is left out when the routines are read.
TEST(DrillRecords, ADeletedLoopDropsOutOfTheRoutinesThatUseIt)
{
    const QString folder = freshFolder("routine-loop-deleted");
    PracticeMemory memory(folder);
    const QUuid song = makeUuid();
    const SavedLoop verse = memory.addLoop(song, 1, 2, 0);
    const SavedLoop chorus = memory.addLoop(song, 3, 4, 0);
    const SavedLoop bridge = memory.addLoop(song, 5, 6, 0);
    DrillOptions options = memory.drillOptions(song, verse.id);
    options.repeats = 4;
    memory.setDrillOptions(options);
    const Routine routine = memory.saveRoutine({{}, song, QStringLiteral("通し"),
                                                {{verse.id, 2, 90}, {chorus.id, 1, 100}, {verse.id, 1, 100}, {bridge.id, 1, 100}}, {}});

    // Deleting verse drops both of its steps, keeps the others in order, stamps the routine as
    // modified and removes verse's drill options with a tombstone.
    memory.deleteLoop(verse.id);
    const QList<Routine> stored = PracticeMemory(folder).routineStore().records();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].steps, (QList<RoutineStep>{{chorus.id, 1, 100}, {bridge.id, 1, 100}}));
    EXPECT_GT(stored[0].modifiedAt, routine.modifiedAt) << "so the change travels";
    EXPECT_FALSE(memory.drillOptionsStore().find(drillOptionsIDFor(verse.id)));
    EXPECT_TRUE(memory.drillOptionsStore().deletedIDs().contains(drillOptionsIDFor(verse.id)));

    // Removing bridge straight from the loop store, as a merged deletion would, leaves the routine
    // record as it was; routines hides the step on reading.
    memory.loopStore().modify([&](RecordSet<SavedLoop>& state) {
        state.records.removeIf([&](const SavedLoop& loop) { return loop.id == bridge.id; });
    });
    EXPECT_EQ(memory.routines(song).first().steps, (QList<RoutineStep>{{chorus.id, 1, 100}}));
}

TEST(DrillRecords, DrillOptionsAndRoutinesFollowTheLoopsWhenDetachedAndReattached)
{
    const QString folder = freshFolder("drill-reattach");
    PracticeMemory memory(folder);
    const QUuid deleted = makeUuid();
    const QUuid imported = makeUuid();
    const QUuid expires = makeUuid();
    const SavedLoop kept = memory.addLoop(deleted, 10, 20, 0);
    // cut lies from 0.5 to 1.5 s, which the -2 passed to reattach below puts before the start;
    // kept, at 10 to 20 s, survives.
    const SavedLoop cut = memory.addLoop(deleted, 0.5, 1.5, 0);
    for (const SavedLoop& loop : {kept, cut}) {
        DrillOptions options = memory.drillOptions(deleted, loop.id);
        options.repeats = 3;
        memory.setDrillOptions(options);
    }
    DrillOptions songOptions = memory.drillOptions(deleted, std::nullopt);
    songOptions.gapSeconds = 2;
    memory.setDrillOptions(songOptions);
    memory.saveRoutine({{}, deleted, QStringLiteral("通し"), {{cut.id, 1, 100}, {kept.id, 2, 75}}, {}});
    memory.logPractice(deleted, monday, 60);

    // Drill options alone are practice data worth keeping.
    DrillOptions only = memory.drillOptions(expires, std::nullopt);
    only.repeats = 2;
    memory.setDrillOptions(only);
    // Both songs are detached; expires has nothing but drill options and still counts.
    memory.detachTrack(trackWithId(expires));
    memory.detachTrack(trackWithId(deleted));
    ASSERT_EQ(memory.detachedSongs().size(), 2);

    // Reattaching moves loop options, song options and routines to the new id; the options and
    // step of the dropped loop go, and nothing is left under the old song id.
    memory.reattach(deleted, imported, -2);
    const PracticeMemory reread(folder);
    EXPECT_EQ(reread.drillOptions(imported, kept.id).trackID, imported);
    EXPECT_EQ(reread.drillOptions(imported, kept.id).repeats, 3);
    EXPECT_FALSE(reread.drillOptionsStore().find(drillOptionsIDFor(cut.id))) << "its loop fell before the start";
    EXPECT_EQ(reread.drillOptions(imported, std::nullopt).gapSeconds, 2);
    EXPECT_FALSE(reread.drillOptionsStore().find(songDrillOptionsIDFor(deleted)));
    ASSERT_EQ(reread.routines(imported).size(), 1);
    EXPECT_EQ(reread.routines(imported)[0].steps, (QList<RoutineStep>{{kept.id, 2, 75}}));
    EXPECT_TRUE(reread.routines(deleted).isEmpty());
    EXPECT_EQ(reread.practiceDays(deleted, monday, 1).size(), 1) << "the log keeps the song's id";

    // A time 91 days past now makes the detached expires song count as expired, so its song
    // options are removed with a tombstone.
    memory.removeExpired({Timestamp::now().referenceSeconds + 91 * 86400.0});
    EXPECT_FALSE(PracticeMemory(folder).drillOptionsStore().find(songDrillOptionsIDFor(expires)));
    EXPECT_TRUE(memory.drillOptionsStore().deletedIDs().contains(songDrillOptionsIDFor(expires)));
}

TEST(DrillRecords, EachMachineLogsItsOwnDayAndReadingSumsThem)
{
    const QString homeFolder = freshFolder("log-home");
    const QString laptopFolder = freshFolder("log-laptop");
    PracticeMemory home(homeFolder);
    PracticeMemory laptop(laptopFolder);
    // Each folder has its own device id, and reopening the folder gives the same one.
    EXPECT_NE(home.deviceID(), laptop.deviceID());
    EXPECT_EQ(PracticeMemory(homeFolder).deviceID(), home.deviceID()) << "kept beside the stores";
    const QUuid song = makeUuid();
    const QUuid verse = makeUuid();

    home.logPractice(song, monday, 600);
    // Same song, day and machine adds into one record: 600 + 30.5 seconds.
    home.logPractice(song, monday, 30.5, {{verse, 4, 80}, {std::nullopt, 1, 100}});
    home.logPass(song, monday, verse, 95);
    home.logPractice(song, monday.addDays(-1), 120, {{verse, 2, 70}});
    laptop.logPractice(song, monday, 300, {{verse, 3, 90}});
    laptop.logPractice(song, monday.addDays(-40), 50);
    laptop.logPractice(makeUuid(), monday, 50);
    // What a sync pass brings: the laptop's records beside the home machine's own.
    home.practiceLogStore().modify([&](RecordSet<PracticeDay>& state) { state.records.append(laptop.practiceLogStore().records()); });
    // Home has today and yesterday; the laptop has today, 40 days back and another song: five in
    // all.
    EXPECT_EQ(home.practiceLogStore().records().size(), 5) << "one record per song, day and machine";

    const QList<PracticeMemory::PracticeTotal> days = PracticeMemory(homeFolder).practiceDays(song, monday, 30);
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0], (PracticeMemory::PracticeTotal{monday.addDays(-1), 120, {{verse, 2, 70}}}));
    // Monday sums 600 + 30.5 + 300 = 930.5 s; verse passes are 4 + 1 from logPass + 3 = 8, and the
    // speed kept is the highest, 95.
    EXPECT_EQ(days[1], (PracticeMemory::PracticeTotal{monday, 930.5, {{verse, 8, 95}, {std::nullopt, 1, 100}}}));
    EXPECT_EQ(home.loopSpeeds(song, verse, monday, 30),
              (QList<PracticeMemory::SpeedOnDay>{{monday.addDays(-1), 70}, {monday, 95}}));
    // A 41-day window reaches 40 days back and adds the laptop's third day; the other song never
    // counts.
    EXPECT_EQ(home.practiceDays(song, monday, 41).size(), 3);
}

TEST(DrillRecords, TheLogRefusesWhatNoPracticeCanBe)
{
    const QString folder = freshFolder("log-refusals");
    PracticeMemory memory(folder);
    const QUuid song = makeUuid();
    // Seconds must be finite and 0 to 86400, the date valid, repeats not negative, and a pass
    // speed finite and 25 to 400.
    const std::function<void()> refused[] = {
        [&] { memory.logPractice(song, monday, notANumber); },
        [&] { memory.logPractice(song, monday, -1); },
        [&] { memory.logPractice(song, monday, 86401); },
        [&] { memory.logPractice(song, QDate(), 10); },
        [&] { memory.logPractice(song, monday, 10, {{std::nullopt, -1, 100}}); },
        [&] { memory.logPass(song, monday, std::nullopt, 24); },
        [&] { memory.logPass(song, monday, std::nullopt, 401); },
        [&] { memory.logPass(song, monday, std::nullopt, infinity); },
    };
    for (size_t i = 0; i < std::size(refused); ++i)
        EXPECT_THROW(refused[i](), Error) << "case " << i;
    EXPECT_TRUE(PracticeMemory(folder).practiceLogStore().records().isEmpty());

    // 86000 + 1000 passes a day, so the sum is capped at 86400 rather than refused.
    memory.logPractice(song, monday, 86000);
    memory.logPractice(song, monday, 1000);
    EXPECT_EQ(memory.practiceDays(song, monday, 1).first().seconds, 86400) << "a day holds no more";
}

// A record another machine wrote in a form this one refuses leaves the file unread.
TEST(DrillRecords, RecordsOutOfShapeAreNotRead)
{
    const QString folder = freshFolder("log-shapes");
    const QString id = uuidText(makeUuid());
    // A date not in the form the log reads, and a fractional repeats count below, each make their
    // whole file go unread.
    files::atomicWrite(folder + QStringLiteral("/practice-log.json"),
                       QStringLiteral(R"([{"id":"%1","trackID":"%1","date":"14.12.2026","deviceID":"%1",)"
                                      R"("secondsPractised":1,"loops":[],"modifiedAt":1}])")
                           .arg(id)
                           .toUtf8());
    files::atomicWrite(folder + QStringLiteral("/routines.json"),
                       QStringLiteral(R"([{"id":"%1","trackID":"%1","name":"x","steps":[{"loopID":"%1","repeats":1.5,)"
                                      R"("speedPercent":100}],"modifiedAt":1}])")
                           .arg(id)
                           .toUtf8());
    const PracticeMemory memory(folder);
    EXPECT_TRUE(memory.practiceLogStore().records().isEmpty());
    EXPECT_TRUE(memory.routineStore().records().isEmpty());
}
