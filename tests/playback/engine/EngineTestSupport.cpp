#include "EngineTestSupport.h"


#include <stdexcept>

namespace karvel::playback::test {

std::vector<float> ManualAudioOutput::renderFrames(int frames)
{
    std::vector<float> interleaved(size_t(2 * frames));
    m_graph->render(interleaved.data(), frames);
    m_rendered += frames;
    std::vector<float> left(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        left[size_t(i)] = interleaved[size_t(2 * i)];
    return left;
}

AudioDecoder FakeDecoder::decoder() const
{
    auto tracks = m_tracks;
    return {[tracks](const QString& path, const media::ProgressCallback& progress, const PlayableRate&) {
        const auto found = tracks.find(path);
        if (found == tracks.end())
            throw Error(QStringLiteral("no such test track"));
        return found->second(progress);
    }, {}};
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
