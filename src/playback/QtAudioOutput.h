#pragma once

#include "playback/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QThread>

#include <atomic>
#include <memory>

class QAudioSink;

namespace karvel::playback {

class GraphPullDevice;

// The sound server's default output through QAudioSink in pull mode. The sink lives on a thread of
// its own (its pull timer must not wait for the user interface); the graph renders on another, ahead.
class QtAudioOutput : public AudioOutput {
public:
    static constexpr double kBufferSeconds = 0.1;
    // How far the graph is rendered ahead of the sink: added latency, bought for an audio path that
    // never waits on the time-stretcher. Measured with playback_callback_bench beside two busy
    // processes (2x, +3 st, real-time threads): the sink takes up to 2048 frames (43 ms) at once and
    // the ring ran down to 512 frames left of 4800 at the worst (pitch changes), so 0.1 s holds with
    // about 10 ms to spare and cannot shrink much.
    static constexpr double kRenderAheadSeconds = 0.1;

    // None when no sound server answers or the device refuses 32-bit float stereo.
    static std::unique_ptr<QtAudioOutput> open();
    // Real-time scheduling for the sink's thread and for the threads that carry its samples on to
    // the sound server. Call on the sink's thread once the sink has started.
    static void promoteSinkThreads();
    ~QtAudioOutput() override;

    double sampleRate() const override { return m_rate.load(std::memory_order_acquire); }
    PlayableRate playableRates() const override;
    void start(dsp::RenderGraph& graph) override;
    void stop() override;
    dsp::FramePosition playedFrames() const override;

private:
    QtAudioOutput(const QAudioDevice& device, const QAudioFormat& format);
    // Sink thread: (re)creates the sink at `rate`; false when the sound server refuses it.
    bool openSink(int rate);

    QAudioDevice m_device;
    QAudioFormat m_format;
    std::atomic<double> m_rate{0};
    QList<int> m_playableRates; // fixed at open
    QThread m_thread;
    QObject* m_threadContext = nullptr; // lives on m_thread
    QAudioSink* m_sink = nullptr;       // lives on m_thread
    GraphPullDevice* m_pull = nullptr;  // lives on m_thread
};

} // namespace karvel::playback
