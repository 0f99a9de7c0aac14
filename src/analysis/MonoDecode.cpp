#include "analysis/MonoDecode.h"

#include "media/MediaServices.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace karvel::analysis {

std::vector<float> decodeMono(const QString& path, double rate, double maxSeconds)
{
    const std::unique_ptr<media::DecodedAudioStream> stream =
        media::openDecodedAudio(path, 0, [rate](double) { return rate; }, media::ChannelDelivery::atMostStereo);
    const double limit = std::min(maxSeconds * rate, double(std::numeric_limits<std::size_t>::max() / 2));
    const std::size_t maxFrames = std::size_t(std::max(0.0, std::floor(limit)));
    std::vector<float> mono;
    mono.reserve(std::min(maxFrames, std::size_t(std::max<media::FrameCount>(0, stream->announcedFrameCount()))));
    while (mono.size() < maxFrames) {
        const std::vector<std::vector<float>>* piece = stream->next();
        if (!piece)
            break;
        if (piece->empty())
            continue;
        const float share = 1.0f / float(piece->size());
        const std::size_t start = mono.size();
        const std::size_t count = std::min(piece->front().size(), maxFrames - start);
        mono.resize(start + count, 0.0f);
        for (const std::vector<float>& channel : *piece) {
            for (std::size_t i = 0; i < count; ++i)
                mono[start + i] += channel[i] * share;
        }
    }
    return mono;
}

} // namespace karvel::analysis
