/*
 * Tests the practice tools around a song. Saved loops and markers run against a fake transport
 * engine with a PracticeMemory of their own, while per-song settings, drill options and the
 * practice log run through a real PlayerSession playing a five-second tone. The fake-engine
 * fixtures use a 100 s song, so a time becomes a fraction by dividing by 100 and a reversed time
 * by subtracting from 100. SongSettingsTest keeps library, memory and defaults under one fresh
 * folder, so a new Library or PracticeMemory opened there reads what an earlier session wrote.
 */
#include "FakeTransportEngine.h"
#include "MediaFixtures.h"
#include "TestEnvironment.h"
#include "ui/playback/DrillOptionsMemory.h"
#include "ui/playback/MarkerList.h"
#include "ui/playback/PlayerSession.h"
#include "ui/playback/SavedLoopList.h"
#include "ui/playback/SongMemorySwitch.h"
#include "ui/playback/SongSettingsMemory.h"
#include "library/Library.h"
#include "playback/PlaybackEngine.h"
#include "practice/PracticeMemory.h"
#include "shared/EventLoopWait.h"
#include "shared/UserDefaults.h"
#include "shared/Uuid.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace karvel {
namespace {

QString freshFolder(const QString& name)
{
    // The UUID suffix gives every fixture its own folder, so stored loops, markers and settings
    // never carry over between tests.
    return test::TestEnvironment::instance().makeFolder(name + QStringLiteral("-") + uuidText(makeUuid()));
}

QStringList names(const PracticeRowModel& rows)
{
    // Row names in display order, so a whole list can be compared at once.
    QStringList result;
    for (const PracticeRow& row : rows.rows())
        result.append(row.name);
    return result;
}

// A song of 100 s on the fake engine, with its loops in a practice memory of its own.
class SavedLoopsTest : public testing::Test {
protected:
    // folder is declared before memory, so it is initialised before memory is opened on it.
    SavedLoopsTest() : folder(freshFolder(QStringLiteral("loops"))), memory(folder), loops(engine)
    {
        engine.trackDuration = 100;
        loops.setMemory(&memory);
        loops.setTrack(song);
    }

    void saveLoop(double start, double end)
    {
        // The list learns of the new loop only through noteEngineChanged, which is called here
        // before saving.
        engine.setLoop(start, end);
        loops.noteEngineChanged();
        ASSERT_TRUE(loops.saveCurrent());
    }

    QString folder;
    test::FakeTransportEngine engine;
    PracticeMemory memory;
    SavedLoopList loops;
    QUuid song = makeUuid();
};

TEST_F(SavedLoopsTest, SavingTheCurrentLoopNamesItWithTheNextFreeNumber)
{
    // With no loop on the engine there is nothing to save, and once a loop is saved the same loop
    // cannot be saved twice.
    EXPECT_FALSE(loops.canSave());
    saveLoop(10, 20);
    EXPECT_FALSE(loops.canSave()) << "the loop is saved already";
    EXPECT_FALSE(loops.saveCurrent());
    saveLoop(30, 45.5);
    EXPECT_EQ(names(*loops.rows()), (QStringList{QStringLiteral("ループ 1"), QStringLiteral("ループ 2")}));
    // Times are shown to whole seconds, so 45.5 reads 0:45.
    EXPECT_EQ(loops.rows()->rows()[1].timesText, QStringLiteral("0:30 – 0:45"));
    // Removing the first loop frees number 1, so the next save takes it again and is listed after
    // loop 2. bandFractions then gives 30–45.5 and 50–60 over 100 s as 0.3, 0.455, 0.5 and 0.6.
    loops.remove(0);
    saveLoop(50, 60);
    EXPECT_EQ(names(*loops.rows()), (QStringList{QStringLiteral("ループ 2"), QStringLiteral("ループ 1")}));
    EXPECT_EQ(loops.bandFractions(), (QList<double>{0.3, 0.455, 0.5, 0.6}));
}

TEST_F(SavedLoopsTest, NothingIsSavedWithoutASongOrAMemory)
{
    engine.setLoop(10, 20);
    // An empty id means no song. Without a song, or with no memory, saving is refused and nothing
    // reaches the store.
    loops.setTrack({});
    EXPECT_FALSE(loops.canSave());
    EXPECT_FALSE(loops.saveCurrent());
    loops.setTrack(song);
    loops.setMemory(nullptr);
    EXPECT_FALSE(loops.saveCurrent());
    EXPECT_TRUE(memory.loops(song).isEmpty());
}

TEST_F(SavedLoopsTest, ATappedLoopSetsAAndBAndJumpsToA)
{
    saveLoop(10, 20);
    saveLoop(30, 40);
    // Clearing the engine loop and noting it leaves no current row, so the test can see that apply
    // sets the row.
    engine.setLoop(std::nullopt, std::nullopt);
    loops.noteEngineChanged();
    EXPECT_EQ(loops.rows()->currentRow(), -1);
    // Applying row 1 sets the engine loop to 30–40, seeks to its start and marks that row and its
    // id as in use.
    loops.apply(1);
    EXPECT_EQ(engine.start, 30);
    EXPECT_EQ(engine.end, 40);
    EXPECT_EQ(engine.seeks.last(), 30);
    EXPECT_EQ(loops.rows()->currentRow(), 1);
    EXPECT_EQ(loops.inUseLoopID(), loops.rows()->rows()[1].id);
}

TEST_F(SavedLoopsTest, WhileReversedTheLoopIsTheSamePassageOfTheMusic)
{
    saveLoop(10, 20);
    // Saved loops are in music time. Applied on the reversed copy, 10–20 becomes 100 − 20 = 80 to
    // 100 − 10 = 90, and the seek goes to 80.
    engine.reversed = true;
    loops.apply(0);
    EXPECT_EQ(engine.start, 80);
    EXPECT_EQ(engine.end, 90);
    EXPECT_EQ(engine.seeks.last(), 80);
    EXPECT_EQ(loops.rows()->currentRow(), 0);
}

TEST_F(SavedLoopsTest, NextAndPreviousGoRoundTheList)
{
    saveLoop(10, 20);
    saveLoop(30, 40);
    saveLoop(50, 60);
    struct Step {
        std::optional<int> inUse;
        bool next;
        double expectedStart;
    };
    // With nothing in use, next picks the first loop and previous the last. From the last or first
    // loop they wrap, so next from row 2 lands on 10 and previous from row 0 on 50.
    const std::vector<Step> steps{{std::nullopt, true, 10}, {std::nullopt, false, 50}, {0, true, 30},
                                  {2, true, 10},           {0, false, 50},           {1, false, 10}};
    for (const Step& step : steps) {
        if (step.inUse) {
            loops.apply(*step.inUse);
        } else {
            engine.setLoop(std::nullopt, std::nullopt);
            loops.noteEngineChanged();
        }
        step.next ? loops.applyNext() : loops.applyPrevious();
        EXPECT_EQ(engine.start, step.expectedStart) << step.inUse.value_or(-1) << (step.next ? " next" : " previous");
    }
}

TEST_F(SavedLoopsTest, DeletingTheLoopInUseKeepsTheLoopPlayingButNotInTheList)
{
    saveLoop(10, 20);
    saveLoop(30, 40);
    loops.apply(0);
    // Removing the row in use drops it from the list and clears the in-use marks, but the engine
    // keeps looping 10–20.
    loops.remove(0);
    EXPECT_EQ(names(*loops.rows()), QStringList{QStringLiteral("ループ 2")});
    EXPECT_EQ(loops.rows()->currentRow(), -1);
    EXPECT_FALSE(loops.inUseLoopID().has_value());
    EXPECT_EQ(engine.start, 10);
    EXPECT_EQ(engine.end, 20);
}

TEST_F(SavedLoopsTest, ALoopRenamedInAnotherProcessShowsOnceTheStoreReloads)
{
    saveLoop(10, 20);
    // A second PracticeMemory on the same folder acts as the other process; the first memory sees
    // its rename only after reloadIfChanged.
    PracticeMemory elsewhere(folder);
    elsewhere.renameLoop(elsewhere.loops(song).first().id, QStringLiteral("サビ"));
    memory.reloadIfChanged();
    EXPECT_EQ(names(*loops.rows()), QStringList{QStringLiteral("サビ")});
}

class MarkersTest : public testing::Test {
protected:
    MarkersTest() : memory(freshFolder(QStringLiteral("markers"))), markers(engine)
    {
        engine.trackDuration = 100;
        markers.setMemory(&memory);
        markers.setTrack(song);
    }

    void addMarkerAt(double time)
    {
        // A marker goes at the engine's current time, so the helper moves the playhead first.
        engine.time = time;
        markers.addAtPlayhead();
    }

    test::FakeTransportEngine engine;
    PracticeMemory memory;
    MarkerList markers;
    QUuid song = makeUuid();
};

TEST_F(MarkersTest, AMarkerGoesAtThePlayheadInTheOrderOfTimes)
{
    addMarkerAt(30);
    addMarkerAt(12.5);
    // Reversed, engine time 10 is the music's 90. Rows are in time order, so 12.5 comes first, and
    // the names run 1 to 3 down that order even though the 30 s marker was added first.
    engine.reversed = true;
    addMarkerAt(10);
    ASSERT_EQ(markers.rows()->count(), 3);
    EXPECT_EQ(names(*markers.rows()), (QStringList{QStringLiteral("マーカー 1"), QStringLiteral("マーカー 2"), QStringLiteral("マーカー 3")}));
    EXPECT_EQ(markers.rows()->rows()[0].timesText, QStringLiteral("0:12"));
    // Fractions are music times over 100 s: 12.5, 30 and 90 give 0.125, 0.3 and 0.9.
    EXPECT_EQ(markers.fractions(), (QList<double>{0.125, 0.3, 0.9}));
}

TEST_F(MarkersTest, NextAndPreviousStopAtTheEnds)
{
    for (const double time : {10.0, 20.0, 30.0})
        addMarkerAt(time);
    struct Step {
        double now;
        bool next;
        std::optional<double> expected;
    };
    // Next and previous move strictly past the playhead and do nothing beyond the ends. Previous
    // from 20.2 passes over the marker 0.2 s behind and lands on 10, while from 25 it lands on 20.
    const std::vector<Step> steps{
        {5, true, 10},       {15, true, 20},     {20, true, 30},  {30, true, std::nullopt}, {95, true, std::nullopt},
        {25, false, 20},     {20.2, false, 10},  {35, false, 30}, {10, false, std::nullopt}, {0, false, std::nullopt},
    };
    for (const Step& step : steps) {
        engine.time = step.now;
        // Seeks are cleared on each step, so a step that finds no marker shows as no seek at all.
        engine.seeks.clear();
        step.next ? markers.jumpToNext() : markers.jumpToPrevious();
        const std::optional<double> landed = engine.seeks.isEmpty() ? std::nullopt : std::optional(engine.seeks.last());
        EXPECT_EQ(landed, step.expected) << step.now << (step.next ? " next" : " previous");
    }
}

TEST_F(MarkersTest, WhileReversedNextIsLaterInTheMusic)
{
    addMarkerAt(10);
    addMarkerAt(20);
    engine.reversed = true;
    engine.time = 85; // the music's 0:15
    markers.jumpToNext();
    // The next marker in music time after 0:15 is at 20, which on the reversed copy is 100 − 20 =
    // 80.
    EXPECT_EQ(engine.seeks.last(), 80);
}

TEST_F(MarkersTest, RenamedAndDeletedFromTheList)
{
    addMarkerAt(10);
    addMarkerAt(20);
    // rename and remove take row indexes, and the stored markers shrink with the list.
    markers.rename(1, QStringLiteral("ブリッジ"));
    markers.remove(0);
    EXPECT_EQ(names(*markers.rows()), QStringList{QStringLiteral("ブリッジ")});
    EXPECT_EQ(memory.markers(song).size(), 1);
}

// A player session over a real engine on the null device and a five-second tone.
class SongSettingsTest : public testing::Test {
protected:
    // Library and memory share the support folder and the defaults file sits beside it, so a later
    // Library, PracticeMemory or session on this folder reads what earlier ones wrote.
    SongSettingsTest()
        : folder(freshFolder(QStringLiteral("song-settings"))), library(folder + QStringLiteral("/support")),
          memory(folder + QStringLiteral("/support")), defaults(folder + QStringLiteral("/karvel.conf"))
    {
        // Importing a five-second tone gives the session real audio; its id is the track every
        // test opens.
        library.importAudio(test::makeTone(folder, QStringLiteral("tone.wav"), {.seconds = 5}));
        song = library.tracks().last().id;
    }

    std::unique_ptr<PlayerSession> openSession()
    {
        // Each session gets a real engine from makeEngine. The wait of up to ten seconds ends once
        // the queue has loaded and the engine knows the duration.
        auto session = std::make_unique<PlayerSession>(library, &memory, PlaybackRequest{{song}, 0}, PlayerSession::makeEngine(), defaults);
        session->setShown(true);
        EXPECT_TRUE(waitUntil([&] { return !session->queue()->isLoading() && session->engine().duration() > 0; }, 10000));
        return session;
    }

    // Adds a loop from 1 to 3 s for the song; its id can be stored as the song's last loop.
    SavedLoop savedLoop() { return memory.addLoop(song, 1, 3, 5, QStringLiteral("頭")); }

    // Every field is set away from its default, so a field missed by restore or reset shows up.
    TrackSettings remembered()
    {
        TrackSettings settings;
        settings.trackID = song;
        settings.rate = 0.75;
        settings.pitchSemitones = -2;
        settings.eqGains = {1, 2, 3, 4, 5, -1, -2, -3, -4, -5};
        settings.vocalCancel = true;
        settings.channel = QStringLiteral("left");
        settings.normalize = true;
        settings.reverb = QStringLiteral("hall");
        settings.reverbMix = 55;
        settings.echo = true;
        settings.echoMix = 20;
        settings.position = 2.5;
        return settings;
    }

    QString folder;
    Library library;
    PracticeMemory memory;
    UserDefaults defaults;
    QUuid song;
};

TEST_F(SongSettingsTest, RememberedSettingsGoToTheEngineWhenTheSongOpens)
{
    TrackSettings settings = remembered();
    // With a last loop id, opening the song also sets that loop (1 to 3 s) on the engine and marks
    // its row as current.
    settings.lastLoopID = savedLoop().id;
    memory.setTrackSettings(settings);
    const auto session = openSession();
    const playback::PlaybackEngine& engine = *session->engineControls();
    EXPECT_FLOAT_EQ(engine.rate(), 0.75f);
    EXPECT_FLOAT_EQ(engine.pitchSemitones(), -2);
    for (int band = 0; band < kEqualizerBandCount; ++band)
        EXPECT_FLOAT_EQ(engine.bandGain(band), float(settings.eqGains[size_t(band)])) << band;
    EXPECT_TRUE(engine.vocalCancelEnabled());
    EXPECT_EQ(engine.channelMode(), playback::ChannelMode::leftOnly);
    EXPECT_TRUE(engine.isNormalized());
    EXPECT_EQ(engine.reverbPreset(), playback::ReverbPresetOption::hall);
    EXPECT_FLOAT_EQ(engine.reverbMix(), 55);
    EXPECT_TRUE(engine.echoEnabled());
    EXPECT_FLOAT_EQ(engine.echoMix(), 20);
    EXPECT_DOUBLE_EQ(engine.currentTime(), 2.5);
    EXPECT_EQ(session->engine().loopStart(), 1);
    EXPECT_EQ(session->engine().loopEnd(), 3);
    EXPECT_EQ(session->savedLoops()->rows()->currentRow(), 0);
    EXPECT_TRUE(session->songSettings()->wasRestored());
}

TEST_F(SongSettingsTest, APresetComesBackByItsName)
{
    const auto& presets = playback::EQPreset::presets();
    const playback::EQPreset& preset = presets.back();
    TrackSettings settings;
    settings.trackID = song;
    // Only the preset's name is stored; the gains come from the preset list when the song opens.
    settings.eqPreset = preset.name;
    memory.setTrackSettings(settings);
    const auto session = openSession();
    for (int band = 0; band < kEqualizerBandCount; ++band)
        EXPECT_FLOAT_EQ(session->engine().bandGain(band), preset.gains[size_t(band)]) << band;
    EXPECT_TRUE(session->songSettings()->wasRestored());
}

TEST_F(SongSettingsTest, ThePlaceAloneComesBackWithoutANotice)
{
    TrackSettings settings;
    settings.trackID = song;
    settings.position = 3;
    memory.setTrackSettings(settings);
    const auto session = openSession();
    EXPECT_DOUBLE_EQ(session->engine().currentTime(), 3);
    // A position on its own is restored quietly: wasRestored stays false, so no notice is raised.
    EXPECT_FALSE(session->songSettings()->wasRestored());
}

TEST_F(SongSettingsTest, AChangeIsSavedAMomentLaterAndThePlaceWhenTheSongCloses)
{
    auto session = openSession();
    session->setRate(0.5);
    session->applyPreset(1);
    // Changes are not written at once. The test waits up to five seconds for the delayed save,
    // then checks both the rate and the preset's name.
    EXPECT_FALSE(memory.trackSettings(song).has_value());
    ASSERT_TRUE(waitUntil([&] { return memory.trackSettings(song).has_value(); }, 5000));
    EXPECT_DOUBLE_EQ(memory.trackSettings(song)->rate, 0.5);
    EXPECT_EQ(memory.trackSettings(song)->eqPreset, session->presetNames().at(1));
    session->engine().seek(4);
    // The place is written when the session is destroyed, so the seek to 4 shows in memory only
    // after reset.
    session.reset();
    EXPECT_DOUBLE_EQ(memory.trackSettings(song)->position, 4);
}

TEST_F(SongSettingsTest, ThePlaceOutlivesThePlayerLeavingSightBeforeItCloses)
{
    auto session = openSession();
    session->engine().seek(3.5);
    // Hiding the player before it closes must not lose the place written at close.
    session->setShown(false);
    session.reset();
    EXPECT_DOUBLE_EQ(memory.trackSettings(song)->position, 3.5);
}

TEST_F(SongSettingsTest, WithTheSwitchOffNothingIsRestoredOrSaved)
{
    memory.setTrackSettings(remembered());
    // With the song-memory switch off in defaults, nothing remembered is applied and the change to
    // rate 2 is not stored, so the old 0.75 remains.
    SongMemorySwitch::setOnIn(defaults, false);
    auto session = openSession();
    EXPECT_FLOAT_EQ(session->engineControls()->rate(), 1);
    EXPECT_FALSE(session->engineControls()->vocalCancelEnabled());
    EXPECT_FALSE(session->songSettings()->wasRestored());
    session->setRate(2);
    session.reset();
    EXPECT_DOUBLE_EQ(memory.trackSettings(song)->rate, 0.75);
}

TEST_F(SongSettingsTest, BackToTheDefaultsClearsTheLoopAndKeepsThemForTheSong)
{
    TrackSettings settings = remembered();
    settings.lastLoopID = savedLoop().id;
    memory.setTrackSettings(settings);
    const auto session = openSession();
    // Reset puts the engine back to defaults, clears its loop and stores defaults for the song
    // with no last loop, while the stored position 2.5 is kept.
    session->songSettings()->resetToDefaults();
    EXPECT_FLOAT_EQ(session->engineControls()->rate(), 1);
    EXPECT_EQ(session->engineControls()->reverbPreset(), playback::ReverbPresetOption::off);
    EXPECT_FALSE(session->engine().loopStart().has_value());
    EXPECT_FALSE(session->songSettings()->wasRestored());
    const TrackSettings kept = *memory.trackSettings(song);
    EXPECT_DOUBLE_EQ(kept.rate, 1);
    EXPECT_FALSE(kept.vocalCancel);
    EXPECT_FALSE(kept.lastLoopID.has_value());
    EXPECT_DOUBLE_EQ(kept.position, 2.5);
}

// A window may take its practice memory down before its player: the player writes what it holds
// first and never reaches the memory afterwards (the sanitizer build catches a late reach).
TEST_F(SongSettingsTest, APlayerOutlivingItsMemoryWritesFirstAndLetsGo)
{
    auto early = std::make_unique<PracticeMemory>(folder + QStringLiteral("/support"));
    auto session = std::make_unique<PlayerSession>(library, early.get(), PlaybackRequest{{song}, 0},
                                                   PlayerSession::makeEngine(), defaults);
    session->setShown(true);
    ASSERT_TRUE(waitUntil([&] { return !session->queue()->isLoading() && session->engine().duration() > 0; }, 10000));
    session->setRate(0.5);
    // Destroying the memory first makes the session write rate 0.5; the later change to 0.75 is
    // never written because the session no longer reaches that memory.
    early.reset();
    session->setRate(0.75);
    session.reset();

    // A fresh PracticeMemory on the same folder reads back only what was written.
    PracticeMemory reread(folder + QStringLiteral("/support"));
    ASSERT_TRUE(reread.trackSettings(song).has_value());
    EXPECT_DOUBLE_EQ(reread.trackSettings(song)->rate, 0.5);
}

// The click is the learner's tool, not the song's: its switch and level outlast the session.
TEST_F(SongSettingsTest, TheClickSwitchAndLevelComeBackInTheNextSession)
{
    {
        // This first session closes at the end of the block; the next one is new but uses the same
        // defaults and memory.
        const auto session = openSession();
        EXPECT_FALSE(session->engineControls()->clickEnabled());
        session->engineControls()->setClickEnabled(true);
        session->engineControls()->setClickVolume(0.3f);
    }
    const auto session = openSession();
    EXPECT_TRUE(session->engineControls()->clickEnabled());
    EXPECT_FLOAT_EQ(session->engineControls()->clickVolume(), 0.3f);
}

TEST_F(SongSettingsTest, TheChosenMeterSurvivesARestart)
{
    // Index 2 is stored in the library as six-eight. A new Library on the same folder shows it
    // reached storage, and a session over that library reads the index back.
    openSession()->song()->setMeterIndex(2);
    Library restarted(folder + QStringLiteral("/support"));
    EXPECT_EQ(restarted.tracks().last().meter, TrackMeter::sixEight);
    PlayerSession session(restarted, &memory, PlaybackRequest{{song}, 0}, PlayerSession::makeEngine(), defaults);
    EXPECT_EQ(session.song()->meterIndex(), 2);
}

TEST_F(SongSettingsTest, DrillPassesAndTimePlayedReachThePracticeLog)
{
    const SavedLoop saved = memory.addLoop(song, 1, 1.3, 5, QStringLiteral("頭"));
    struct Case {
        bool onSavedLoop;
        double rate;
    };
    // One drill runs on an unsaved loop at rate 0.5 and one on the saved loop 1–1.3 at rate 1.
    // Each session is closed before the next, so its practice is logged.
    for (const Case& drilled : {Case{false, 0.5}, Case{true, 1}}) {
        auto session = openSession();
        session->setRate(drilled.rate);
        if (drilled.onSavedLoop)
            session->savedLoops()->apply(0);
        else
            session->engine().setLoop(2, 2.2);
        DrillControl& drill = *session->drill();
        // Two passes, with the trainer starting at 70% and stepping 10% after every pass, so the
        // passes run at 70% and then 80% of the set rate.
        drill.setPasses(2);
        drill.setTrainerOn(true);
        drill.setTrainerStartPercent(70);
        drill.setTrainerStepPercent(10);
        drill.setTrainerEveryPasses(1);
        drill.setDrilling(true);
        ASSERT_TRUE(waitUntil([&] { return session->engine().isPlaying(); }, 5000));
        // The drill starts playback and then stops on its own after the last pass.
        ASSERT_TRUE(waitUntil([&] { return !session->engine().isPlaying(); }, 10000)) << "the drill stops at A";
        session.reset();
    }
    const QList<PracticeMemory::PracticeTotal> days = memory.practiceDays(song, QDate::currentDate(), 1);
    ASSERT_EQ(days.size(), 1);
    EXPECT_GT(days[0].seconds, 0.5) << "two passes of each loop were played";
    // The unsaved loop is logged with no id and the saved loop with its id, each with 2 passes and
    // a figure matching the last pass's speed: 80% of 0.5 is 40 and 80% of 1 is 80.
    EXPECT_EQ(days[0].loops, (QList<LoopPractice>{{std::nullopt, 2, 40}, {saved.id, 2, 80}}));
}

TEST_F(SongSettingsTest, APracticeLogThatCannotBeWrittenIsToldAndKeptForTheNextWrite)
{
    auto session = openSession();
    const QString log = folder + QStringLiteral("/support/practice-log.json");
    QFile::remove(log);
    // A folder where the log file goes makes writing the log fail.
    ASSERT_TRUE(QDir().mkpath(log)) << "a folder in the file's place";
    session->engine().play();
    ASSERT_TRUE(waitUntil([&] { return session->engine().currentTime() > 0.3; }, 5000));
    // Hiding the player tries to write the log, and the failure is reported through saveError.
    session->setShown(false);
    EXPECT_FALSE(session->practiceLog()->saveError().isEmpty());
    // With the folder gone, the time kept from the failed write is written when the session
    // closes.
    ASSERT_TRUE(QDir(log).removeRecursively());
    session.reset();
    const QList<PracticeMemory::PracticeTotal> days = memory.practiceDays(song, QDate::currentDate(), 1);
    ASSERT_EQ(days.size(), 1);
    EXPECT_GT(days[0].seconds, 0.2);
}

// Each field differs from a default-constructed setup, so a round trip that drops a field fails
// the equality check.
DrillSetup unusualDrill()
{
    DrillSetup setup;
    setup.passes = 5;
    setup.playOnAfterLastPass = true;
    setup.gapSeconds = 1.5;
    setup.echoGap = true;
    setup.countInClicks = 4;
    setup.countInEveryPass = false;
    setup.countInAtSongTempo = false;
    setup.countInBpm = 120;
    setup.trainerOn = true;
    setup.trainerStartPercent = 65;
    setup.trainerStepPercent = 3;
    setup.trainerEveryPasses = 4;
    setup.trainerTargetPercent = 110;
    return setup;
}

TEST(DrillOptionsTest, TheOptionsAsOfferedAndAsKeptCarryTheSameDrill)
{
    const DrillSetup setup = unusualDrill();
    DrillOptions kept;
    kept.loopID = makeUuid();
    // Converting keeps the loop id from the kept options. It maps passes to repeats, playing on
    // after the last pass to "playOn", and a count-in on the first pass only to countInFirstOnly.
    const DrillOptions options = drillOptionsFrom(setup, kept);
    EXPECT_EQ(options.loopID, kept.loopID);
    EXPECT_EQ(options.repeats, 5);
    EXPECT_EQ(options.after, QStringLiteral("playOn"));
    EXPECT_TRUE(options.countInFirstOnly);
    EXPECT_DOUBLE_EQ(options.countInBpm, 120);
    EXPECT_NO_THROW(requireValidDrillOptions(options));
    EXPECT_EQ(drillSetupFrom(options), setup);

    DrillSetup atSongTempo;
    // A default setup counts in at the song's tempo, which is stored as bpm 0, and it still
    // round-trips.
    EXPECT_DOUBLE_EQ(drillOptionsFrom(atSongTempo, {}).countInBpm, 0) << "0 counts in at the song's tempo";
    EXPECT_EQ(drillSetupFrom(drillOptionsFrom(atSongTempo, {})), atSongTempo);
}

TEST_F(SongSettingsTest, TheDrillOptionsOutliveClosingTheSong)
{
    auto session = openSession();
    session->drill()->setSetup(unusualDrill());
    session.reset();
    // Closing the session stores the drill setup under the song with no loop, and the next session
    // brings it back.
    EXPECT_EQ(memory.drillOptions(song, std::nullopt).repeats, 5);
    session = openSession();
    EXPECT_EQ(session->drill()->setup(), unusualDrill());
}

TEST_F(SongSettingsTest, ASavedLoopBringsBackItsOwnDrillOptions)
{
    const QUuid loopID = savedLoop().id;
    const auto session = openSession();
    DrillControl& drill = *session->drill();
    // The wait for the loop to show as in use makes the drill changes that follow belong to that
    // loop.
    session->savedLoops()->apply(0);
    ASSERT_TRUE(waitUntil([&] { return session->savedLoops()->inUseLoopID() == loopID; }, 5000));
    drill.setPasses(3);
    drill.setGapSeconds(2);
    // Setting a different A–B leaves the saved loop, and waiting until nothing is in use makes the
    // change to 7 passes belong to the song.
    session->engine().setLoop(3.5, 4.5);
    ASSERT_TRUE(waitUntil([&] { return !session->savedLoops()->inUseLoopID(); }, 5000));
    drill.setPasses(7);
    // Reapplying the loop brings back its own 3 passes and 2 s gap, while the song keeps 7.
    session->savedLoops()->apply(0);
    EXPECT_EQ(drill.passes(), 3);
    EXPECT_DOUBLE_EQ(drill.gapSeconds(), 2);
    EXPECT_EQ(memory.drillOptions(song, std::nullopt).repeats, 7) << "the change on the current A–B is the song's";
    EXPECT_EQ(memory.drillOptions(song, loopID).repeats, 3);
}

} // namespace
} // namespace karvel
