#pragma once

#include <QString>

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

namespace karvel::media {
class DecodedAudioStream;
}

namespace karvel::analysis {

// A file decoded mixed to mono at one rate piece by piece, as far as the caller needs: a long song
// never stands in memory in stereo, and the start of a song can be used before the rest is
// decoded. One thread at a time.
class MonoDecoder {
public:
    // Throws karvel::Error naming the file when it cannot be read.
    MonoDecoder(const QString& path, double rate);
    ~MonoDecoder();

    // The samples from the start up to `seconds`, or to the end of the file when it is shorter;
    // decodes on as far as that takes. Throws karvel::Error naming the file when it cannot be read.
    const std::vector<float>& decodeUntil(double seconds);
    std::vector<float> takeSamples() { return std::move(m_mono); }

private:
    std::unique_ptr<media::DecodedAudioStream> m_stream;
    double m_rate;
    std::vector<float> m_mono;
    // The piece the last call stopped inside, and how many of its frames it took.
    const std::vector<std::vector<float>>* m_piece = nullptr;
    std::size_t m_pieceTaken = 0;
    bool m_ended = false;
};

// The file decoded up to `maxSeconds`. Throws karvel::Error naming the file when it cannot be read.
std::vector<float> decodeMono(const QString& path, double rate, double maxSeconds = std::numeric_limits<double>::infinity());

} // namespace karvel::analysis
