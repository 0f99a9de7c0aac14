/*
 * Tests the playback engine while a track is still being decoded. A fake decoder serves a
 * 60-second mono ramp through a StreamGate, which the test opens piece by piece or slows down, and
 * a ManualAudioOutput renders frames only when asked. Each ramp sample stands for its own frame,
 * so frameOf and rampAt tell exactly which frame was heard. A test calls load(), or builds its
 * engine by hand, then plays, seeks, reverses or loops, and compares what is heard with the ramp.
 * gate->opens() records the frame where each decode stream began.
 */
#include "EngineTestSupport.h"

#include "TestEnvironment.h"

#include "playback/dsp/SampleMapping.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace karvel::playback {
namespace {

using test::ManualAudioOutput;
using namespace std::chrono_literals;

// A low rate keeps a minute of audio at 480000 frames, so the whole track is cheap to build and
// compare.
constexpr double kRate = 8000;
// Positions in these tests are whole stretches plus offsets, so expectations follow the engine's
// own decode unit.
constexpr media::FrameCount kStretch = dsp::SourceAudio::kReadyFrames;
// 60 s at 8000 Hz, which is 480000 frames.
constexpr media::FrameCount kFrames = media::FrameCount(60 * kRate);
// A first pass this slow takes seconds over the minute, so what the listener jumps to comes from a second stream.
constexpr auto kSlowPiece = std::chrono::milliseconds(20);
// Used where the first pass must still be running when a far seek is served.
constexpr auto kVerySlowPiece = std::chrono::milliseconds(100);

// A minute of mono ramp streamed through a gate the test holds: the engine plays it while the loader
// is still at work.
class StreamingLoad : public ::testing::Test {
protected:
    // `storage` goes straight into the engine's dependencies; without it the engine is built
    // without a sample storage budget.
    void load(std::optional<SampleStorage> storage = std::nullopt)
    {
        // Built before the engine so that rampAt can answer for any frame the engine plays.
        ramp = test::rampBuffer(kFrames, kRate);
        const media::AudioBuffer copy = ramp;
        // The lambda holds its own copy of the buffer, so the decoder hands out the same samples
        // the test compares against.
        decoder.add(QStringLiteral("ramp"), [copy] { return copy; });
        // The gate must be set before the engine exists, so the loader's first read already goes
        // through it.
        decoder.setGate(gate);
        auto output = std::make_unique<ManualAudioOutput>(kRate);
        // A raw pointer: the engine owns the output after the move, so `device` is valid only
        // while `engine` lives.
        device = output.get();
        engine = std::make_unique<PlaybackEngine>(PlaybackEngine::Dependencies{std::move(output), decoder.decoder(), storage});
        ASSERT_TRUE(test::waitFor(engine->load(QStringLiteral("ramp"))));
    }

    // TearDown runs before the fixture's members are destroyed, so the engine's destructor finds
    // the gate open.
    void TearDown() override
    {
        // A loader waiting at the gate must be let go before the engine can stop it.
        gate->allowAll();
    }

    // The frame a heard sample of the ramp comes from.
    media::FrameCount frameOf(float sample) const { return media::FrameCount(std::lround(double(sample) * double(kFrames))) - 1; }
    // Channel 0 only; `frame` must lie in [0, kFrames).
    float rampAt(media::FrameCount frame) const { return ramp.channels[0][std::size_t(frame)]; }

    // 0.005 s at 8000 Hz gives 40 frames, skipped in comparisons because a fade-in scales them.
    static int fade() { return int(std::lround(0.005 * kRate)); }

    // Renders until the heard samples stop being silence; what follows, once faded in, must be the
    // ramp from `frame` on.
    void expectRampFrom(media::FrameCount frame, int frames = 4000)
    {
        // The leading zeros are the wait before sound starts; the first non-zero sample is taken
        // to be `frame`.
        const std::vector<float> heard = device->renderFrames(frames);
        const auto first = std::find_if(heard.begin(), heard.end(), [](float sample) { return sample != 0.0f; });
        ASSERT_NE(first, heard.end()) << "nothing was heard";
        // Heard index i maps to ramp frame frame + (i - at). With at = 300, heard[340] must equal
        // rampAt(frame + 40), the first sample past the fade.
        const auto at = std::size_t(first - heard.begin());
        for (std::size_t i = at + std::size_t(fade()); i < heard.size(); ++i)
            ASSERT_EQ(heard[i], rampAt(frame + media::FrameCount(i - at))) << "frame " << i;
    }

    // A long limit, because slowed gates can take several seconds to let the whole track through.
    bool waitForLoad() { return waitUntil([&] { return !engine->isLoading(); }, 20000); }
    // A seek into what is not decoded yet is handed to the audio thread once it is.
    bool waitForTheSeek(double seconds)
    {
        // Seconds are turned back into a truncated frame, the way the seek target is compared.
        const auto frame = dsp::FramePosition(seconds * kRate);
        return waitUntil([&] {
            const dsp::Segment* pending = engine->graphControls().pendingSegment.load();
            // The seek counts as handed over once the pending segment starts within one frame of
            // the target; the slack absorbs rounding between seconds and frames.
            return pending && std::abs(pending->start - frame) <= 1;
        }, 5000);
    }
    double heardNow()
    {
        // tick() is called first so that currentTime reflects what the device has rendered so far.
        engine->tick();
        return engine->currentTime();
    }

    // Shared with the decoder through setGate, so the test can open or slow the gate after the
    // engine is running.
    std::shared_ptr<test::StreamGate> gate = std::make_shared<test::StreamGate>();
    test::FakeDecoder decoder;
    ManualAudioOutput* device = nullptr;
    std::unique_ptr<PlaybackEngine> engine;
    media::AudioBuffer ramp;
};

// Only the first two stretches are let through before play. Sound must stop at their edge, the
// clock must stop with it, and playback must resume from exactly that frame once the rest arrives.
TEST_F(StreamingLoad, PlaysTheDecodedStartAndWaitsWhereDecodingHasNotGot)
{
    gate->allow(2 * kStretch);
    load();
    EXPECT_TRUE(engine->isLoading()) << "the track plays before it is whole";
    EXPECT_DOUBLE_EQ(engine->duration(), 60.0);
    engine->play();
    // Renders exactly as many frames as were let through, so every sample after the fade-in must
    // match the ramp.
    const std::vector<float> decoded = device->renderFrames(int(2 * kStretch));
    for (int i = fade(); i < int(decoded.size()); ++i)
        ASSERT_EQ(decoded[std::size_t(i)], rampAt(i)) << i;
    const std::vector<float> waiting = device->renderFrames(4000);
    EXPECT_EQ(waiting, std::vector<float>(4000, 0.0f)) << "silence at the edge of what is decoded";
    // A tolerance of 0.1 s, or 800 frames, around 2 * kStretch / 8000 s.
    EXPECT_NEAR(heardNow(), double(2 * kStretch) / kRate, 0.1) << "the clock waits with the sound";

    gate->allowAll();
    ASSERT_TRUE(waitForLoad());
    // Nothing was played past the edge while waiting, so the sound picks up at frame 2 * kStretch.
    expectRampFrom(2 * kStretch);
    EXPECT_DOUBLE_EQ(engine->duration(), 60.0);
    EXPECT_EQ(engine->loadProgress(), 1.0);
}

TEST_F(StreamingLoad, SeekAheadOfTheDecodingPlaysFromThereWhileTheFirstPassGoesOn)
{
    // So slow that the first pass would take longer than the wait for the seek to get there.
    gate->setPieceDelay(kVerySlowPiece);
    load();
    // Just past the start of a stretch: the frames before it are needed too, for a clean start.
    const media::FrameCount target = 25 * kStretch + 100;
    engine->seek(double(target) / kRate);
    ASSERT_TRUE(waitForTheSeek(double(target) / kRate));
    const std::vector<media::FrameCount> opens = gate->opens();
    ASSERT_GE(opens.size(), 2u);
    EXPECT_EQ(opens[1], 24 * kStretch) << "a second stream starts where the wanted frames begin";
    engine->play();
    expectRampFrom(target);
    // The delay is lifted so that the rest of the first pass finishes within waitForLoad's limit.
    gate->setPieceDelay(0ms);

    ASSERT_TRUE(waitForLoad());
    // Whole now: the parts the two streams filled meet without a seam.
    for (const media::FrameCount frame : {target / kStretch * kStretch - 10, kStretch - 5, kFrames - 300}) {
        SCOPED_TRACE(frame);
        engine->pause();
        engine->seek(double(frame) / kRate);
        engine->play();
        // Discarded: these samples may still blend the old position with the new one.
        device->renderFrames(100); // the cross-fade from where it was
        const std::vector<float> heard = device->renderFrames(200);
        // The first sample must be an exact ramp value, not a blend, and the 200 samples must span
        // exactly 199 frames, with no frame skipped or repeated.
        EXPECT_EQ(heard[0], rampAt(frameOf(heard[0])));
        EXPECT_EQ(frameOf(heard.back()) - frameOf(heard[0]), 199);
    }
}

TEST_F(StreamingLoad, ReverseBeforeTheEndIsDecodedPlaysTheEndBackwards)
{
    gate->setPieceDelay(kSlowPiece);
    load();
    // Rendered while paused, before the reverse is set.
    device->renderFrames(512); // the start is taken, so the jump to the end is the one waiting
    engine->setReversed(true);
    ASSERT_TRUE(waitUntil([&] { return gate->opens().size() >= 2; }, 5000));
    // The second stream opens within the last eight stretches, so the frames played first
    // backwards get decoded early.
    EXPECT_GE(gate->opens()[1], kFrames - 8 * kStretch) << "filled from the end";
    ASSERT_TRUE(waitForTheSeek(0.0));
    engine->play();
    const std::vector<float> heard = device->renderFrames(3000);
    for (std::size_t i = std::size_t(fade()); i < heard.size(); ++i)
        ASSERT_EQ(heard[i], rampAt(kFrames - 1 - media::FrameCount(i))) << i;
}

TEST_F(StreamingLoad, LoopWhereNothingIsDecodedYetWrapsOnTheFrameOfA)
{
    gate->setPieceDelay(kSlowPiece);
    load();
    // A is 320000 frames and B is 324000; the seek to 40.25 s is frame 322000, so B is reached
    // after 2000 rendered frames.
    engine->setLoopStart(40.0);
    engine->setLoopEnd(40.5);
    engine->seek(40.25);
    ASSERT_TRUE(waitForTheSeek(40.25));
    engine->play();
    const std::vector<float> heard = device->renderFrames(4000);
    // heard[1999] is frame 322000 + 1999 = 323999. From heard[2000] on, the sound wraps to frame
    // 320000 + (i - 2000), checked after the fade.
    EXPECT_EQ(heard[1999], rampAt(40 * 8000 + 3999)) << "the frame before B";
    for (int i = 2000 + fade(); i < 4000; ++i)
        ASSERT_EQ(heard[std::size_t(i)], rampAt(40 * 8000 + i - 2000)) << i;
}

TEST_F(StreamingLoad, NormalisingGoesByThePeakSoFarThenCrossFadesToTheWholeTracksPeak)
{
    // Quiet for the first stretch, twice as loud after it.
    media::AudioBuffer steps{kRate, {std::vector<float>(std::size_t(kFrames), 0.5f)}};
    std::fill_n(steps.channels[0].begin(), kStretch, 0.25f);
    decoder.add(QStringLiteral("steps"), [steps] { return steps; });
    decoder.setGate(gate);
    gate->allow(kStretch);
    auto output = std::make_unique<ManualAudioOutput>(kRate);
    device = output.get();
    // Built by hand because this test needs its own buffer, and a gate opened for one stretch
    // before the load starts.
    engine = std::make_unique<PlaybackEngine>(PlaybackEngine::Dependencies{std::move(output), decoder.decoder()});
    ASSERT_TRUE(test::waitFor(engine->load(QStringLiteral("steps"))));
    // Only the quiet stretch is decoded, so the peak so far is 0.25 and normalising applies a gain
    // of 4.
    EXPECT_FLOAT_EQ(engine->peakAmplitude(), 0.25f);
    engine->setNormalized(true);
    engine->play();
    const std::vector<float> early = device->renderFrames(1000);
    // 0.25 times a gain of 4.
    EXPECT_FLOAT_EQ(early.back(), 1.0f) << "the quiet start brought up to full scale";

    gate->allowAll();
    ASSERT_TRUE(waitForLoad());
    // With the louder part decoded, the peak is 0.5 and the gain becomes 2, so the same quiet
    // samples come out at 0.5.
    EXPECT_FLOAT_EQ(engine->peakAmplitude(), 0.5f);
    const std::vector<float> late = device->renderFrames(1000);
    for (std::size_t i = 1; i < late.size(); ++i)
        ASSERT_LE(late[i], late[i - 1] + 1e-6f) << "a fade down, no jump up, at " << i;
    EXPECT_FLOAT_EQ(late.back(), 0.5f) << "the quiet start at the whole track's gain";
    EXPECT_GT(late.front(), 0.5f) << "faded, not switched";
}

TEST_F(StreamingLoad, WaveformFillsInAsDecodingGoes)
{
    gate->allow(kStretch);
    load();
    int changes = 0;
    // Connected after load, so only the emissions made while the rest of the track decodes are
    // counted.
    QObject::connect(engine.get(), &PlaybackEngine::peaksChanged, [&] { ++changes; });
    // 60 bins over a 60-second track, one per second; only the first stretch is decoded, so the
    // last bin is still zero.
    const QList<float> early = engine->peaks(60);
    EXPECT_GT(early.front(), 0.0f);
    EXPECT_EQ(early.back(), 0.0f) << "not decoded yet";
    gate->allowAll();
    ASSERT_TRUE(waitForLoad());
    EXPECT_GT(changes, 0);
    const QList<float> whole = engine->peaks(60);
    // The ramp reaches full scale at its last frame, so the last bin is 1.0.
    EXPECT_FLOAT_EQ(whole.back(), 1.0f);
}

TEST_F(StreamingLoad, ADecodeFailingHalfWayEndsTheTrackWhereItsSoundEnds)
{
    decoder.add(QStringLiteral("cut"), [] { return test::rampBuffer(kFrames, kRate); });
    test::FakeDecoder failing;
    // A copy of the fake decoder whose open wraps every stream it returns in Failing.
    AudioDecoder streams = [&] {
        AudioDecoder base = decoder.decoder();
        // The earlier open is captured by value, so the wrapper still reaches the fake decoder's
        // streams.
        base.open = [open = base.open](const QString& path, media::FrameCount first, const PlayableRate& rate) {
            struct Failing : media::DecodedAudioStream {
                std::unique_ptr<media::DecodedAudioStream> inner;
                double sampleRate() const override { return inner->sampleRate(); }
                int channelCount() const override { return inner->channelCount(); }
                media::FrameCount announcedFrameCount() const override { return inner->announcedFrameCount(); }
                media::FrameCount position() const override { return inner->position(); }
                double fractionDone() const override { return inner->fractionDone(); }
                // Reported as false for every wrapped stream, whatever the inner stream says.
                bool jumpsExactly() const override { return false; }
                const std::vector<std::vector<float>>* next() override
                {
                    // Once the inner stream has reached frame 3 * kStretch, every further read
                    // throws, so no stream yields audio past that frame.
                    if (inner->position() >= 3 * kStretch)
                        throw Error(QStringLiteral("読めません"));
                    return inner->next();
                }
            };
            auto stream = std::make_unique<Failing>();
            stream->inner = open(path, first, rate);
            return stream;
        };
        return base;
    }();
    auto output = std::make_unique<ManualAudioOutput>(kRate);
    device = output.get();
    engine = std::make_unique<PlaybackEngine>(PlaybackEngine::Dependencies{std::move(output), streams});
    ASSERT_TRUE(test::waitFor(engine->load(QStringLiteral("cut"))));
    ASSERT_TRUE(waitForLoad());
    // The duration shrinks from the announced 60 s to the length actually decoded, 3 * kStretch /
    // 8000 s.
    EXPECT_DOUBLE_EQ(engine->duration(), double(3 * kStretch) / kRate);
}

TEST_F(StreamingLoad, ALongTrackKeptInAFileBeyondTheBudgetPlaysExactlyAndLeavesNoFile)
{
    const QString folder = karvel::test::TestEnvironment::instance().makeFolder(QStringLiteral("samples"));
    // A file named like the engine's sample files, standing for a leftover from an earlier run;
    // the JSON file must be left alone.
    QFile leftover(folder + QStringLiteral("/samples-abc123"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    QFile unrelated(folder + QStringLiteral("/music-collection.json"));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.close();

    // A small delay per piece keeps the load streaming while files are being written.
    gate->setPieceDelay(1ms);
    // Four stretches of memory for a track of thirty: most of it goes out to the file and back.
    load(SampleStorage{std::size_t(4 * kStretch) * sizeof(float), folder.toStdString()});
    // Checked right after load, before the gate opens, so the removal happens when the engine is
    // set up and not at the end.
    EXPECT_FALSE(leftover.exists()) << "a crash's leftover is removed when the engine starts";
    EXPECT_TRUE(unrelated.exists());
    gate->allowAll();
    ASSERT_TRUE(waitForLoad());
    // Positions near the start, in the middle, just past a stretch boundary, and near the end, so
    // the reads come back from both memory and the file.
    for (const media::FrameCount frame : {media::FrameCount(100), kFrames / 2 + 7, kStretch * 3 + 11, kFrames - 500}) {
        SCOPED_TRACE(frame);
        engine->pause();
        engine->seek(double(frame) / kRate);
        ASSERT_TRUE(waitForTheSeek(double(frame) / kRate));
        engine->play();
        device->renderFrames(100);
        const std::vector<float> heard = device->renderFrames(300);
        // 300 consecutive frames spanning exactly 299, so the data read back from the file has no
        // gap or repeat.
        EXPECT_EQ(frameOf(heard.back()) - frameOf(heard[0]), 299);
        EXPECT_EQ(heard[0], rampAt(frameOf(heard[0])));
    }
    // Only the unrelated file is left, so the engine's sample file never appears in the folder
    // listing.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("music-collection.json")})
        << "the samples' file has no name";
}

} // namespace
} // namespace karvel::playback
