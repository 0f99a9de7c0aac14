#include "playback/QtAudioOutput.h"

#include "playback/RealtimeScheduling.h"
#include "playback/dsp/RenderAhead.h"

#include <QAudioSink>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <chrono>

namespace karvel::playback {

namespace {

constexpr int kBytesPerFrame = 2 * int(sizeof(float));

using Clock = std::chrono::steady_clock;

} // namespace

// Hands the sink what the graph has rendered ahead. Everything but `playedFrames` runs on the
// sink's thread.
class GraphPullDevice : public QIODevice {
public:
    GraphPullDevice(QAudioSink& sink, double sampleRate)
        : m_sink(sink)
        , m_sampleRate(sampleRate)
        , m_ahead(int(QtAudioOutput::kRenderAheadSeconds * sampleRate), [] {
              RealtimeScheduling::promoteCurrentThread(RealtimeScheduling::kRenderPriority);
          })
    {
    }

    // ---- sink thread ----
    void attach(dsp::RenderGraph* graph)
    {
        m_ahead.stop();
        m_attached = graph != nullptr;
        if (!graph)
            return;
        // The graph counts its frames from its own first block, which may predate this device.
        m_graphStart = m_pulledFrames - graph->controls().renderedFrames.load(std::memory_order_acquire);
        m_ahead.start(*graph);
    }

    bool isSequential() const override { return true; }
    // Pull mode plays silence unless the device says it has data.
    qint64 bytesAvailable() const override { return (qint64(1) << 20) + QIODevice::bytesAvailable(); }

    // ---- main thread ----
    dsp::FramePosition playedFrames() const
    {
        const auto measuredAt = Clock::time_point(Clock::duration(m_measuredAt.load(std::memory_order_acquire)));
        const double since = std::chrono::duration<double>(Clock::now() - measuredAt).count();
        const auto played = m_playedGraphFrames.load(std::memory_order_acquire)
            + dsp::FramePosition(std::max(0.0, since) * m_sampleRate);
        return std::clamp<dsp::FramePosition>(played, 0, m_renderedGraphFrames.load(std::memory_order_acquire));
    }

protected:
    // ---- sink thread ----
    qint64 readData(char* data, qint64 maxSize) override
    {
        const int frames = int(maxSize / kBytesPerFrame);
        const int rendered = m_ahead.read(reinterpret_cast<float*>(data), frames);
        // Silence handed over while the renderer catches up is no graph frame.
        if (m_attached)
            m_graphStart += frames - rendered;
        m_pulledFrames += frames;
        // What the server has played, on the graph's frame count; the sink's own clock includes its latency.
        const auto processed = dsp::FramePosition(double(m_sink.processedUSecs()) * 1e-6 * m_sampleRate);
        m_playedGraphFrames.store(processed - m_graphStart, std::memory_order_relaxed);
        m_renderedGraphFrames.store(m_attached ? m_pulledFrames - m_graphStart : 0, std::memory_order_relaxed);
        m_measuredAt.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        return qint64(frames) * kBytesPerFrame;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QAudioSink& m_sink;
    double m_sampleRate;
    dsp::RenderAhead m_ahead;
    bool m_attached = false;
    dsp::FramePosition m_pulledFrames = 0;
    dsp::FramePosition m_graphStart = 0;
    std::atomic<dsp::FramePosition> m_playedGraphFrames{0};
    std::atomic<dsp::FramePosition> m_renderedGraphFrames{0};
    std::atomic<Clock::rep> m_measuredAt{0};
};

void QtAudioOutput::promoteSinkThreads()
{
    RealtimeScheduling scheduling(QDBusConnection::systemBus(), RealtimeScheduling::kDeliveryPriority);
    scheduling.promoteCurrentThread();
    // Qt's PulseAudio sink hands each period to libpulse's own loop thread, which sends it to the
    // server: at ordinary priority a busy machine holds that thread up and the server runs dry,
    // however early the samples were rendered. It goes by libpulse's name for it.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "threaded-ml")
            scheduling.promoteThread(pid_t(task.toInt()));
    }
}

std::unique_ptr<QtAudioOutput> QtAudioOutput::open()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Float);
    format.setChannelCount(2);
    format.setSampleRate(device.preferredFormat().sampleRate() > 0 ? device.preferredFormat().sampleRate() : 48000);
    if (!device.isFormatSupported(format))
        return nullptr;
    std::unique_ptr<QtAudioOutput> output(new QtAudioOutput(device, format));
    for (const int rate : {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000}) {
        format.setSampleRate(rate);
        if (device.isFormatSupported(format))
            output->m_playableRates.append(rate);
    }
    bool opened = false;
    QMetaObject::invokeMethod(
        output->m_threadContext, [&] { opened = output->openSink(output->m_format.sampleRate()); },
        Qt::BlockingQueuedConnection);
    return opened ? std::move(output) : nullptr;
}

QtAudioOutput::QtAudioOutput(const QAudioDevice& device, const QAudioFormat& format)
    : m_device(device)
    , m_format(format)
{
    m_thread.setObjectName(QStringLiteral("karvel-audio"));
    m_thread.start(QThread::TimeCriticalPriority);
    m_threadContext = new QObject;
    m_threadContext->moveToThread(&m_thread);
}

QtAudioOutput::~QtAudioOutput()
{
    QMetaObject::invokeMethod(
        m_threadContext,
        [this] {
            if (m_sink)
                m_sink->stop();
            delete m_sink;
            delete m_pull;
            delete m_threadContext;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

PlayableRate QtAudioOutput::playableRates() const
{
    return [rates = m_playableRates, fallback = sampleRate()](double trackRate) {
        const int rate = int(std::lround(trackRate));
        return double(rate) == trackRate && rates.contains(rate) ? trackRate : fallback;
    };
}

// ---- sink thread ----

bool QtAudioOutput::openSink(int rate)
{
    if (m_sink)
        m_sink->stop();
    delete m_sink;
    delete m_pull;
    m_format.setSampleRate(rate);
    m_sink = new QAudioSink(m_device, m_format);
    m_sink->setBufferSize(qsizetype(kBufferSeconds * rate) * kBytesPerFrame);
    m_pull = new GraphPullDevice(*m_sink, rate);
    m_pull->open(QIODevice::ReadOnly);
    m_sink->start(m_pull);
    promoteSinkThreads();
    m_rate.store(rate, std::memory_order_release);
    // With no sound server the sink stops at once with an open error.
    return m_sink->state() != QAudio::StoppedState && m_sink->error() == QAudio::NoError;
}

// ---- main thread ----

void QtAudioOutput::start(dsp::RenderGraph& graph)
{
    QMetaObject::invokeMethod(
        m_threadContext,
        [this, &graph] {
            const int wanted = int(std::lround(graph.sampleRate()));
            const int previous = m_format.sampleRate();
            if (wanted != previous && !openSink(wanted))
                openSink(previous);
            m_pull->attach(&graph);
        },
        Qt::BlockingQueuedConnection);
}

void QtAudioOutput::stop()
{
    QMetaObject::invokeMethod(m_threadContext, [this] { m_pull->attach(nullptr); }, Qt::BlockingQueuedConnection);
}

dsp::FramePosition QtAudioOutput::playedFrames() const
{
    return m_pull->playedFrames();
}

} // namespace karvel::playback
