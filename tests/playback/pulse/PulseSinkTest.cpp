/*
 * Checks that the engine's currentTime follows what a PulseAudio null sink actually plays. A
 * shared PulseServer is started and this process is pointed at it; the QtAudioOutput opens at
 * 48000 Hz, and the track is 6 s of silence with a loud burst at 3 s. MonitorRecorder runs parec
 * on the sink's monitor and notes when the burst arrived, while the test polls the engine and
 * interpolates the moment currentTime crosses 3 s. Both times are measured from one steady-clock
 * origin and must agree within 25 ms, for tracks at 48000 and 44100 Hz.
 */
#include "../engine/EngineTestSupport.h"

#include "PulseServer.h"
#include "playback/QtAudioOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>

namespace karvel::playback {
namespace {

using Clock = std::chrono::steady_clock;
using karvel::test::PulseServer;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Records the null sink's monitor and notes when each sample reached us.
class MonitorRecorder {
public:
    // Raw mono float32 at 48000 Hz with a 5 ms latency request, so each read holds whole samples
    // at a known rate.
    explicit MonitorRecorder(const PulseServer& server)
    {
        m_recorder.setProcessEnvironment(server.environment());
        QObject::connect(&m_recorder, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_recorder.start(QStringLiteral("parec"),
                         {QStringLiteral("-d"), QStringLiteral("karvel_loop"), QStringLiteral("--raw"),
                          QStringLiteral("--format=float32le"), QStringLiteral("--channels=1"), QStringLiteral("--rate=48000"),
                          QStringLiteral("--latency-msec=5")});
    }
    ~MonitorRecorder()
    {
        m_recorder.kill();
        m_recorder.waitForFinished();
    }

    std::int64_t samples() const { return m_samples; }
    // When the first sample above `level` was played, on the test's clock.
    std::optional<double> loudAt() const { return m_loudAt; }
    void setOrigin(Clock::time_point origin) { m_origin = origin; }

private:
    // The last sample of a read is taken as arriving now, so sample i was played (count - i) /
    // 48000 s earlier. With count = 480 and i = 0, that is 10 ms before arrival.
    void read()
    {
        m_pending.append(m_recorder.readAllStandardOutput());
        const double arrived = secondsSince(m_origin);
        // Whole floats only; a trailing partial float stays in m_pending for the next read.
        const auto count = m_pending.size() / qsizetype(sizeof(float));
        const auto* values = reinterpret_cast<const float*>(m_pending.constData());
        // Scanning stops at the first loud sample, so later reads only count samples.
        for (qsizetype i = 0; i < count && !m_loudAt; ++i) {
            if (std::fabs(values[i]) > 0.5f)
                m_loudAt = arrived - double(count - i) / 48000.0;
        }
        m_samples += count;
        m_pending.remove(0, count * qsizetype(sizeof(float)));
    }

    QProcess m_recorder;
    QByteArray m_pending;
    std::int64_t m_samples = 0;
    std::optional<double> m_loudAt;
    Clock::time_point m_origin = Clock::now();
};

// Runs events for up to 2 ms, calls `each`, then sleeps 2 ms, so polling happens roughly every 4
// ms or more.
void spinFor(double seconds, const std::function<void()>& each = {})
{
    const auto start = Clock::now();
    while (secondsSince(start) < seconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (each)
            each();
        QThread::msleep(2);
    }
}

// One server for the suite: Qt keeps its connection to the first server it reaches.
class PulseSink : public ::testing::TestWithParam<double> {
protected:
    // One server, started before the first test and stopped after the last.
    static void SetUpTestSuite() { server = new PulseServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    static inline PulseServer* server = nullptr;
};

// At the sink's own rate, and at another rate for which the stream is reopened and the server converts.
TEST_P(PulseSink, CurrentTimeFollowsWhatTheSinkPlays)
{
    ASSERT_TRUE(server->isRunning()) << "pulseaudio did not start";
    server->useInThisProcess();

    std::unique_ptr<QtAudioOutput> output = QtAudioOutput::open();
    ASSERT_NE(output, nullptr) << "no sink reachable";
    // The sink's rate, whatever the track's rate is.
    EXPECT_EQ(output->sampleRate(), 48000.0);
    const double rate = GetParam();

    // Silence with one loud burst at exactly 3 s of the track.
    const auto clickAt = media::FrameCount(3.0 * rate);
    test::FakeDecoder decoder;
    decoder.add(QStringLiteral("click"), [=] {
        media::AudioBuffer buffer{rate, {std::vector<float>(size_t(6.0 * rate), 0.0f)}};
        // 480 frames of 0.9, well above the recorder's 0.5 threshold.
        for (media::FrameCount i = clickAt; i < clickAt + 480; ++i)
            buffer.channels[0][size_t(i)] = 0.9f;
        return buffer;
    });
    PlaybackEngine engine(PlaybackEngine::Dependencies{std::move(output), decoder.decoder()});
    ASSERT_TRUE(test::waitFor(engine.load(QStringLiteral("click"))));
    EXPECT_EQ(engine.sampleRate(), rate) << "played at the track's own rate";

    // Started only after the load, so recording begins with the engine ready.
    MonitorRecorder recorder(*server);
    // The null sink may stall for a moment before its clock starts: wait until audio flows.
    spinFor(5.0, [&] {});
    ASSERT_GT(recorder.samples(), 0) << "the sink's clock never started";

    const auto origin = Clock::now();
    // The recorder and the engine poll share this origin, so their times can be compared directly.
    recorder.setOrigin(origin);
    engine.play();
    std::optional<double> engineReachedClick;
    double previousTime = 0;
    double previousWall = 0;
    spinFor(4.5, [&] {
        engine.tick();
        const double now = secondsSince(origin);
        if (!engineReachedClick && engine.currentTime() >= 3.0) {
            // Between two polls, place the crossing by interpolation.
            const double fraction = (3.0 - previousTime) / std::max(1e-9, engine.currentTime() - previousTime);
            engineReachedClick = previousWall + fraction * (now - previousWall);
        }
        previousTime = engine.currentTime();
        previousWall = now;
    });

    ASSERT_TRUE(engineReachedClick.has_value());
    ASSERT_TRUE(recorder.loudAt().has_value()) << "the burst never reached the sink";
    // Positive when the engine reported the burst after the sink played it.
    const double difference = *engineReachedClick - *recorder.loudAt();
    RecordProperty("engine_minus_sink_ms", int(std::lround(difference * 1000)));
    EXPECT_NEAR(difference, 0.0, 0.025) << "engine " << *engineReachedClick << " s, sink " << *recorder.loudAt() << " s";
}

// 48000 Hz matches the sink; 44100 Hz makes the server convert.
INSTANTIATE_TEST_SUITE_P(TrackRates, PulseSink, ::testing::Values(48000.0, 44100.0));

} // namespace
} // namespace karvel::playback
