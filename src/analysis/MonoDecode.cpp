/*
 * Decodes a file into mono at a fixed rate, as far as each call asks. decodeUntil pulls pieces
 * from the media stream, averages their channels into m_mono, and remembers a partly used piece
 * and the stream's end, so the next call resumes exactly where the last one stopped. decodeMono
 * runs one decoder up to a limit and moves the samples out.
 */
#include "analysis/MonoDecode.h"

#include "media/MediaServices.h"

#include <algorithm>
#include <cmath>

namespace karvel::analysis {

// The rate lambda returns `rate` whatever its argument is, so every file comes at the same rate.
MonoDecoder::MonoDecoder(const QString& path, double rate)
    : m_stream(media::openDecodedAudio(path, 0, [rate](double) { return rate; }, media::ChannelDelivery::atMostStereo))
    , m_rate(rate)
{
}

MonoDecoder::~MonoDecoder() = default;

const std::vector<float>& MonoDecoder::decodeUntil(double seconds)
{
    // Capped at half of size_t's range so that an infinite limit, decodeMono's default, still
    // converts to a frame count.
    const double limit = std::min(seconds * m_rate, double(std::numeric_limits<std::size_t>::max() / 2));
    const std::size_t maxFrames = std::size_t(std::max(0.0, std::floor(limit)));
    const std::size_t announced = std::size_t(std::max<media::FrameCount>(0, m_stream->announcedFrameCount()));
    // Reserves no more than the announced length; a negative announced count reserves nothing.
    m_mono.reserve(std::min(maxFrames, announced));
    while (m_mono.size() < maxFrames) {
        if (!m_piece || m_pieceTaken == m_piece->front().size()) {
            if (m_ended)
                break;
            m_piece = m_stream->next();
            m_pieceTaken = 0;
            if (!m_piece) {
                m_ended = true;
                break;
            }
            // A piece with no channels or no frames is dropped, and the loop fetches the next one.
            if (m_piece->empty() || m_piece->front().empty()) {
                m_piece = nullptr;
                continue;
            }
        }
        // Each channel adds 1/channels of its sample, so the stereo samples 0.4 and 0.2 mix to
        // 0.3.
        const float share = 1.0f / float(m_piece->size());
        const std::size_t start = m_mono.size();
        // Stops at the end of the piece or at maxFrames, whichever comes first; the rest of the
        // piece waits for the next call.
        const std::size_t count = std::min(m_piece->front().size() - m_pieceTaken, maxFrames - start);
        m_mono.resize(start + count, 0.0f);
        for (const std::vector<float>& channel : *m_piece) {
            for (std::size_t i = 0; i < count; ++i)
                m_mono[start + i] += channel[m_pieceTaken + i] * share;
        }
        m_pieceTaken += count;
    }
    return m_mono;
}

std::vector<float> decodeMono(const QString& path, double rate, double maxSeconds)
{
    MonoDecoder decoder(path, rate);
    decoder.decodeUntil(maxSeconds);
    return decoder.takeSamples();
}

} // namespace karvel::analysis
