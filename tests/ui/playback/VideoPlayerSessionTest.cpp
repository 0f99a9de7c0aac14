/*
 * Drives VideoPlayerSession against a real libmpv with small generated 15 fps movies. The tests
 * check loading, stored and measured durations, speed, the A/B loop rules, the hands-free
 * commands, leaving and returning, the load error texts and the locale-aware speed labels. Each
 * test gets its own folder and Library from the fixture. start() wires a session to the library
 * with the null video output and shows it, which creates the player. standAt pauses and seeks to a
 * known frame, then ticks. mpvDouble and mpvFlag read properties straight from the libmpv handle,
 * so the tests check what actually reached libmpv, not the session's own copy.
 */
#include "ui/playback/VideoPlayerSession.h"

#include "library/Library.h"
#include "shared/EventLoopWait.h"
#include "shared/Uuid.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QLocale>

#include <mpv/client.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace karvel;
using test::TestEnvironment;

namespace {

// This is the timeout given to every waitUntil here.
constexpr int kWait = 20000;
// An exact seek shows the first frame at or after the time asked for; the movies run at 15 fps.
constexpr double kFrame = 1.0 / 15;

double mpvDouble(const VideoPlayerSession& session, const char* name)
{
    // value stays NAN when libmpv cannot give a double. The loop tests rely on this to see an
    // unset ab-loop point.
    double value = NAN;
    mpv_get_property(session.player()->handle().get(), name, MPV_FORMAT_DOUBLE, &value);
    return value;
}

bool mpvFlag(const VideoPlayerSession& session, const char* name)
{
    // A failed read leaves 0 and so reads as false.
    int value = 0;
    mpv_get_property(session.player()->handle().get(), name, MPV_FORMAT_FLAG, &value);
    return value != 0;
}

class VideoPlayerSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // Parameterised test names contain '/', so it is replaced to keep each test's folder a
        // single path segment.
        m_folder = TestEnvironment::instance().makeFolder(QStringLiteral("video-") + QString::fromLatin1(info->name()).replace(u'/', u'-'));
        m_library = std::make_unique<Library>(m_folder + QStringLiteral("/support"));
    }

    QString addVideo(const QString& name, double seconds = 3.0)
    {
        m_library->importVideo(test::makeVideo(m_folder + QStringLiteral("/media"), name, seconds));
        // last() is the video just imported.
        return uuidText(m_library->tracks().last().id);
    }

    void start(VideoPlayerSession& session, const QString& trackID)
    {
        // The null output lets the session play without a window.
        session.setVideoOutput(QStringLiteral("null"));
        session.setLibrary(m_library.get());
        session.setTrackID(trackID);
        session.setShown(true);
    }

    // Pauses at the frame of `seconds` and lets the observer see it.
    static void standAt(VideoPlayerSession& session, double seconds)
    {
        // A time position only exists once the movie is loaded. Pausing before the seek keeps the
        // playhead on the frame sought.
        ASSERT_TRUE(waitUntil([&] { return session.player()->timePosition().has_value(); }, kWait)) << "not loaded";
        session.player()->pause();
        session.seek(seconds);
        ASSERT_TRUE(waitUntil([&] {
            const auto time = session.player()->timePosition();
            // The window runs from just below the target to one frame after it, because an exact
            // seek shows the first frame at or after the time asked for.
            return time && *time > seconds - 0.001 && *time < seconds + kFrame;
        }, kWait)) << "no seek to " << seconds << ", at " << session.player()->timePosition().value_or(-1);
        // The tick makes the session take in the new position, so later calls such as setA see it.
        session.tick();
    }

    QString m_folder;
    std::unique_ptr<Library> m_library;
};

} // namespace

TEST_F(VideoPlayerSessionTest, PlaysAtOnceWithThePitchKeptAndTheStoredDuration)
{
    const QString id = addVideo(QStringLiteral("clip.mp4"));
    VideoPlayerSession session;
    start(session, id);

    // The player and the stored duration are there at once, before libmpv has loaded anything.
    ASSERT_TRUE(session.hasPlayer());
    EXPECT_EQ(session.title(), QStringLiteral("clip"));
    EXPECT_NEAR(session.duration(), 3.0, 0.1);
    EXPECT_TRUE(session.loadError().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return session.currentTime() > 0.2; }, kWait));
    EXPECT_FALSE(session.isPaused());
    EXPECT_TRUE(mpvFlag(session, "audio-pitch-correction"));
    EXPECT_DOUBLE_EQ(mpvDouble(session, "speed"), 1.0);
    EXPECT_EQ(session.rateText(), QStringLiteral("100%"));
}

TEST_F(VideoPlayerSessionTest, AStoredDurationOfZeroBecomesTheMoviesOwnAfterATick)
{
    const QString id = addVideo(QStringLiteral("zero.mp4"));
    // Setting the stored duration to 0 forces the session to learn the length from the movie.
    m_library->modify([](Library::State& state) { state.tracks.last().duration = 0; });
    VideoPlayerSession session;
    start(session, id);
    // Until a tick has run, both the duration and the time text stay at zero.
    EXPECT_EQ(session.duration(), 0.0);
    EXPECT_EQ(session.timeText(), QStringLiteral("0:00 / 0:00"));

    ASSERT_TRUE(waitUntil([&] { return session.duration() > 0; }, kWait));
    EXPECT_NEAR(session.duration(), 3.0, 0.1);
    EXPECT_TRUE(session.timeText().endsWith(QStringLiteral(" / 0:03"))) << session.timeText().toStdString();
}

TEST_F(VideoPlayerSessionTest, ChoosingASpeedWhilePausedResumesAtThatSpeed)
{
    const QString id = addVideo(QStringLiteral("slow.mp4"));
    VideoPlayerSession session;
    start(session, id);
    standAt(session, 0.5);
    // standAt pauses libmpv, and the session must also report the pause before the speed is
    // chosen.
    ASSERT_TRUE(waitUntil([&] { return session.isPaused(); }, kWait));

    // Choosing a speed chip also unpauses, and keeps pitch correction on.
    session.chooseSpeed(0.5);
    EXPECT_FALSE(mpvFlag(session, "pause"));
    EXPECT_DOUBLE_EQ(mpvDouble(session, "speed"), 0.5);
    EXPECT_TRUE(mpvFlag(session, "audio-pitch-correction"));
    EXPECT_EQ(session.rateText(), QStringLiteral("50%"));
    ASSERT_TRUE(waitUntil([&] { return !session.isPaused(); }, kWait));
}

TEST_F(VideoPlayerSessionTest, TheLoopChipsFollowTheirRules)
{
    const QString id = addVideo(QStringLiteral("loop.mp4"));
    VideoPlayerSession session;
    start(session, id);
    // With no loop points set, the chips read as prompts.
    EXPECT_EQ(session.aLabel(), QStringLiteral("A を置く"));
    EXPECT_EQ(session.bLabel(), QStringLiteral("B を置く"));

    standAt(session, 1.0);
    // Each of these attempts leaves no B: one without an A, one at A's time, and one before A.
    session.setB();
    EXPECT_FALSE(session.hasLoopEnd()) << "B without A";
    session.setA();
    session.setB();
    EXPECT_FALSE(session.hasLoopEnd()) << "B at A";
    standAt(session, 0.5);
    session.setB();
    EXPECT_FALSE(session.hasLoopEnd()) << "B before A";
    standAt(session, 2.0);
    session.setB();
    ASSERT_TRUE(session.hasLoopEnd());
    // The tolerance is one frame because each seek lands on a frame boundary.
    EXPECT_NEAR(*session.loopStart(), 1.0, kFrame);
    EXPECT_NEAR(*session.loopEnd(), 2.0, kFrame);
    EXPECT_EQ(session.aLabel(), QStringLiteral("A 0:01"));
    EXPECT_EQ(session.bLabel(), QStringLiteral("B 0:02"));

    // Moving A earlier while B is still after it keeps the loop.
    standAt(session, 1.5);
    session.setA();
    EXPECT_TRUE(session.hasLoopEnd()) << "A before B keeps B";
    // libmpv ends the loop's sound on B, so its playhead never stands on B itself.
    standAt(session, 2.2);
    session.setA();
    EXPECT_FALSE(session.hasLoopEnd()) << "A past B clears B";
    // Moving A past B drops B and keeps the new A.
    EXPECT_NEAR(*session.loopStart(), 2.2, kFrame);

    session.clearLoop();
    EXPECT_FALSE(session.hasLoopStart());
    EXPECT_FALSE(session.hasLoopEnd());
}

TEST_F(VideoPlayerSessionTest, PlaybackPastBJumpsBackToA)
{
    const QString id = addVideo(QStringLiteral("wrap.mp4"));
    VideoPlayerSession session;
    start(session, id);
    standAt(session, 0.5);
    session.setA();
    standAt(session, 1.0);
    session.setB();
    // Setting B seeks straight back to A.
    EXPECT_NEAR(session.currentTime(), 0.5, kFrame) << "B starts the loop over from A";
    // Played only once libmpv stands on A, so no tick shows the old time.
    ASSERT_TRUE(waitUntil([&] {
        const auto time = session.player()->timePosition();
        return time && *time < 0.5 + kFrame;
    }, kWait));

    // Playback resumes from A, so the wrap at B can be watched.
    session.togglePlayback();
    // libmpv wraps when the sound reaches B, while the picture shown is still a few frames short.
    double latest = session.currentTime();
    double furthest = latest;
    bool jumpedBack = false;
    waitUntil([&] {
        const double now = session.currentTime();
        jumpedBack = jumpedBack || (furthest > 0.7 && now < latest - kFrame / 2);
        furthest = std::max(furthest, now);
        latest = now;
        return jumpedBack;
    }, kWait);
    EXPECT_TRUE(jumpedBack) << "furthest " << furthest << ", at " << latest;
    // The playhead never goes past B by more than a frame, and after the wrap it is near A again.
    EXPECT_LT(furthest, 1.0 + kFrame) << "never past B";
    EXPECT_GE(latest, 0.5 - 0.01) << "back to A";
}

// A seek made by a tick after B leaves a gap in the sound at every wrap; libmpv's own loop ends the
// sound on B and goes on from A. Only a whole loop is given to it: A alone loops nothing.
TEST_F(VideoPlayerSessionTest, TheLoopIsWrappedByLibmpvItself)
{
    const QString id = addVideo(QStringLiteral("own-loop.mp4"));
    VideoPlayerSession session;
    start(session, id);
    standAt(session, 0.5);
    session.setA();
    // With only A set, libmpv's ab-loop-a stays unset and reads as NAN.
    EXPECT_TRUE(std::isnan(mpvDouble(session, "ab-loop-a"))) << "A alone";
    standAt(session, 1.0);
    session.setB();
    // Once B exists, both session points are handed to libmpv. clearLoop unsets them again.
    EXPECT_NEAR(mpvDouble(session, "ab-loop-a"), *session.loopStart(), 1e-6);
    EXPECT_NEAR(mpvDouble(session, "ab-loop-b"), *session.loopEnd(), 1e-6);
    session.clearLoop();
    EXPECT_TRUE(std::isnan(mpvDouble(session, "ab-loop-a")));
    EXPECT_TRUE(std::isnan(mpvDouble(session, "ab-loop-b")));
}

// The hands-free commands reach libmpv itself; their rules are checked on the screen.
TEST_F(VideoPlayerSessionTest, TheCommandsMoveLibmpvsPlayhead)
{
    const QString id = addVideo(QStringLiteral("commands.mp4"));
    VideoPlayerSession session;
    start(session, id);
    // This waits until libmpv's own playhead is within one frame of the given time.
    const auto waitForPlayheadAt = [&](double seconds) {
        return waitUntil([&] {
            const auto time = session.player()->timePosition();
            return time && std::abs(*time - seconds) < kFrame;
        }, kWait);
    };
    standAt(session, 2.5);
    // 2.5 - 2 = 0.5.
    session.seekBy(-2);
    EXPECT_TRUE(waitForPlayheadAt(0.5)) << "at " << session.player()->timePosition().value_or(-1);

    session.setA();
    standAt(session, 1.5);
    session.setB();
    standAt(session, 1.2);
    // From 1.2, inside the loop from 0.5 to 1.5, restarting goes back to A at 0.5.
    session.restartLoop();
    EXPECT_TRUE(waitForPlayheadAt(0.5)) << "at " << session.player()->timePosition().value_or(-1);
}

TEST_F(VideoPlayerSessionTest, LoopOffAndOnAndSpeedStepsReachLibmpv)
{
    const QString id = addVideo(QStringLiteral("loop-speed.mp4"));
    VideoPlayerSession session;
    start(session, id);
    standAt(session, 0.5);
    session.setA();
    standAt(session, 1.0);
    session.setB();

    // Turning the loop off unsets libmpv's points but keeps the session's points, so turning it on
    // hands the same points back.
    session.toggleLoop();
    EXPECT_TRUE(std::isnan(mpvDouble(session, "ab-loop-a")));
    EXPECT_TRUE(std::isnan(mpvDouble(session, "ab-loop-b")));
    session.toggleLoop();
    EXPECT_NEAR(mpvDouble(session, "ab-loop-a"), *session.loopStart(), 1e-6);
    EXPECT_NEAR(mpvDouble(session, "ab-loop-b"), *session.loopEnd(), 1e-6);

    // 1.0 - 0.05 = 0.95. standAt left the video paused, and unlike a chip a step does not resume
    // it.
    session.stepSpeed(-0.05);
    EXPECT_NEAR(mpvDouble(session, "speed"), 0.95, 1e-6);
    EXPECT_TRUE(mpvFlag(session, "pause")) << "a step is no chip: a paused video stays paused";
    EXPECT_TRUE(mpvFlag(session, "audio-pitch-correction"));
}

TEST_F(VideoPlayerSessionTest, LeavingReleasesThePlayerAndReturningStartsAgain)
{
    const QString id = addVideo(QStringLiteral("leave.mp4"));
    VideoPlayerSession session;
    start(session, id);
    ASSERT_TRUE(waitUntil([&] { return session.currentTime() > 0.3; }, kWait));

    // Leaving drops the player and stops observing time.
    session.setShown(false);
    EXPECT_FALSE(session.hasPlayer());
    EXPECT_FALSE(session.isObservingTime());

    session.setShown(true);
    ASSERT_TRUE(session.hasPlayer());
    // Returning builds a new player that starts from 0.
    EXPECT_EQ(session.currentTime(), 0.0);
    EXPECT_TRUE(session.isObservingTime());
}

TEST_F(VideoPlayerSessionTest, LeavingWhileWaitingForThePictureLeavesNothingPlaying)
{
    const QString id = addVideo(QStringLiteral("early.mp4"));
    VideoPlayerSession session;
    // start() is not used here, so no null output is set. The session is left before any picture
    // could arrive.
    session.setLibrary(m_library.get());
    session.setTrackID(id);
    session.setShown(true);
    ASSERT_TRUE(session.hasPlayer());
    session.setShown(false);
    EXPECT_FALSE(session.hasPlayer());
    EXPECT_FALSE(session.isObservingTime());
}

// track imports or invents a track and returns its id. expectedError is a substring of the
// expected error text. hasPlayer is whether a player should remain after loading.
struct LoadCase {
    const char* name;
    std::function<QString(Library&, const QString& folder)> track;
    const char* expectedError; // "" for none
    bool hasPlayer;
};

class VideoLoadTest : public VideoPlayerSessionTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(VideoLoadTest, ShowsWhyAVideoCannotPlay)
{
    const LoadCase& c = GetParam();
    const QString id = c.track(*m_library, m_folder);
    VideoPlayerSession session;
    start(session, id);
    // The test waits only when an error is expected. An empty expectation is checked at once.
    if (*c.expectedError) {
        ASSERT_TRUE(waitUntil([&] { return !session.loadError().isEmpty(); }, kWait));
    }
    // Contains is trivially true for "", so the next check ties an empty error to an empty
    // expectation.
    EXPECT_TRUE(session.loadError().contains(QString::fromUtf8(c.expectedError))) << session.loadError().toStdString();
    EXPECT_EQ(session.loadError().isEmpty(), *c.expectedError == '\0');
    EXPECT_EQ(session.hasPlayer(), c.hasPlayer);
    // clearLoadError empties the text in every case.
    session.clearLoadError();
    EXPECT_TRUE(session.loadError().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tracks, VideoLoadTest,
    testing::Values(
        LoadCase{"missingRecordKeepsTheSpinner", [](Library&, const QString&) { return uuidText(makeUuid()); }, "", false},
        LoadCase{"noBookmark",
                 [](Library& library, const QString& folder) {
                     library.importVideo(test::makeVideo(folder, QStringLiteral("cloud.mp4"), 0.5));
                     // Without its bookmark data the track counts as not yet on this device.
                     library.modify([](Library::State& state) { state.tracks.last().bookmarkData.reset(); });
                     return uuidText(library.tracks().last().id);
                 },
                 "この曲の音源はまだこの端末にありません。", false},
        LoadCase{"vanishedFile",
                 [](Library& library, const QString& folder) {
                     const QString path = test::makeVideo(folder, QStringLiteral("moved.mp4"), 0.5);
                     library.importVideo(path);
                     // The file goes after import, and the error names it.
                     QFile::remove(path);
                     return uuidText(library.tracks().last().id);
                 },
                 "moved.mp4", false},
        LoadCase{"randomBytes",
                 [](Library& library, const QString& folder) {
                     // Damaged after it was imported: the import itself refuses such a file.
                     const QString path = test::makeVideo(folder, QStringLiteral("noise.mp4"), 0.5);
                     library.importVideo(path);
                     // The file is overwritten with 4096 identical bytes. The player is still
                     // created, and libmpv then fails to play it.
                     test::writeFile(path, QByteArray(4096, '\x5a'));
                     return uuidText(library.tracks().last().id);
                 },
                 "「noise.mp4」を動画として再生できませんでした", true}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(VideoPlayerSpeedChips, AreLabelledInTheUsersLocale)
{
    const struct {
        QLocale locale;
        double speed;
        const char* label;
    } cases[] = {
        {QLocale(QLocale::English), 1.0, "1x"},
        {QLocale(QLocale::English), 0.75, "0.75x"},
        {QLocale(QLocale::English), 2.5, "2.5x"},
        {QLocale(QLocale::Japanese), 4.0, "4x"},
        {QLocale(QLocale::German), 1.25, "1,25x"},
    };
    for (const auto& c : cases) {
        // The default locale decides the decimal sign: German gives 1,25x. It is set back to the
        // system locale after the loop.
        QLocale::setDefault(c.locale);
        EXPECT_EQ(VideoPlayerSession::speedLabel(c.speed), QString::fromUtf8(c.label));
    }
    QLocale::setDefault(QLocale::system());
    // The list of speed chips holds 10 entries.
    EXPECT_EQ(VideoPlayerSession::speedChips().size(), 10);
}
