#pragma once

#include "media/FfmpegHandles.h"
#include "media/MediaErrors.h"

#include <QString>

#include <optional>

namespace karvel::media {

// An opened media file (audio or video) with its streams analysed.
class MediaInput {
public:
    // Builds the Error thrown for a file that cannot be used, from its path and the cause.
    using FailureMaker = Error (*)(const QString& path, const QString& cause);

    // Throws what `makeFailure` builds when the file is missing or not a media file.
    explicit MediaInput(const QString& path, FailureMaker makeFailure = errors::unreadableAudio);

    // The Error for this file with the given cause.
    Error failure(const QString& cause) const { return m_failure(m_path, cause); }

    const QString& path() const { return m_path; }
    AVFormatContext* format() const { return m_format.get(); }

    // The first audio stream, or null when the file has none.
    AVStream* firstAudioStream() const;
    // The first audio stream; throws when the file has none.
    AVStream* requireAudioStream() const;

    // Makes the demuxer skip every stream but `stream`.
    void readOnly(const AVStream& stream) const;
    // The next packet of `stream`; false at the end, or where a damaged file can be read no further.
    bool readPacket(const AVStream& stream, AVPacket& packet) const;

    // Seconds, as the container states them; nullopt when unknown.
    std::optional<double> duration() const;
    // How far into the file a timestamp of `stream` lies (0...1), for progress reports; by the
    // bytes read so far when the time is unknown.
    double fractionAt(const AVStream& stream, std::int64_t timestamp) const;

private:
    QString m_path;
    FailureMaker m_failure;
    ffmpeg::InputFormat m_format;
    std::int64_t m_fileSize = 0;
};

// A decoder for `stream`, using threads where the codec allows. Throws when no decoder exists.
ffmpeg::CodecContext openDecoder(const MediaInput& input, const AVStream& stream);

} // namespace karvel::media
