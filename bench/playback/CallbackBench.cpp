// How long the audio callback takes on a real QAudioSink (a private PulseAudio null sink) while the
// main thread seeks and changes pitch at 2x and +3 semitones, against a reference in the same run:
// effect toggles, which still start their stretcher on the render thread. The callback reads what
// the graph rendered ahead, as the application's output does. Prints the longest callback as a share
// of the audio it delivers, the sink's underruns, the frames the renderer failed to have ready and
// how close the ring came to running dry (what its size is chosen by).
// Arguments: "busy" runs two CPU-bound processes beside it, as a machine that compiles or
// videoconferences while the learner practises; "ordinary" leaves the audio threads at ordinary
// priority, for comparison; "ordinary-server" leaves the sound server's main thread so;
// "ahead=<seconds>" renders that far ahead instead of the application's; "analysis" has the import's
// background analysis work through 5-minute songs of its own all along, at the application's priority.
// Prints the machine's load average before and after, as the machine may be shared.
// Never fails a build.

#include "BackgroundAnalysis.h"
#include "BenchSupport.h"

#include "playback/PlaybackEngine.h"
#include "playback/QtAudioOutput.h"
#include "playback/RealtimeScheduling.h"
#include "playback/dsp/RenderAhead.h"
#include "shared/EventLoopWait.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QProcess>
#include <QThread>

#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <random>

namespace karvel::bench {
namespace {

using Clock = std::chrono::steady_clock;
using playback::PlaybackEngine;

// Rate of the null sink and of the synthetic song; every frame and duration below is counted at
// it.
constexpr int kRate = 48000;
// Float stereo: 8 bytes per frame.
constexpr int kBytesPerFrame = 2 * int(sizeof(float));
// Split over kRounds, so each workload gets 50 operations per round, 20 ms apart: about 1 s of
// operations per round.
constexpr int kOperations = 200;
constexpr int kRounds = 4;
constexpr int kOperationIntervalMs = 20;
constexpr int kBusyProcesses = 2;

// Replaced by the value of an "ahead=<seconds>" argument.
double renderAheadSeconds = playback::QtAudioOutput::kRenderAheadSeconds;
bool realtime = true;
bool realtimeServer = true;

// Given to RenderAhead so its render thread is promoted to the render priority, unless "ordinary"
// was passed.
void promote()
{
    if (realtime)
        playback::RealtimeScheduling::promoteCurrentThread(playback::RealtimeScheduling::kRenderPriority);
}

// Processes that only burn CPU, as long as this one lives.
class BusyProcesses {
public:
    // Each child is this program run with "spin". PR_SET_PDEATHSIG kills a child if this process
    // dies without reaching the destructor.
    explicit BusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
            process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("spin")});
            process->waitForStarted();
            m_processes.push_back(std::move(process));
        }
    }
    ~BusyProcesses()
    {
        for (auto& process : m_processes) {
            process->kill();
            process->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

[[noreturn]] void spinForever()
{
    // volatile keeps the compiler from removing the endless loop.
    volatile std::uint64_t count = 0;
    for (;;)
        count = count + 1;
}

// Written on the sink thread by readData and by the underrun handler, and reset and read on the
// main thread. Each field is atomic on its own, so a snapshot may mix values from different
// callbacks.
struct CallbackStats {
    std::atomic<double> longestShare{0}; // callback time / duration of the audio it delivered
    std::atomic<double> longestSeconds{0};
    // The same in the thread's own CPU time: what the callback costs when nothing else wants the CPU.
    std::atomic<double> longestCpuShare{0};
    std::atomic<long> callbacks{0};
    std::atomic<long> underruns{0};
    std::atomic<long> starvedFrames{0};
    std::atomic<long> fewestFramesLeft{0};
    std::atomic<int> largestRead{0};

    void reset()
    {
        longestShare = 0;
        longestSeconds = 0;
        longestCpuShare = 0;
        callbacks = 0;
        underruns = 0;
        starvedFrames = 0;
        // Starts at 2^30 so the first real read lowers it.
        fewestFramesLeft = 1L << 30;
        largestRead = 0;
    }
};

// The sink's pull device, as the application's output has it, timing every callback.
class TimedPullDevice : public QIODevice {
public:
    // The ring holds renderAheadSeconds × 48000 frames; "ahead=0.5", for example, gives 24,000.
    TimedPullDevice(QAudioSink& sink, CallbackStats& stats)
        : m_sink(sink), m_stats(stats), m_ahead(int(renderAheadSeconds * kRate), promote)
    {
    }

    // Sink thread.
    void attach(dsp::RenderGraph* graph)
    {
        // Any earlier render thread is stopped before starting on a new graph. A null graph only
        // stops it and clears m_attached, so reads while detached are not counted.
        m_ahead.stop();
        m_attached = graph != nullptr;
        if (graph)
            m_ahead.start(*graph);
    }

    std::atomic<dsp::FramePosition> played{0};

    bool isSequential() const override { return true; }
    // Reports 1 MiB beyond what QIODevice itself holds, so the device never looks empty to the
    // sink.
    qint64 bytesAvailable() const override { return (qint64(1) << 20) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // The request is converted to whole 8-byte frames; a partial frame at the end of maxSize
        // is left unfilled.
        const int frames = int(maxSize / kBytesPerFrame);
        const auto start = Clock::now();
        const double cpuStart = threadCpuSeconds();
        // ready is sampled before the read, so ready − frames is what stays rendered afterwards.
        // Example: 4,800 ready and a read of 960 leave 3,840 (80 ms). A negative value means the
        // read asked for more than was ready.
        const int ready = m_ahead.readyFrames();
        const int rendered = m_ahead.read(reinterpret_cast<float*>(data), frames);
        if (m_attached) {
            m_stats.starvedFrames += frames - rendered;
            m_stats.fewestFramesLeft = std::min<long>(m_stats.fewestFramesLeft, long(ready - frames));
            m_stats.largestRead = std::max(m_stats.largestRead.load(), frames);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpuSeconds = threadCpuSeconds() - cpuStart;
        // A zero-frame pull has no period to divide by, so it is not counted.
        if (frames > 0) {
            const double cpuShare = cpuSeconds / (double(frames) / kRate);
            if (cpuShare > m_stats.longestCpuShare.load())
                m_stats.longestCpuShare = cpuShare;
            // Wall time over the duration of the audio delivered: 0.5 ms spent on 960 frames (20
            // ms) gives 0.025.
            const double share = seconds / (double(frames) / kRate);
            if (share > m_stats.longestShare.load())
                m_stats.longestShare = share;
            if (seconds > m_stats.longestSeconds.load())
                m_stats.longestSeconds = seconds;
            ++m_stats.callbacks;
        }
        // Taken from the sink's processed time, not from frames read: 1,000,000 µs gives 48,000
        // frames. The release store pairs with the acquire load in playedFrames.
        played.store(dsp::FramePosition(double(m_sink.processedUSecs()) * 1e-6 * kRate), std::memory_order_release);
        // The whole request is always returned, even when fewer frames were rendered; the
        // shortfall is counted above as starved.
        return qint64(frames) * kBytesPerFrame;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QAudioSink& m_sink;
    CallbackStats& m_stats;
    dsp::RenderAhead m_ahead;
    bool m_attached = false;
};

// A QAudioSink on a time-critical thread of its own, 0.1 s of buffer, float stereo at 48 kHz: the
// application's output, with each pull timed.
class TimedSinkOutput : public playback::AudioOutput {
public:
    // The sink is created, started and later destroyed on m_thread through m_context. The blocking
    // call makes the constructor wait until the sink has started, so isOpen is valid on return.
    explicit TimedSinkOutput(CallbackStats& stats) : m_stats(stats)
    {
        m_thread.start(QThread::TimeCriticalPriority);
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                QAudioFormat format;
                format.setSampleFormat(QAudioFormat::Float);
                format.setChannelCount(2);
                format.setSampleRate(kRate);
                m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format);
                // 0.1 s at 48 kHz: 4,800 frames, or 38,400 bytes.
                m_sink->setBufferSize(qsizetype(0.1 * kRate) * kBytesPerFrame);
                QObject::connect(m_sink, &QAudioSink::stateChanged, [this](QAudio::State state) {
                    // One underrun is counted each time the sink turns idle with an underrun
                    // error.
                    if (state == QAudio::IdleState && m_sink->error() == QAudio::UnderrunError)
                        ++m_stats.underruns;
                });
                m_pull = new TimedPullDevice(*m_sink, m_stats);
                m_pull->open(QIODevice::ReadOnly);
                m_sink->start(m_pull);
                // Called on the sink's thread after start.
                if (realtime)
                    playback::QtAudioOutput::promoteSinkThreads();
                // Written on the sink thread; the blocking invocation returns only after it is
                // set.
                m_opened = m_sink->state() != QAudio::StoppedState && m_sink->error() == QAudio::NoError;
            },
            Qt::BlockingQueuedConnection);
    }
    ~TimedSinkOutput() override
    {
        // Torn down on the sink thread in the same blocking way it was made; only afterwards is
        // the thread stopped.
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_sink->stop();
                delete m_sink;
                delete m_pull;
                delete m_context;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool isOpen() const { return m_opened; }
    double sampleRate() const override { return kRate; }
    void start(dsp::RenderGraph& graph) override
    {
        // Blocking, so the captured graph reference is used before start returns.
        QMetaObject::invokeMethod(m_context, [this, &graph] { m_pull->attach(&graph); }, Qt::BlockingQueuedConnection);
    }
    void stop() override
    {
        QMetaObject::invokeMethod(m_context, [this] { m_pull->attach(nullptr); }, Qt::BlockingQueuedConnection);
    }
    // Read on the caller's thread without a hop; the atomic is all it needs.
    dsp::FramePosition playedFrames() const override { return m_pull->played.load(std::memory_order_acquire); }

private:
    CallbackStats& m_stats;
    QThread m_thread;
    QObject* m_context = nullptr;
    QAudioSink* m_sink = nullptr;
    TimedPullDevice* m_pull = nullptr;
    bool m_opened = false;
};

// A minute of a chord over quiet noise: enough texture that the stretcher does real work.
media::AudioBuffer song()
{
    // 60 s × 48,000 = 2,880,000 samples per channel. The second sine's phase is offset by the
    // channel index, so the channels differ. A fixed seed gives the same noise every run.
    media::AudioBuffer buffer;
    buffer.sampleRate = kRate;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
    for (int c = 0; c < 2; ++c) {
        std::vector<float> channel(size_t(60 * kRate));
        for (size_t i = 0; i < channel.size(); ++i) {
            const double t = double(i) / kRate;
            channel[i] = float(0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277.2 * t + c)
                               + 0.1 * std::sin(2 * M_PI * 329.6 * t))
                + noise(random);
        }
        buffer.channels.push_back(std::move(channel));
    }
    return buffer;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    // The first three fields: the 1, 5 and 15 minute load averages.
    return file.readLine().split(' ').mid(0, 3).join(' ');
}

// Handles the main thread's events in slices of at most 2 ms while waiting, so events posted to it
// are dealt with during the wait rather than after.
void spin(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Totals per workload across rounds: longest values and fewest frames keep the extreme, counts are
// summed.
struct Workload {
    const char* name;
    std::function<void(PlaybackEngine&, int)> operation;
    double longestShare = 0;
    double longestSeconds = 0;
    double longestCpuShare = 0;
    long callbacks = 0;
    long underruns = 0;
    long starvedFrames = 0;
    long fewestFramesLeft = 1L << 30;
    int largestRead = 0;
};

} // namespace
} // namespace karvel::bench

int main(int argc, char** argv)
{
    using namespace karvel;
    using namespace karvel::bench;
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // A child started by BusyProcesses runs only the spin loop and never returns.
    if (arguments.contains(QStringLiteral("spin")))
        spinForever();
    realtime = !arguments.contains(QStringLiteral("ordinary"));
    realtimeServer = !arguments.contains(QStringLiteral("ordinary-server"));
    for (const QString& argument : arguments) {
        if (argument.startsWith(QStringLiteral("ahead=")))
            renderAheadSeconds = argument.mid(6).toDouble();
    }
    const bool busy = arguments.contains(QStringLiteral("busy"));
    const QByteArray loadBefore = loadAverage();
    QTemporaryDir folder;
    std::unique_ptr<BackgroundAnalysis> analysis;
    if (arguments.contains(QStringLiteral("analysis"))) {
        // Started before the sound server and the sink, and required to be busy, so it is working
        // from the start of the measurement.
        analysis = std::make_unique<BackgroundAnalysis>(
            folder, QStringLiteral("flac"), QStringList{QStringLiteral("-c:a"), QStringLiteral("flac")});
        if (!analysis->isBusy()) {
            std::printf("the background analysis did not start: nothing measured\n");
            return 0;
        }
    }
    const bench::PulseServer server;
    if (!server.isRunning()) {
        std::printf("pulseaudio did not start: nothing measured\n");
        return 0;
    }
    // One above the player's delivery priority, so the server's main thread runs ahead of the
    // player's threads.
    if (realtimeServer)
        server.runInRealTime(playback::RealtimeScheduling::kDeliveryPriority + 1);
    CallbackStats stats;
    auto output = std::make_unique<TimedSinkOutput>(stats);
    if (!output->isOpen()) {
        std::printf("no sink reachable: nothing measured\n");
        return 0;
    }
    auto* device = output.get();
    // The engine's decoder returns a copy of this buffer whatever path it is asked for; "song" is
    // only a name.
    auto decoded = std::make_shared<media::AudioBuffer>(song());
    PlaybackEngine engine(PlaybackEngine::Dependencies{
        std::move(output),
        {[decoded](const QString&, const media::ProgressCallback&, const playback::PlayableRate&) { return *decoded; }, {}}});
    // Rate and pitch are set only after the load has finished.
    waitForFuture(engine.load(QStringLiteral("song")));
    engine.setRate(2.0f);
    engine.setPitchSemitones(3.0f);
    engine.play();
    std::unique_ptr<BusyProcesses> busyProcesses;
    if (busy)
        busyProcesses = std::make_unique<BusyProcesses>(kBusyProcesses);
    // One second of playback before anything is measured.
    spin(1000);

    // A fixed seed gives the same seek targets every run, all within the first 50 s of the 60 s
    // song.
    std::mt19937 random(11);
    std::vector<Workload> workloads{
        {"steady playback, no operation", [](PlaybackEngine&, int) {}},
        {"seeks", [&](PlaybackEngine& e, int) { e.seek(double(random() % 50000) / 1000.0); }},
        {"pitch changes", [&](PlaybackEngine& e, int i) { e.setPitchSemitones(i % 2 ? 3.0f : 2.0f); }},
        {"reference: effect toggles (stretcher started on the audio thread)",
         [&](PlaybackEngine& e, int i) { e.setVocalCancelEnabled(i % 2 == 0); }},
    };
    for (int round = 0; round < kRounds; ++round) {
        // Workloads take turns within each round, so load from elsewhere on the machine falls on
        // all of them alike.
        for (Workload& workload : workloads) {
            // Each workload starts from +3 st with vocal cancel off. It settles for 300 ms before
            // stats are cleared, so the previous workload's effects are not counted.
            engine.setPitchSemitones(3.0f);
            engine.setVocalCancelEnabled(false);
            spin(300);
            stats.reset();
            for (int i = 0; i < kOperations / kRounds; ++i) {
                workload.operation(engine, i);
                spin(kOperationIntervalMs);
            }
            // Runs 200 ms past the last operation so callbacks it affected are still counted.
            spin(200);
            workload.longestShare = std::max(workload.longestShare, stats.longestShare.load());
            workload.longestSeconds = std::max(workload.longestSeconds, stats.longestSeconds.load());
            workload.longestCpuShare = std::max(workload.longestCpuShare, stats.longestCpuShare.load());
            workload.callbacks += stats.callbacks.load();
            workload.underruns += stats.underruns.load();
            workload.starvedFrames += stats.starvedFrames.load();
            workload.fewestFramesLeft = std::min(workload.fewestFramesLeft, stats.fewestFramesLeft.load());
            workload.largestRead = std::max(workload.largestRead, stats.largestRead.load());
        }
    }
    // Rendering stops before the busy processes and the analysis are ended.
    device->stop();
    busyProcesses.reset();
    // Checked before reset: "finished early" means the analysis was not loading the machine for
    // the whole measurement.
    const char* analysisText = !analysis ? "none" : analysis->isBusy() ? "running all along" : "finished early";
    analysis.reset();

    std::printf("audio callback on QAudioSink (PulseAudio null sink, 48 kHz, 0.1 s buffer, rendered %.3f s ahead), "
                "2x speed, +3 st, %d operations each in %d alternating rounds, one every %d ms; %s; audio threads %s; "
                "server's main thread %s\n",
                renderAheadSeconds, kOperations, kRounds, kOperationIntervalMs,
                busy ? "two CPU-bound processes beside it" : "nothing else started",
                realtime ? "real-time where permitted" : "at ordinary priority",
                realtimeServer ? "real-time where permitted" : "at ordinary priority");
    std::printf("background analysis: %s; load average before %s, after %s\n",
                analysisText,
                loadBefore.constData(), loadAverage().constData());
    for (const Workload& workload : workloads) {
        std::printf("  %-68s longest callback %.3f of its period (%.2f ms; %.3f in its own CPU time), %ld callbacks, "
                    "%ld underruns, %ld frames not rendered in time\n",
                    workload.name, workload.longestShare, workload.longestSeconds * 1e3, workload.longestCpuShare,
                    workload.callbacks, workload.underruns, workload.starvedFrames);
        std::printf("  %-68s fewest frames left ready after a read %ld (%.1f ms), largest read %d frames\n", "",
                    workload.fewestFramesLeft, 1e3 * double(workload.fewestFramesLeft) / kRate, workload.largestRead);
    }
    const Workload& reference = workloads.back();
    // The reference is the last workload; indices 1 to size − 2 skip steady playback and the
    // reference itself.
    for (size_t i = 1; i + 1 < workloads.size(); ++i) {
        // The first figure compares absolute longest callbacks. The goal also needs a share under
        // 0.25: a 5 ms callback in a 20 ms period is exactly 0.25 and fails. It further needs no
        // underruns and no starved frames.
        std::printf("  %s: longest callback %.2f x the reference's; goal under 0.25 of the period: %s\n", workloads[i].name,
                    workloads[i].longestSeconds / reference.longestSeconds,
                    workloads[i].longestShare < 0.25 && workloads[i].underruns == 0 && workloads[i].starvedFrames == 0
                        ? "met"
                        : "not met");
    }
    return 0;
}
