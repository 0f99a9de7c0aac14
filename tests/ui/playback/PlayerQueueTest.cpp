/*
 * Tests PlayerQueue, which plays a list of library track ids through a TransportEngine. start
 * loads the requested track; next, previous and end of track move by the repeat and shuffle rules;
 * seeks step five seconds within the track's stored duration. Load errors, unresolved ids and
 * deleted tracks are covered as well. Every test uses a QueueLibrary fixture and
 * FakeTransportEngine, with the engine's callbacks standing in for system events.
 */
#include "ui/playback/ABLoopControl.h"
#include "FakeTransportEngine.h"
#include "ui/playback/PlayerQueue.h"
#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace karvel {
namespace {

using Repeat = PlayerQueue::RepeatMode;
// The three ways a step is triggered: the queue's own next and previous, or the engine reporting
// that the track finished.
enum class Action { next, previous, finished };

struct StepCase {
    const char* name;
    int tracks;
    int index;
    Repeat repeat;
    Action action;
    double time;
    int expectedIndex;
    // Whether exactly the expected track's path, and nothing else, must have been loaded by the
    // step.
    bool expectLoad;
    bool expectPlaying;
    bool expectRestart; // seek(0) on the same track
};

class QueueStep : public testing::TestWithParam<StepCase> {};

// Repeat mode is only reachable by cycling, so this steps until the wanted mode comes round.
void cycleTo(PlayerQueue& queue, Repeat mode)
{
    while (queue.repeatMode() != mode)
        queue.cycleRepeatMode();
}

TEST_P(QueueStep, MovesAndPlaysByTheTransportRules)
{
    const StepCase& step = GetParam();
    test::QueueLibrary fixture(step.tracks);
    test::FakeTransportEngine engine;
    PlayerQueue queue(*fixture.library, engine, {fixture.ids(), step.index});
    queue.start();
    cycleTo(queue, step.repeat);
    // Clearing the load made by start leaves only what the step itself loads.
    engine.loadedPaths.clear();
    // Sets the position that previous uses to choose between restarting the track and moving back.
    engine.time = step.time;

    switch (step.action) {
    case Action::next:
        queue.playNext();
        break;
    case Action::previous:
        queue.playPrevious();
        break;
    case Action::finished:
        engine.callbacks.didFinishPlaying();
        break;
    }

    EXPECT_EQ(queue.currentIndex(), step.expectedIndex);
    EXPECT_EQ(engine.loadedPaths, step.expectLoad ? QStringList{fixture.pathOf(step.expectedIndex)} : QStringList{});
    EXPECT_EQ(engine.isPlaying(), step.expectPlaying);
    EXPECT_EQ(engine.seeks, step.expectRestart ? QList<double>{0} : QList<double>{});
}

INSTANTIATE_TEST_SUITE_P(
    Rules, QueueStep,
    testing::Values(
        StepCase{"OneTrackNextDoesNothing", 1, 0, Repeat::off, Action::next, 0, 0, false, false, false},
        StepCase{"OneTrackPreviousRestarts", 1, 0, Repeat::off, Action::previous, 1, 0, false, false, true},
        StepCase{"OneTrackEndStaysFinishedWithRepeatOff", 1, 0, Repeat::off, Action::finished, 10, 0, false, false, false},
        StepCase{"OneTrackEndRestartsWithRepeatAll", 1, 0, Repeat::all, Action::finished, 10, 0, false, true, true},
        StepCase{"OneTrackEndRestartsWithRepeatOne", 1, 0, Repeat::one, Action::finished, 10, 0, false, true, true},
        StepCase{"NextMovesOn", 3, 0, Repeat::off, Action::next, 0, 1, true, true, false},
        StepCase{"NextOnTheLastWrapsWhateverTheRepeat", 3, 2, Repeat::off, Action::next, 0, 0, true, true, false},
        StepCase{"RepeatOneLeavesNextAlone", 3, 0, Repeat::one, Action::next, 0, 1, true, true, false},
        StepCase{"PreviousAtThreeSecondsMovesBack", 3, 1, Repeat::off, Action::previous, 3.0, 0, true, true, false},
        StepCase{"PreviousAfterThreeSecondsRestarts", 3, 1, Repeat::off, Action::previous, 3.1, 1, false, false, true},
        StepCase{"PreviousOnTheFirstWraps", 3, 0, Repeat::off, Action::previous, 0, 2, true, true, false},
        StepCase{"EndOfAMiddleTrackPlaysTheNext", 3, 1, Repeat::off, Action::finished, 10, 2, true, true, false},
        StepCase{"EndOfTheLastStopsWithRepeatOff", 3, 2, Repeat::off, Action::finished, 10, 2, false, false, false},
        StepCase{"EndOfTheLastWrapsWithRepeatAll", 3, 2, Repeat::all, Action::finished, 10, 0, true, true, false},
        StepCase{"EndWithRepeatOneReplaysTheTrack", 3, 1, Repeat::one, Action::finished, 10, 1, false, true, true}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST(PlayerQueue, OpeningLoadsTheStartTrackWithoutPlaying)
{
    test::QueueLibrary fixture(3);
    test::FakeTransportEngine engine;
    PlayerQueue queue(*fixture.library, engine, {fixture.ids(), 1});
    queue.start();
    EXPECT_EQ(engine.loadedPaths, QStringList{fixture.pathOf(1)});
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.nowPlayingTitle, "Song 2");
    // The position text is one-based, so index 1 of 3 shows "2 / 3曲".
    EXPECT_EQ(queue.positionText(), QStringLiteral("2 / 3曲"));
}

TEST(PlayerQueue, SystemNextAndPreviousReachTheQueue)
{
    test::QueueLibrary fixture(3);
    test::FakeTransportEngine engine;
    PlayerQueue queue(*fixture.library, engine, {fixture.ids(), 0});
    queue.start();
    // These callbacks are installed by start.
    engine.callbacks.requestNextTrack();
    EXPECT_EQ(queue.currentIndex(), 1);
    engine.callbacks.requestPreviousTrack();
    EXPECT_EQ(queue.currentIndex(), 0);
}

TEST(PlayerQueue, ShuffleStartsAtTheCurrentTrackAndHoldsEveryTrackOnce)
{
    test::QueueLibrary fixture(5);
    test::FakeTransportEngine engine;
    PlayerQueue queue(*fixture.library, engine, {fixture.ids(), 2});
    queue.start();
    for (int round = 0; round < 20; ++round) {
        queue.toggleShuffle();
        ASSERT_TRUE(queue.isShuffled());
        QList<int> order = queue.shuffledOrder();
        // The shuffled order begins at the current track and, once sorted, holds each index 0–4
        // exactly once; next goes to its second entry, and twenty rounds reshuffle to cover
        // different random orders.
        ASSERT_EQ(order.first(), queue.currentIndex());
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, (QList<int>{0, 1, 2, 3, 4}));
        queue.playNext();
        EXPECT_EQ(queue.currentIndex(), queue.shuffledOrder().at(1));
        queue.toggleShuffle();
    }
}

TEST(PlayerQueue, ShuffleOffContinuesInNaturalOrderFromTheCurrentTrack)
{
    test::QueueLibrary fixture(5);
    test::FakeTransportEngine engine;
    PlayerQueue queue(*fixture.library, engine, {fixture.ids(), 0});
    queue.start();
    queue.toggleShuffle();
    queue.playNext();
    const int current = queue.currentIndex();
    queue.toggleShuffle();
    queue.playNext();
    // With shuffle off again, next goes to the natural successor of whatever track shuffle
    // reached, wrapping at 5.
    EXPECT_EQ(queue.currentIndex(), (current + 1) % 5);
}

struct SeekCase {
    const char* name;
    bool forward;
    double time;
    double expected;
};

class QueueSeek : public testing::TestWithParam<SeekCase> {};

TEST_P(QueueSeek, StepsFiveSecondsWithinTheStoredDuration)
{
    test::QueueLibrary fixture(1, 100);
    test::FakeTransportEngine engine;
    engine.trackDuration = 250; // the engine's own figure is not the bound
    PlayerQueue queue(*fixture.library, engine, {fixture.ids(), 0});
    queue.start();
    engine.time = GetParam().time;
    GetParam().forward ? queue.seekForward() : queue.seekBackward();
    // The bound is 100 here, not the engine's 250: 98 + 5 is held to 100 and 3 − 5 to 0.
    EXPECT_EQ(engine.seeks, QList<double>{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(Bounds, QueueSeek,
                         testing::Values(SeekCase{"ForwardInside", true, 50, 55}, SeekCase{"ForwardNearTheEnd", true, 98, 100},
                                         SeekCase{"BackwardInside", false, 50, 45},
                                         SeekCase{"BackwardNearTheStart", false, 3, 0}),
                         [](const testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

TEST(PlayerQueue, ATrackWithoutAudioRaisesTheLoadErrorAndTheOthersStayPlayable)
{
    test::QueueLibrary fixture(3);
    QList<Track> tracks = fixture.library->tracks();
    // With its bookmark data removed, track 1 cannot be loaded, so start sets the
    // audioNotDownloaded description as the load error and loads nothing.
    tracks[1].bookmarkData.reset();
    fixture.library->setTracks(tracks);
    test::FakeTransportEngine engine;
    PlayerQueue queue(*fixture.library, engine, {fixture.ids(), 1});
    queue.start();
    EXPECT_EQ(queue.loadError(), LibraryError(LibraryError::audioNotDownloaded).description());
    EXPECT_TRUE(engine.loadedPaths.isEmpty());
    queue.clearLoadError();
    EXPECT_FALSE(queue.loadError().has_value());
    // Next from the failed track still loads and plays track 2.
    queue.playNext();
    EXPECT_EQ(engine.loadedPaths, QStringList{fixture.pathOf(2)});
    EXPECT_TRUE(engine.isPlaying());
}

TEST(PlayerQueue, AnEngineLoadFailureRaisesTheAlertAndKeepsThePosition)
{
    test::QueueLibrary fixture(2);
    test::FakeTransportEngine engine;
    engine.failingPaths.insert(fixture.pathOf(1));
    PlayerQueue queue(*fixture.library, engine, {fixture.ids(), 0});
    queue.start();
    queue.playNext();
    // The engine's failure message becomes the load error, while the index stays on the failed
    // track.
    EXPECT_EQ(queue.loadError(), QStringLiteral("読めません"));
    EXPECT_EQ(queue.currentIndex(), 1);
    EXPECT_FALSE(engine.isPlaying());
}

TEST(PlayerQueue, IdsThatNoLongerResolveAreSkipped)
{
    test::QueueLibrary fixture(3);
    const QList<QUuid> ids = fixture.ids();
    // The middle id resolves to no track, so the queue holds 2 tracks and start index 1 falls on
    // ids[2].
    PlaybackRequest request{{ids[0], QUuid::createUuid(), ids[2]}, 1};
    test::FakeTransportEngine engine;
    PlayerQueue queue(*fixture.library, engine, request);
    queue.start();
    EXPECT_EQ(queue.count(), 2);
    EXPECT_EQ(engine.loadedPaths, QStringList{fixture.pathOf(2)});

    // Deleting a library track shrinks the live queue; with one track left there is no position
    // text and nothing to shuffle.
    fixture.library->deleteTrack(ids[0]);
    EXPECT_EQ(queue.count(), 1);
    EXPECT_EQ(queue.positionText(), QString());
    EXPECT_FALSE(queue.canShuffle());
    EXPECT_FALSE(queue.hasCurrentTrack()); // both the current and the start position are past the end
}

TEST(PlayerQueue, AnEmptyQueueHasNoCurrentTrackAndIgnoresEveryAction)
{
    test::QueueLibrary fixture(0);
    test::FakeTransportEngine engine;
    // The only id resolves to nothing in an empty library, so every action below must do nothing.
    PlayerQueue queue(*fixture.library, engine, {{QUuid::createUuid()}, 0});
    queue.start();
    queue.playNext();
    queue.playPrevious();
    queue.seekForward();
    engine.callbacks.didFinishPlaying();
    EXPECT_FALSE(queue.hasCurrentTrack());
    EXPECT_TRUE(engine.loadedPaths.isEmpty());
}

TEST(PlayerQueue, AStaleLoadCompletionIsIgnored)
{
    test::QueueLibrary fixture(3);
    test::FakeTransportEngine engine;
    engine.holdLoads = true;
    PlayerQueue queue(*fixture.library, engine, {fixture.ids(), 0});
    queue.start();
    queue.playNext();
    queue.playNext();
    // Three held loads, one from start and one from each next; completing the middle one, which is
    // no longer current, must not start playback.
    ASSERT_EQ(engine.heldLoads.size(), 3);
    EXPECT_TRUE(queue.isLoading());
    engine.heldLoads[1](std::nullopt);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_TRUE(queue.isLoading());
    engine.heldLoads[2](std::nullopt);
    // Only the completion for the latest requested track plays and ends the loading state.
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_FALSE(queue.isLoading());
    EXPECT_EQ(engine.nowPlayingTitle, "Song 3");
}

TEST(PlayerQueue, ChangingTrackKeepsTheLoopAndDropsThePendingAPoint)
{
    test::QueueLibrary fixture(2);
    test::FakeTransportEngine engine;
    PlayerQueue queue(*fixture.library, engine, {fixture.ids(), 0});
    ABLoopControl loop(engine);
    // trackWillLoad clears a half-set loop, while a finished A-B loop stays on the engine across
    // the change of track.
    QObject::connect(&queue, &PlayerQueue::trackWillLoad, &loop, &ABLoopControl::clearPendingStart);
    queue.start();
    engine.time = 30;
    loop.setA();
    engine.time = 45;
    loop.setB();
    queue.playNext();
    EXPECT_FALSE(loop.pendingLoopStart().has_value());
    EXPECT_EQ(engine.loopStart(), 30);
    EXPECT_EQ(engine.loopEnd(), 45);
}

TEST(PlayerQueue, TogglePlaybackAndFinishStopTheEngine)
{
    test::QueueLibrary fixture(1);
    test::FakeTransportEngine engine;
    PlayerQueue queue(*fixture.library, engine, {fixture.ids(), 0});
    queue.start();
    queue.togglePlayback();
    EXPECT_TRUE(engine.isPlaying());
    queue.togglePlayback();
    EXPECT_FALSE(engine.isPlaying());
    queue.finish();
    EXPECT_TRUE(engine.stopped);
    // finish stops the engine and leaves the finished callback empty, so a late end-of-track
    // report has nothing to call.
    EXPECT_FALSE(engine.callbacks.didFinishPlaying);
}

// A player left for another tab and brought back is where it was: no new load, the same place.
TEST(PlayerQueue, ASuspendedQueueComesBackToItsPlaceWithoutReloading)
{
    test::QueueLibrary fixture(1);
    test::FakeTransportEngine engine;
    PlayerQueue queue(*fixture.library, engine, {fixture.ids(), 0});
    queue.start();
    engine.seek(4.5);
    engine.play();
    queue.suspend();
    // suspend stops the engine and unhooks the callbacks; the second start hooks them up again,
    // keeps the single load and seeks back to 4.5 even though the engine was reset to 0.
    EXPECT_TRUE(engine.stopped);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(engine.callbacks.didFinishPlaying);
    // Resetting the engine's time shows that the position comes from the queue, not the engine.
    engine.time = 0;
    queue.start();
    EXPECT_EQ(engine.loadedPaths.size(), 1);
    EXPECT_EQ(engine.currentTime(), 4.5);
    EXPECT_TRUE(engine.callbacks.didFinishPlaying);
}

TEST(PlayerQueue, PlaysTheFirstTrackAtOnceOnlyWhenTheRequestAsks)
{
    for (const bool autoplay : {false, true}) {
        test::QueueLibrary fixture(2);
        test::FakeTransportEngine engine;
        // The request starts at index 1, and autoplay decides whether the first load is followed
        // by play.
        PlaybackRequest request{fixture.ids(), 1};
        request.autoplay = autoplay;
        PlayerQueue queue(*fixture.library, engine, request);
        queue.start();
        EXPECT_EQ(engine.isPlaying(), autoplay);
    }
}

} // namespace
} // namespace karvel
