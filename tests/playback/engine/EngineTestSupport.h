#pragma once

#include "playback/AudioOutput.h"
#include "playback/MediaControls.h"
#include "playback/PlaybackEngine.h"
#include "shared/EventLoopWait.h"

#include <QFuture>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace karvel::playback::test {

// An output the test drives: each `renderFrames` is one device callback, run on the test's thread.
class ManualAudioOutput : public AudioOutput {
public:
    explicit ManualAudioOutput(double sampleRate) : m_sampleRate(sampleRate) {}

    double sampleRate() const override { return m_sampleRate; }
    void start(dsp::RenderGraph& graph) override { m_graph = &graph; }
    void stop() override { m_graph = nullptr; }
    dsp::FramePosition playedFrames() const override { return std::max<dsp::FramePosition>(0, m_rendered - m_latency); }

    // Renders `frames` stereo frames and returns the left channel.
    std::vector<float> renderFrames(int frames);
    // Frames the device holds before the listener hears them.
    void setLatency(dsp::FramePosition frames) { m_latency = frames; }

private:
    double m_sampleRate;
    dsp::RenderGraph* m_graph = nullptr;
    dsp::FramePosition m_rendered = 0;
    dsp::FramePosition m_latency = 0;
};

// Holds back the first pass of a fake stream: it hands out the frames below `allowed`, then waits
// (as a decoder slower than playback would) until more are allowed. Streams opened further in, to
// fill what the listener jumps to, are never held back; each open is recorded.
class StreamGate {
public:
    void allow(media::FrameCount frames);
    void allowAll() { allow(std::numeric_limits<media::FrameCount>::max()); }
    // Each piece of the first pass takes this long, like a slow decoder.
    void setPieceDelay(std::chrono::milliseconds delay);
    std::vector<media::FrameCount> opens() const;

    void recordOpen(media::FrameCount first);
    void waitFor(media::FrameCount end);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_allowed;
    media::FrameCount m_allowedFrames = std::numeric_limits<media::FrameCount>::max();
    std::chrono::milliseconds m_pieceDelay{0};
    std::vector<media::FrameCount> m_opens;
};

// Hands out buffers made by the test instead of decoding files, streamed as a player reads them
// (whole for tracks that report progress, and at a rate other than the device's, which the engine
// then converts).
class FakeDecoder {
public:
    using Make = std::function<media::AudioBuffer(const media::ProgressCallback&)>;

    void add(const QString& path, std::function<media::AudioBuffer()> make)
    {
        m_tracks[path] = [make = std::move(make)](const media::ProgressCallback&) { return make(); };
    }
    void addReportingProgress(const QString& path, Make make)
    {
        m_tracks[path] = std::move(make);
        m_wholeOnly.insert(path);
    }
    void setGate(std::shared_ptr<StreamGate> gate) { m_gate = std::move(gate); }
    AudioDecoder decoder() const;

private:
    std::map<QString, Make> m_tracks;
    std::set<QString> m_wholeOnly;
    std::shared_ptr<StreamGate> m_gate;
};

class RecordingMediaControls : public MediaControls {
public:
    void setNowPlaying(const PlaybackEngine&, const std::optional<NowPlayingInfo>& info) override { last = info; ++updates; }

    int updates = 0;
    std::optional<NowPlayingInfo> last;
};

// Mono ramp: frame i holds (i + 1) / frames, so every sample names its frame.
media::AudioBuffer rampBuffer(media::FrameCount frames, double sampleRate, int channels = 1);

// Waits (running the event loop) until the future finishes; false on timeout.
template <typename T>
bool waitFor(const QFuture<T>& future, int timeoutMs = 20000)
{
    return waitForFuture(future, timeoutMs);
}

// Loads and waits until the whole track is decoded, not only until it can play; false on timeout.
bool loadWhole(PlaybackEngine& engine, const QString& path, int timeoutMs = 20000);

} // namespace karvel::playback::test
