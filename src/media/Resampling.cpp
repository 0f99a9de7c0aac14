/*
 * Converts a whole AudioBuffer to another sample rate with libswresample, in blocks of 32768
 * frames. resample first checks the rates. It copies the buffer when both rates round to the same
 * integer; otherwise it predicts the output length and hands the work to BlockResampler.
 * BlockResampler preallocates the output with room for the filter's tail and converts each block
 * straight into it. It then drains the filter with empty input and cuts the result to the
 * predicted length.
 */
#include "media/FfmpegServices.h"

#include "media/FfmpegHandles.h"
#include "media/SampleStorage.h"

#include <cmath>
#include <new>

namespace karvel::media {

namespace {

// Small blocks keep libswresample's internal buffers in the cache.
constexpr FrameCount blockFrames = 1 << 15;

Error resamplingFailed()
{
    return Error(QStringLiteral("音声のサンプリング周波数を変換できませんでした。"));
}

class BlockResampler {
public:
    BlockResampler(const AudioBuffer& source, double targetRate, FrameCount targetFrames)
        : m_source(source), m_inputPlanes(source.channels.size()), m_outputPlanes(source.channels.size())
    {
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, source.channelCount());
        // libswresample takes integer rates, so both rates are rounded here, while the output
        // buffer keeps the exact target rate.
        m_resampler = ffmpeg::makeResampler({layout, AV_SAMPLE_FMT_FLTP, int(std::lround(source.sampleRate))},
                                            {layout, AV_SAMPLE_FMT_FLTP, int(std::lround(targetRate))});
        if (!m_resampler)
            throw resamplingFailed();
        m_target.sampleRate = targetRate;
        // Room for the filter's tail beyond the exact length; cut off at the end.
        const FrameCount capacity = targetFrames + swr_get_out_samples(m_resampler.get(), 0) + 1024;
        m_target.channels.resize(source.channels.size());
        for (auto& channel : m_target.channels) {
            reserveSamples(channel, std::size_t(capacity));
            // The channels are resized, not only reserved, so convertBlock can write through raw
            // pointers up to the full capacity.
            channel.resize(std::size_t(capacity));
        }
    }

    AudioBuffer run(FrameCount targetFrames)
    {
        const FrameCount total = m_source.frameCount();
        for (FrameCount first = 0; first < total; first += blockFrames)
            convertBlock(first, std::min(blockFrames, total - first));
        // Empty calls repeat until the filter yields nothing more.
        while (convertBlock(0, 0) > 0) {}
        for (auto& channel : m_target.channels)
            channel.resize(std::size_t(std::min(m_written, targetFrames)));
        return std::move(m_target);
    }

private:
    // Returns the frames produced; `count` 0 drains the filter.
    int convertBlock(FrameCount first, FrameCount count)
    {
        for (std::size_t channel = 0; channel < m_inputPlanes.size(); ++channel) {
            // The pointers are recomputed on each call because m_written moves after every block.
            // On a drain call the input pointers go unused.
            m_inputPlanes[channel] = reinterpret_cast<const std::uint8_t*>(m_source.channels[channel].data() + first);
            m_outputPlanes[channel] = reinterpret_cast<std::uint8_t*>(m_target.channels[channel].data() + m_written);
        }
        // Offer only what this block can produce: libswresample sizes (and clears) its
        // buffers by the room it is offered, which for a whole track costs more than converting it.
        const FrameCount room = std::min(FrameCount(m_target.channels.front().size()) - m_written,
                                         swr_get_out_samples(m_resampler.get(), int(count)) + FrameCount(1));
        // Once the output is full the room is 0, which also ends the drain loop in run.
        if (room <= 0)
            return 0;
        const int produced = swr_convert(m_resampler.get(), m_outputPlanes.data(), int(room),
                                         count > 0 ? m_inputPlanes.data() : nullptr, int(count));
        // Out-of-memory is turned into std::bad_alloc so that callers can tell it apart from other
        // conversion failures.
        if (produced == AVERROR(ENOMEM))
            throw std::bad_alloc();
        if (produced < 0)
            throw resamplingFailed();
        m_written += produced;
        return produced;
    }

    const AudioBuffer& m_source;
    ffmpeg::Resampler m_resampler;
    std::vector<const std::uint8_t*> m_inputPlanes;
    std::vector<std::uint8_t*> m_outputPlanes;
    AudioBuffer m_target;
    FrameCount m_written = 0;
};

} // namespace

AudioBuffer ffmpeg::resample(const AudioBuffer& source, double targetRate)
{
    // Both rates must be at least 1 and fit an int before they are rounded.
    const bool usableRates = source.sampleRate >= 1 && targetRate >= 1 && source.sampleRate <= INT32_MAX && targetRate <= INT32_MAX;
    if (!usableRates || source.channelCount() == 0)
        throw resamplingFailed();
    if (std::lround(source.sampleRate) == std::lround(targetRate)) {
        AudioBuffer copy = source;
        copy.sampleRate = targetRate;
        return copy;
    }
    // Example: 10000 frames from 44100 to 48000 Hz give llround(10884.35) = 10884 frames.
    const FrameCount targetFrames = std::llround(double(source.frameCount()) * targetRate / source.sampleRate);
    return BlockResampler(source, targetRate, targetFrames).run(targetFrames);
}

} // namespace karvel::media
