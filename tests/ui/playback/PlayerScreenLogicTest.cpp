/*
 * Checks the player screen's text and waveform helpers, the A–B loop control and trim export,
 * using a fake transport engine that records loop points and seeks. Text and geometry helpers are
 * tested with tables of inputs and expected outputs. The ABLoopControl and TrimExport tests set
 * the fake engine's time, duration and reversed flag, call the control, then read back what the
 * engine was told and what the screen would show. TrimFixture builds a one- or two-track library,
 * a started PlayerQueue and a TrimExport over the same engine with a loop already set, so each
 * export test only supplies the export job.
 */
#include "ui/playback/ABLoopControl.h"
#include "FakeTransportEngine.h"
#include "ui/playback/PlayerQueue.h"
#include "PlayerTestSupport.h"
#include "ui/playback/PlayerText.h"
#include "MediaFixtures.h"
#include "TestEnvironment.h"
#include "ui/playback/TrimExport.h"
#include "ui/playback/WaveformView.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace karvel {
namespace {

TEST(PlayerText, SpeedAndPitchTexts)
{
    // Rates show as whole percentages; 1.3 times 100 is not exactly 130 in floating point, so this
    // row checks that no stray digits reach the text.
    const std::vector<std::pair<double, QString>> speeds{{1.25, "125%"}, {1, "100%"}, {0.25, "25%"}, {1.3, "130%"}};
    for (const auto& [rate, text] : speeds)
        EXPECT_EQ(speedText(rate), text) << rate;
    // Pitch always carries a sign and at most two decimals with no trailing zeros: 0.1349 gives
    // +0.13, -1.999 rounds to -2, and -0.004 rounds to zero and shows +0, never -0.
    const std::vector<std::pair<double, QString>> pitches{
        {0, QStringLiteral("+0半音")}, {2.6, QStringLiteral("+2.6半音")}, {-2, QStringLiteral("-2半音")},
        {-0.3, QStringLiteral("-0.3半音")}, {12, QStringLiteral("+12半音")}, {0.1349, QStringLiteral("+0.13半音")},
        {-0.004, QStringLiteral("+0半音")}, {-1.999, QStringLiteral("-2半音")}, {10, QStringLiteral("+10半音")}};
    for (const auto& [semitones, text] : pitches)
        EXPECT_EQ(pitchText(semitones), text) << semitones;
}

TEST(PlayerText, SpeedChipsShowUpToTwoDecimals)
{
    // Chip values drop trailing zeros, so 1 reads 1x while 0.75 keeps both decimals.
    const std::vector<std::pair<double, QString>> chips{{0.5, "0.5x"}, {0.75, "0.75x"}, {1, "1x"}, {2.5, "2.5x"}, {4, "4x"}};
    for (const auto& [value, text] : chips)
        EXPECT_EQ(speedChipText(value), text) << value;
}

TEST(PlayerText, EqDragMapsThePointerToGainWithinTheRange)
{
    // Pointer y runs over a 64-pixel track with a range of ±12: the middle (32) is 0, the top +12
    // and the bottom -12. Points beyond either end clamp, and y 16 maps linearly to 12 × (1 − 2 ×
    // 16/64) = 6.
    const std::vector<std::pair<double, double>> drags{{32, 0}, {0, 12}, {64, -12}, {-20, 12}, {100, -12}, {16, 6}};
    for (const auto& [y, gain] : drags)
        EXPECT_DOUBLE_EQ(eqGainForPointer(y, 64, 12), gain) << y;
}

TEST(Waveform, BarsAreColouredUpToTheProgress)
{
    const QList<float> peaks(90, 0.5f);
    // Progress 0 still marks one bar as played, half of 90 bars marks 45, and full progress marks
    // all 90.
    const std::vector<std::pair<double, int>> cases{{0, 1}, {0.5, 45}, {1, 90}};
    for (const auto& [progress, played] : cases) {
        const QList<WaveformBar> bars = waveformBars(peaks, progress, {900, 60});
        EXPECT_EQ(std::count_if(bars.begin(), bars.end(), [](const WaveformBar& bar) { return bar.isPlayed; }), played);
    }
}

TEST(Waveform, SilentSlicesShowStubsAndFullScaleFillsTheHeight)
{
    // Two slices over 20 pixels give each bar a 10-pixel slot and a bar 9 wide. A silent slice
    // still draws a 2-pixel stub centred on the 60-pixel height, while a peak of 1 fills that
    // height.
    const QList<WaveformBar> bars = waveformBars({0.0f, 1.0f}, 0, {20, 60});
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0].rect.height(), 2);
    EXPECT_EQ(bars[0].rect.center().y(), 30);
    EXPECT_EQ(bars[1].rect.height(), 60);
    EXPECT_EQ(bars[1].rect.width(), 9);
    EXPECT_TRUE(waveformBars({}, 1, {20, 60}).isEmpty());
}

TEST(ABLoop, SetsTheLoopBetweenThePendingAPointAndNow)
{
    test::FakeTransportEngine engine;
    engine.trackDuration = 100;
    ABLoopControl loop(engine);
    // Before any point is set, both buttons show their prompt texts instead of times.
    EXPECT_EQ(loop.aLabel(), QStringLiteral("A点を設定"));
    EXPECT_EQ(loop.bLabel(), QStringLiteral("B点でループ"));
    EXPECT_FALSE(loop.hasPendingStart());
    engine.time = 30;
    // Setting A alone shows its time but gives the engine no loop until B arrives.
    loop.setA();
    EXPECT_EQ(loop.aLabel(), QStringLiteral("A: 0:30"));
    EXPECT_FALSE(loop.hasLoop());
    engine.time = 45;
    loop.setB();
    EXPECT_EQ(engine.start, 30);
    EXPECT_EQ(engine.end, 45);
    EXPECT_TRUE(loop.hasLoop());
    EXPECT_EQ(loop.bLabel(), QStringLiteral("B: 0:45"));
    // Fractions are loop times over the 100 s duration (30/100 and 45/100), which place the loop
    // on the waveform.
    EXPECT_DOUBLE_EQ(loop.loopStartFraction(), 0.30);
    EXPECT_DOUBLE_EQ(loop.loopEndFraction(), 0.45);
    // Dropping a pending A must not blank the label while a loop exists; the label falls back to
    // the loop's own start.
    loop.clearPendingStart();
    EXPECT_EQ(loop.aLabel(), QStringLiteral("A: 0:30")) << "the loop's own A";
    loop.clear();
    EXPECT_FALSE(loop.hasLoop());
    EXPECT_FALSE(loop.hasPendingStart());
    // With no loop the fractions report -1, which waveformLoopBand turns into no band.
    EXPECT_EQ(loop.loopStartFraction(), -1);
}

// Set while paused, B can land on A; before A it would loop another passage than the one chosen.
TEST(ABLoop, RefusesABPointAtOrBeforeA)
{
    // 30 puts B exactly on A and 20 puts it before A; both must be refused.
    for (const double b : {30.0, 20.0}) {
        SCOPED_TRACE(b);
        test::FakeTransportEngine engine;
        engine.trackDuration = 100;
        ABLoopControl loop(engine);
        engine.time = 30;
        loop.setA();
        engine.time = b;
        loop.setB();
        // A refused B leaves the engine without an end point and records a message for the screen.
        EXPECT_FALSE(engine.end.has_value());
        EXPECT_FALSE(loop.hasLoop());
        EXPECT_EQ(loop.refusal(), QStringLiteral("B点はA点より後の位置で設定してください。"));
        // The pending A survives the refusal, so a later B at 31 s completes the loop and clears
        // the message.
        engine.time = 31;
        loop.setB();
        EXPECT_TRUE(loop.hasLoop());
        EXPECT_TRUE(loop.refusal().isEmpty());
    }
}

// Reversed, the engine's points are on the reversed copy's scale; the screen shows the music's passage.
TEST(ABLoop, ShowsTheMusicsPassageWhileReversed)
{
    test::FakeTransportEngine engine;
    engine.trackDuration = 100;
    engine.reversed = true;
    ABLoopControl loop(engine);
    // On the reversed copy, engine time 60 of 100 is the music's 100 − 60 = 0:40, and that is what
    // the A label shows.
    engine.time = 60;
    loop.setA();
    EXPECT_EQ(loop.aLabel(), QStringLiteral("A: 0:40"));
    engine.time = 70;
    loop.setB();
    EXPECT_EQ(engine.start, 60);
    EXPECT_EQ(engine.end, 70);
    // Once both points exist, the labels give the passage in music time: engine 60–70 becomes 100
    // − 70 = 0:30 to 100 − 60 = 0:40. The fractions follow the same music times.
    EXPECT_EQ(loop.aLabel(), QStringLiteral("A: 0:30")) << "the passage, though A is its later end";
    EXPECT_EQ(loop.bLabel(), QStringLiteral("B: 0:40"));
    EXPECT_DOUBLE_EQ(loop.loopStartFraction(), 0.30);
    EXPECT_DOUBLE_EQ(loop.loopEndFraction(), 0.40);
}

TEST(Waveform, TheLoopBandSpansItsPassage)
{
    // Fractions scale to the 200-pixel width, so 0.25–0.5 gives x 50 and width 50 over the full
    // height. A zero-length passage still gets a 1-pixel band, and the -1 sentinel gives no band.
    EXPECT_EQ(waveformLoopBand(0.25, 0.5, {200, 40}), QRectF(50, 0, 50, 40));
    EXPECT_EQ(waveformLoopBand(0.5, 0.5, {200, 40}), QRectF(100, 0, 1, 40)) << "narrower than a pixel";
    EXPECT_FALSE(waveformLoopBand(-1, -1, {200, 40}).has_value());
}

// Members initialise in declaration order: the library fixture, then the engine, then a queue over
// the fixture's tracks starting at index 0, then a TrimExport over that queue with the fake engine
// passed for both engine roles.
struct TrimFixture {
    explicit TrimFixture(int tracks = 1) : fixture(tracks), queue(*fixture.library, engine, {fixture.ids(), 0}), trim(*fixture.library, queue, engine, engine)
    {
        // Starting the queue gives the export a current track to name, and the loop 1–2 gives it
        // both points, without which exportTrim does nothing.
        queue.start();
        engine.start = 1;
        engine.end = 2;
    }
    bool waitForFinish()
    {
        // The spy is attached before exportTrim so the finished signal cannot be missed; the wait
        // returns false if the signal does not come within five seconds.
        QSignalSpy finished(&trim, &TrimExport::finished);
        trim.exportTrim(share);
        return finished.wait(5000);
    }

    test::QueueLibrary fixture;
    test::FakeTransportEngine engine;
    PlayerQueue queue;
    TrimExport trim;
    bool share = false;
};

TEST(TrimExport, AddsTheSectionToTheLibraryAsATrimmedCopy)
{
    TrimFixture f;
    const QString tone = test::makeTone(test::TestEnvironment::instance().makeFolder("trim"), "section.caf");
    // The fake engine's export job returns a real tone file, so the library import has audio to
    // read.
    f.engine.exportJob = [tone](double, double) { return tone; };
    ASSERT_TRUE(f.waitForFinish());
    // The cut joins the library as a second track with the source title plus a suffix and the
    // source artist, and a notice names it until cleared.
    ASSERT_EQ(f.fixture.library->count(), 2);
    EXPECT_EQ(f.fixture.library->tracks().last().title, QStringLiteral("Song 1 (トリム)"));
    EXPECT_EQ(f.fixture.library->tracks().last().artist, QStringLiteral("Artist"));
    EXPECT_FALSE(f.trim.error().has_value());
    EXPECT_EQ(f.trim.addedNotice(), QStringLiteral("「Song 1 (トリム)」をライブラリに追加しました。"));
    f.trim.clearAddedNotice();
    EXPECT_EQ(f.trim.addedNotice(), QString());
}

TEST(TrimExport, KeepsTheTitleOfTheTrackItWasCutFromWhenTheQueueMovesOn)
{
    TrimFixture f(2);
    const QString tone = test::makeTone(test::TestEnvironment::instance().makeFolder("trim-moved"), "section.caf");
    f.engine.exportJob = [tone](double, double) { return tone; };
    // The spy is set up by hand here because the queue must move on after the export starts but
    // before it finishes.
    QSignalSpy finished(&f.trim, &TrimExport::finished);
    f.trim.exportTrim(false);
    f.queue.playNext();
    ASSERT_TRUE(finished.wait(5000));
    ASSERT_EQ(f.fixture.library->count(), 3);
    // The title comes from the track that was playing when the export began, not from the queue's
    // current track at the end.
    EXPECT_EQ(f.fixture.library->tracks().last().title, QStringLiteral("Song 1 (トリム)"));
}

// Reversed, the loop points are on the reversed copy's scale; what is cut and named is the
// passage heard.
TEST(TrimExport, TakesThePassageOfTheMusicWhileReversed)
{
    TrimFixture f;
    f.share = true;
    f.engine.trackDuration = 10;
    f.engine.reversed = true;
    // Engine points 6–7 on the reversed copy of a 10 s song are the music's 10 − 7 = 3 to 10 − 6 =
    // 4. These are the times the export job must receive and the file name shows.
    f.engine.start = 6;
    f.engine.end = 7;
    const QString folder = test::TestEnvironment::instance().makeFolder("trim-reversed");
    std::pair<double, double> cut;
    // Records the times the trim asked to cut, so the test can check they are in music time.
    f.engine.exportJob = [folder, &cut](double a, double b) {
        cut = {a, b};
        return test::makeTone(folder, QStringLiteral("cut.caf"));
    };
    ASSERT_TRUE(f.waitForFinish());
    EXPECT_EQ(cut, std::make_pair(3.0, 4.0));
    EXPECT_EQ(QFileInfo(f.trim.shareURL().toLocalFile()).fileName(), QStringLiteral("Song 1 0:03–0:04.caf"));
}

TEST(TrimExport, ShareHandsTheFileToTheShareDialogNamedAfterTheSongAndSection)
{
    TrimFixture f;
    f.share = true;
    // Times in the shared name are cut to whole seconds, so 8.2 and 11.9 become 0:08 and 0:11.
    f.engine.start = 8.2;
    f.engine.end = 11.9;
    const QString folder = test::TestEnvironment::instance().makeFolder("trim-share");
    f.engine.exportJob = [folder](double, double) { return test::makeTone(folder, "5C0FFEE0-0000-4000-8000-000000000000.caf"); };
    ASSERT_TRUE(f.waitForFinish());
    const QString shared = f.trim.shareURL().toLocalFile();
    EXPECT_EQ(QFileInfo(shared).fileName(), QStringLiteral("Song 1 0:08–0:11.caf"));
    EXPECT_TRUE(QFileInfo::exists(shared));
    // The exported file no longer exists under its own name, only under the shared name. The
    // library is untouched and no added notice is set when sharing.
    EXPECT_FALSE(QFileInfo::exists(folder + "/5C0FFEE0-0000-4000-8000-000000000000.caf"));
    EXPECT_EQ(f.fixture.library->count(), 1);
    EXPECT_EQ(f.trim.addedNotice(), QString());
}

TEST(TrimExport, SharedSectionNamesAreFileNamesWhateverTheTitle)
{
    const struct {
        const char* title;
        double start;
        double end;
        const char* name;
    } cases[] = {
        {"曲名", 8, 11.5, "曲名 0:08–0:11.caf"},
        {"AC/DC Live", 65, 130, "AC／DC Live 1:05–2:10.caf"},
        {".hidden", 0, 1, "hidden 0:00–0:01.caf"},
        {"  ", 0, 1, "トリム 0:00–0:01.caf"},
    };
    // Titles are made usable as file names: a slash becomes a full-width slash, a leading dot is
    // dropped, and a blank title falls back to a fixed word. Times past a minute read 1:05 and
    // 2:10.
    for (const auto& c : cases)
        EXPECT_EQ(sharedSectionFileName(QString::fromUtf8(c.title), c.start, c.end, "caf"), QString::fromUtf8(c.name)) << c.title;
}

TEST(TrimExport, FailuresRaiseTheExportAlert)
{
    TrimFixture f;
    // No export job is set, so the fake engine's export fails and the trim holds its error text
    // until cleared.
    ASSERT_TRUE(f.waitForFinish());
    EXPECT_EQ(f.trim.error(), QStringLiteral("音声バッファの確保に失敗しました。"));
    f.trim.clearError();
    EXPECT_FALSE(f.trim.error().has_value());
}

TEST(TrimExport, NothingHappensWithoutBothLoopPoints)
{
    TrimFixture f;
    // With only A set, exportTrim returns at once even though a job is ready: nothing is exporting
    // and no share URL is produced.
    f.engine.end.reset();
    f.engine.exportJob = [](double, double) { return QStringLiteral("/tmp/x.caf"); };
    f.trim.exportTrim(true);
    EXPECT_FALSE(f.trim.isExporting());
    EXPECT_TRUE(f.trim.shareURL().isEmpty());
}

} // namespace
} // namespace karvel
