/*
 * Provides test doubles for engine tests: a manually driven output, a fake decoder whose streams
 * read from buffers the test builds, and a gate that throttles the first streaming pass.
 * FakeDecoder::decoder copies its track map into closures, so tracks added later are not seen by a
 * decoder already built. Its open closure records every open on the gate, but only streams
 * starting at frame zero keep the gate. Those streams block in next until allow covers the piece.
 */
#include "EngineTestSupport.h"


#include <stdexcept>

namespace karvel::playback::test {

std::vector<float> ManualAudioOutput::renderFrames(int frames)
{
    // The graph writes interleaved stereo, so the left sample of frame i sits at index 2*i; three
    // frames give six floats, with left at 0, 2 and 4.
    std::vector<float> interleaved(size_t(2 * frames));
    m_graph->render(interleaved.data(), frames);
    // playedFrames reports this count minus the set latency, clamped at zero.
    m_rendered += frames;
    std::vector<float> left(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        left[size_t(i)] = interleaved[size_t(2 * i)];
    return left;
}

namespace {

// A decoded buffer read piece by piece from any frame, as the media services stream a file.
class BufferStream : public media::DecodedAudioStream {
public:
    BufferStream(media::AudioBuffer buffer, media::FrameCount first, std::shared_ptr<StreamGate> gate)
        : m_buffer(std::move(buffer)), m_position(first), m_gate(first == 0 ? std::move(gate) : nullptr)
    {
    }

    double sampleRate() const override { return m_buffer.sampleRate; }
    int channelCount() const override { return m_buffer.channelCount(); }
    media::FrameCount announcedFrameCount() const override { return m_buffer.frameCount(); }
    media::FrameCount position() const override { return m_position; }
    // The max with 1 keeps an empty buffer from dividing by zero.
    double fractionDone() const override { return double(m_position) / double(std::max<media::FrameCount>(1, m_buffer.frameCount())); }
    bool jumpsExactly() const override { return true; }

    const std::vector<std::vector<float>>* next() override
    {
        // Pieces hold at most 4096 frames; a 10000-frame buffer yields 4096, 4096, 1808, then
        // nullptr.
        const media::FrameCount count = std::min<media::FrameCount>(4096, m_buffer.frameCount() - m_position);
        if (count <= 0)
            return nullptr;
        // Blocks before copying until the allowed count reaches this piece's end.
        if (m_gate)
            m_gate->waitFor(m_position + count);
        m_piece.resize(m_buffer.channels.size());
        for (std::size_t c = 0; c < m_piece.size(); ++c)
            m_piece[c].assign(m_buffer.channels[c].begin() + m_position, m_buffer.channels[c].begin() + m_position + count);
        m_position += count;
        // The pointer refers to m_piece, which the next call overwrites.
        return &m_piece;
    }

private:
    media::AudioBuffer m_buffer;
    media::FrameCount m_position;
    std::shared_ptr<StreamGate> m_gate;
    std::vector<std::vector<float>> m_piece;
};

} // namespace

void StreamGate::allow(media::FrameCount frames)
{
    {
        std::scoped_lock lock(m_mutex);
        m_allowedFrames = frames;
    }
    // Wakes streams blocked in waitFor so they recheck the new limit.
    m_allowed.notify_all();
}

void StreamGate::setPieceDelay(std::chrono::milliseconds delay)
{
    std::scoped_lock lock(m_mutex);
    m_pieceDelay = delay;
}

std::vector<media::FrameCount> StreamGate::opens() const
{
    std::scoped_lock lock(m_mutex);
    return m_opens;
}

void StreamGate::recordOpen(media::FrameCount first)
{
    std::scoped_lock lock(m_mutex);
    m_opens.push_back(first);
}

void StreamGate::waitFor(media::FrameCount end)
{
    std::unique_lock lock(m_mutex);
    if (m_pieceDelay.count() > 0)
        m_allowed.wait_for(lock, m_pieceDelay, [] { return false; });
    // The limit starts at the maximum, so without a call to allow this never blocks.
    m_allowed.wait(lock, [&] { return m_allowedFrames >= end; });
}

AudioDecoder FakeDecoder::decoder() const
{
    auto tracks = m_tracks;
    const auto make = [tracks](const QString& path, const media::ProgressCallback& progress) {
        const auto found = tracks.find(path);
        if (found == tracks.end())
            throw Error(QStringLiteral("no such test track"));
        return found->second(progress);
    };
    AudioDecoder decoder{[make](const QString& path, const media::ProgressCallback& progress, const PlayableRate&) {
                             return make(path, progress);
                         },
                         {}};
    decoder.open = [make, wholeOnly = m_wholeOnly, gate = m_gate](const QString& path, media::FrameCount first,
                                                                  const PlayableRate&) -> std::unique_ptr<media::DecodedAudioStream> {
        if (gate)
            gate->recordOpen(first);
        // Announcing no length makes the engine decode these whole.
        if (wholeOnly.contains(path))
            return std::make_unique<BufferStream>(media::AudioBuffer{8000, {}}, 0, nullptr);
        return std::make_unique<BufferStream>(make(path, {}), first, gate);
    };
    return decoder;
}

bool loadWhole(PlaybackEngine& engine, const QString& path, int timeoutMs)
{
    // Each wait gets the full timeout, so this can take up to twice timeoutMs.
    return waitFor(engine.load(path), timeoutMs) && waitUntil([&] { return !engine.isLoading(); }, timeoutMs);
}

media::AudioBuffer rampBuffer(media::FrameCount frames, double sampleRate, int channels)
{
    media::AudioBuffer buffer;
    buffer.sampleRate = sampleRate;
    for (int c = 0; c < channels; ++c) {
        std::vector<float> channel(static_cast<size_t>(frames));
        for (media::FrameCount i = 0; i < frames; ++i)
            channel[size_t(i)] = float(double(i + 1) / double(frames)) * (c == 0 ? 1.0f : -0.5f);
        buffer.channels.push_back(std::move(channel));
    }
    return buffer;
}

} // namespace karvel::playback::test
