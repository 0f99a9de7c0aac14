/*
 * Tests DrillControl, which turns drill options into a dsp::Drill handed to the engine through
 * setDrill and holds those options to their ranges. It also reports pass and trainer speed as
 * status text, loops lyric lines, and runs a line-by-line drill that moves the A-B loop on each
 * time the engine stops at A. A fake engine records every drill and lets each test play the
 * engine's side, reporting the pass heard and the stop at A. The fixture starts every test on a
 * 12-second track looped from 2 to 6.
 */
#include "FakeTransportEngine.h"
#include "ui/playback/DrillControl.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace karvel {
namespace {

// The fake transport with the engine's drill: it keeps every drill handed to it and lets a test
// say that the drill stopped at A or moved to a pass.
class FakeDrillEngine : public test::FakeTransportEngine, public DrillTransport {
public:
    // Every call is kept, std::nullopt included for no drill, and the pass count goes back to 0 as
    // each new drill begins.
    void setDrill(std::optional<dsp::Drill> drill) override
    {
        drills.push_back(std::move(drill));
        pass = 0;
    }
    int drillPass() const override { return pass; }
    double drillSpeedPercent() const override
    {
        // With no drill, or a cleared one, the speed is 100; otherwise it is the drill's speed
        // factor for the current pass, taken as pass 1 before any pass is heard, so a start of 60
        // gives 60 at pass 0 and at pass 1.
        return drills.empty() || !drills.back() ? 100.0 : 100 * drills.back()->speedFactor(std::max(1, pass));
    }
    void setDrillPassChangedHandler(std::function<void()> handler) override { passChanged = std::move(handler); }
    void setDrillStoppedHandler(std::function<void()> handler) override { stopped = std::move(handler); }

    // Calls the handler installed through setDrillPassChangedHandler; with none installed, calling
    // the empty std::function throws bad_function_call.
    void hearPass(int heard)
    {
        pass = heard;
        passChanged();
    }
    // The last pass ended: the engine pauses at A and says so.
    void stopAtA()
    {
        playing = false;
        stopped();
    }

    std::vector<std::optional<dsp::Drill>> drills;
    int pass = 0;
    std::function<void()> passChanged;
    std::function<void()> stopped;
};

class DrillControlTest : public testing::Test {
protected:
    // The same object is passed as both transport and drill transport, along with a lambda that
    // reads songBpm at call time, so a test can change songBpm between drills.
    DrillControlTest() : control(engine, engine, [this] { return songBpm; })
    {
        engine.trackDuration = 12;
        engine.setLoop(2, 6);
    }

    // Valid only once a drill has been handed over and the last one handed over is not empty.
    const dsp::Drill& lastDrill() const { return *engine.drills.back(); }
    std::pair<double, double> loop() const { return {*engine.start, *engine.end}; }

    FakeDrillEngine engine;
    std::optional<double> songBpm;
    // Declared after engine and songBpm, so both exist when control is built from them, since
    // members are initialised in declaration order.
    DrillControl control;
};

TEST_F(DrillControlTest, TheOptionsBecomeTheDrillHandedToTheEngine)
{
    control.setPasses(10);
    control.setPlayOnAfterLastPass(true);
    control.setGapSeconds(2.5);
    control.setEchoGap(true);
    control.setCountInClicks(4);
    control.setCountInEveryPass(false);
    control.setTrainerOn(true);
    control.setTrainerStartPercent(60);
    control.setTrainerStepPercent(10);
    control.setTrainerEveryPasses(3);
    control.setTrainerTargetPercent(100);
    // Setting options alone hands the engine nothing.
    EXPECT_TRUE(engine.drills.empty()) << "nothing is drilled before the switch";

    control.setDrilling(true);
    ASSERT_EQ(engine.drills.size(), 1u);
    const dsp::Drill& drill = lastDrill();
    EXPECT_EQ(drill.passes, 10);
    EXPECT_TRUE(drill.playOnAfterLastPass);
    EXPECT_DOUBLE_EQ(drill.gapSeconds, 2.5);
    EXPECT_TRUE(drill.echoGap);
    EXPECT_EQ(drill.countIn.clicks, 4);
    EXPECT_FALSE(drill.countIn.everyPass);
    ASSERT_TRUE(drill.trainer);
    // A trainer starting at 60 and stepping 10 every 3 passes runs passes 1–3 at 0.6 and 4–6 at
    // 0.7, and the target of 100 caps it, so pass 99 is 1.0.
    EXPECT_DOUBLE_EQ(drill.speedFactor(1), 0.6);
    EXPECT_DOUBLE_EQ(drill.speedFactor(4), 0.7);
    EXPECT_DOUBLE_EQ(drill.speedFactor(99), 1.0);

    control.setDrilling(false);
    EXPECT_FALSE(engine.drills.back()) << "stopping hands the engine no drill";
}

TEST_F(DrillControlTest, TheCountInFollowsTheSongsTempoOrTheOneSet)
{
    struct Case {
        std::optional<double> songBpm;
        bool atSongTempo;
        double expectedBpm;
        bool followsSpeed;
    };
    // Following the song tempo uses the song's BPM, or the CountIn default when the song has none,
    // and then follows playback speed; otherwise the set 90 BPM is used and does not follow speed.
    for (const Case& c : {Case{128, true, 128, true}, Case{std::nullopt, true, dsp::CountIn::kDefaultBpm, true},
                          Case{128, false, 90, false}, Case{std::nullopt, false, 90, false}}) {
        songBpm = c.songBpm;
        control.setCountInClicks(2);
        control.setCountInBpm(90);
        control.setCountInAtSongTempo(c.atSongTempo);
        control.setDrilling(true);
        EXPECT_DOUBLE_EQ(lastDrill().countIn.bpm, c.expectedBpm);
        EXPECT_EQ(lastDrill().countIn.followsSpeed, c.followsSpeed);
        control.setDrilling(false);
    }
}

TEST_F(DrillControlTest, AChangeWhileDrillingIsAppliedAtOnce)
{
    control.setDrilling(true);
    control.setGapSeconds(3);
    // Changing an option while drilling hands the engine a second drill at once.
    ASSERT_EQ(engine.drills.size(), 2u);
    EXPECT_DOUBLE_EQ(lastDrill().gapSeconds, 3);
    control.setGapSeconds(3);
    EXPECT_EQ(engine.drills.size(), 2u) << "the same value is no change";
}

TEST_F(DrillControlTest, OptionsOutOfRangeAreHeldToWhatTheDrillOffers)
{
    control.setGapSeconds(25);
    EXPECT_DOUBLE_EQ(control.gapSeconds(), dsp::Drill::kLongestGapSeconds);
    // A NaN gap is held to 0.
    control.setGapSeconds(std::nan(""));
    EXPECT_DOUBLE_EQ(control.gapSeconds(), 0);
    control.setCountInClicks(12);
    EXPECT_EQ(control.countInClicks(), dsp::CountIn::kMostClicks);
    // A pass count of -3 becomes kEndless.
    control.setPasses(-3);
    EXPECT_EQ(control.passes(), dsp::Drill::kEndless);
    // A pass interval of 0 becomes 1.
    control.setTrainerEveryPasses(0);
    EXPECT_EQ(control.trainerEveryPasses(), 1);
}

TEST_F(DrillControlTest, TheStatusShowsThePassAndTheTrainersSpeed)
{
    QSignalSpy statusChanges(&control, &DrillControl::statusChanged);
    control.setPasses(10);
    control.setTrainerOn(true);
    control.setTrainerStartPercent(60);
    control.setTrainerStepPercent(5);
    control.setTrainerEveryPasses(1);
    control.setDrilling(true);
    EXPECT_EQ(control.status(), QString()) << "nothing before the first pass";
    // Cleared so that only the signal from the pass heard below is counted.
    statusChanges.clear();
    engine.hearPass(3);
    EXPECT_EQ(statusChanges.count(), 1);
    // Starting at 60 and stepping 5 every pass, pass 3 runs at 60 + 2 × 5 = 70%.
    EXPECT_EQ(control.status(), QStringLiteral("3回目 / 10・速度 70%"));
    // With endless passes and the trainer off, only the pass number remains in the status.
    control.setPasses(0);
    control.setTrainerOn(false);
    engine.hearPass(3);
    EXPECT_EQ(control.status(), QStringLiteral("3回目"));
}

TEST_F(DrillControlTest, ALyricLineIsLoopedToTheNextLineOrTheSongsEnd)
{
    const QList<double> starts{1, 5, 9};
    control.loopLine(starts, 1);
    EXPECT_EQ(loop(), (std::pair{5.0, 9.0}));
    EXPECT_DOUBLE_EQ(engine.time, 5);
    control.loopLine(starts, 2);
    // The last line runs to the track duration, 12.
    EXPECT_EQ(loop(), (std::pair{9.0, 12.0}));
    control.loopLine(starts, 3);
    // An index past the last line leaves the loop as it was.
    EXPECT_EQ(loop(), (std::pair{9.0, 12.0})) << "no such line";

    engine.reversed = true;
    control.loopLine(starts, 1);
    // On a reversed track, times are mirrored against the duration of 12, so the line from 5 to 9
    // becomes 12 − 9 = 3 to 12 − 5 = 7.
    EXPECT_EQ(loop(), (std::pair{3.0, 7.0})) << "on the reversed copy's scale";
}

TEST_F(DrillControlTest, TheSongIsDrilledLineByLineUntilTheLast)
{
    control.setEchoGap(true);
    // Index 0 is shown as line number 1; with passes left at endless, each line gets a fixed pass
    // count instead.
    control.drillLineByLine({1, 5, 9}, 0);
    EXPECT_TRUE(control.isDrilling());
    EXPECT_EQ(control.lineNumber(), 1);
    EXPECT_EQ(loop(), (std::pair{1.0, 5.0}));
    EXPECT_TRUE(engine.playing);
    EXPECT_EQ(lastDrill().passes, DrillSetup::kLinePassesWhenEndless);
    EXPECT_FALSE(lastDrill().playOnAfterLastPass);
    EXPECT_TRUE(lastDrill().echoGap);
    engine.hearPass(2);
    EXPECT_EQ(control.status(), QStringLiteral("1行目 / 3・2回目 / 2"));

    // Each stop at A moves the loop to the next line, hands over a new drill and plays again.
    engine.stopAtA();
    EXPECT_EQ(control.lineNumber(), 2);
    EXPECT_EQ(loop(), (std::pair{5.0, 9.0}));
    EXPECT_TRUE(engine.playing);
    ASSERT_TRUE(engine.drills.back());

    engine.stopAtA();
    EXPECT_EQ(loop(), (std::pair{9.0, 12.0}));
    EXPECT_EQ(control.lineNumber(), 3);

    // A stop at A on the last line ends the whole drill: no drill, and not playing.
    engine.stopAtA();
    EXPECT_FALSE(control.isDrilling());
    EXPECT_FALSE(control.isLineByLine());
    EXPECT_FALSE(engine.drills.back());
    EXPECT_FALSE(engine.playing);
}

TEST_F(DrillControlTest, ALineDrillKeepsTheRepeatsSetAndEndsWhenStoppedOrAnotherSongComes)
{
    control.setPasses(4);
    control.setPlayOnAfterLastPass(true);
    control.drillLineByLine({1, 5, 9}, 1);
    EXPECT_EQ(lastDrill().passes, 4);
    // Play-on stays off for every line, so the engine stops at A and the control can move to the
    // next line.
    EXPECT_FALSE(lastDrill().playOnAfterLastPass) << "the next line follows the last pass";

    control.setDrilling(false);
    const size_t handed = engine.drills.size();
    engine.stopAtA();
    EXPECT_EQ(engine.drills.size(), handed) << "a plain drill stopping moves to no line";
    EXPECT_EQ(loop(), (std::pair{5.0, 9.0}));

    control.drillLineByLine({1, 5, 9}, 0);
    // A track about to load ends the line drill and hands the engine no drill.
    control.trackWillLoad();
    EXPECT_FALSE(control.isDrilling());
    EXPECT_FALSE(engine.drills.back());
}

TEST_F(DrillControlTest, EachPassHeardToItsEndIsToldWithItsTrainerSpeed)
{
    control.setPasses(3);
    control.setTrainerOn(true);
    control.setTrainerStartPercent(60);
    control.setTrainerStepPercent(10);
    control.setTrainerEveryPasses(1);
    QSignalSpy ended(&control, &DrillControl::passEnded);
    control.setDrilling(true);
    engine.hearPass(1);
    EXPECT_EQ(ended.count(), 0) << "the first pass has only begun";
    engine.hearPass(2);
    // A change of options mid-pass hands over a new drill, which restarts the pass count and drops
    // the pass that was playing.
    control.setGapSeconds(1);
    for (const int pass : {1, 2, 3})
        engine.hearPass(pass);
    engine.stopAtA();
    QList<double> speeds;
    for (const QList<QVariant>& signal : ended)
        speeds.append(signal[0].toDouble());
    // Hearing pass 2 ends pass 1 at 60; after the change, passes 1 and 2 end at 60 and 70, and the
    // stop at A ends pass 3 at 80.
    EXPECT_EQ(speeds, (QList<double>{60, 60, 70, 80})) << "the pass cut short by a change of options is not counted";

    control.setDrilling(false);
    engine.stopAtA();
    // With the drill off, a stop at A reports no further pass.
    EXPECT_EQ(ended.count(), 4) << "nothing is drilled";
}

} // namespace
} // namespace karvel
