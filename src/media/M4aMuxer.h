#pragma once

#include "media/FfmpegHandles.h"
#include "media/RemovalGuard.h"

#include <QString>

namespace karvel::media {

enum class M4aLayout {
    whole,
    // A header and self-contained fragments: all written before the last `flushFragment` plays
    // even when `finish` never comes.
    fragmented,
};

// Writes one audio stream into an MPEG-4 audio (.m4a) file. The file is removed again unless
// `finish` succeeds. Failures throw an export Error naming `inputPath`.
class M4aMuxer {
public:
    M4aMuxer(const QString& inputPath, const QString& outputPath);

    // Whether encoders must put their setup into the stream header (extradata).
    bool wantsGlobalHeader() const;
    // Creates the stream from the codec parameters and writes the file header.
    void start(const AVCodecParameters& parameters, AVRational timeBase, M4aLayout layout = M4aLayout::whole);
    // Writes the packets taken so far as one fragment and pushes it to the disk.
    void flushFragment();
    AVRational timeBase() const;
    // Takes a packet whose timestamps are in `timeBase()`.
    void write(AVPacket& packet);
    void finish();

private:
    [[noreturn]] void fail(int result, const QString& fallback) const;

    QString m_inputPath;
    QString m_outputPath;
    RemovalGuard m_removal; // declared first: removes the file only after the muxer has closed it
    ffmpeg::OutputFormat m_format;
    AVStream* m_stream = nullptr;
};

} // namespace karvel::media
