#include "media/MediaInput.h"

#include "media/MediaErrors.h"
#include "shared/LocalPath.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace karvel::media {

namespace {

// Checks the file itself first, so that the message says "not found" rather than "not audio".
// Returns its size. By the path's bytes, as FFmpeg opens it.
qint64 requireReadableFile(const QString& path, MediaInput::FailureMaker failure)
{
    struct stat status {};
    if (::stat(localBytesOfPath(path).constData(), &status) != 0)
        throw failure(path, describeErrno(ENOENT));
    if (S_ISDIR(status.st_mode))
        throw failure(path, describeErrno(EISDIR));
    if (status.st_size == 0)
        throw failure(path, errors::emptyFileCause());
    return qint64(status.st_size);
}

// Whether the file's first bytes are those of a container FFmpeg knows, judged by content alone
// (never by the file's name), so that a failure to open it means damage rather than a foreign
// format.
bool looksLikeKnownMedia(const QString& path)
{
    const int fd = ::open(localBytesOfPath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    QByteArray head(4096 + AVPROBE_PADDING_SIZE, '\0');
    const ssize_t size = ::read(fd, head.data(), 4096);
    ::close(fd);
    if (size <= 0)
        return false;
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = reinterpret_cast<unsigned char*>(head.data());
    probe.buf_size = int(size);
    int score = 0;
    return av_probe_input_format2(&probe, 1, &score) != nullptr && score > AVPROBE_SCORE_MAX / 2;
}

// FFmpeg reports a known container that is cut short or damaged as an I/O error, an early end
// or invalid data; those get the damaged-data text, not "input/output error" or "not media".
QString causeOfOpenFailure(int result, const QString& path)
{
    const bool damageLike = result == AVERROR(EIO) || result == AVERROR_EOF || result == AVERROR_INVALIDDATA;
    if (damageLike && looksLikeKnownMedia(path))
        return errors::noDecodableAudioCause();
    return errors::causeOf(result, errors::notMediaCause());
}

} // namespace

MediaInput::MediaInput(const QString& path, FailureMaker makeFailure) : m_path(path), m_failure(makeFailure)
{
    ffmpeg::silenceLogging();
    m_fileSize = requireReadableFile(path, makeFailure);

    AVFormatContext* opened = nullptr;
    const int openResult = avformat_open_input(&opened, ffmpeg::fileUrl(path).constData(), nullptr, nullptr);
    if (openResult < 0)
        throw failure(causeOfOpenFailure(openResult, path));
    m_format.reset(opened);

    const int infoResult = avformat_find_stream_info(m_format.get(), nullptr);
    if (infoResult < 0)
        throw failure(causeOfOpenFailure(infoResult, path));
}

AVStream* MediaInput::firstAudioStream() const
{
    for (unsigned index = 0; index < m_format->nb_streams; ++index) {
        AVStream* stream = m_format->streams[index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return stream;
    }
    return nullptr;
}

AVStream* MediaInput::requireAudioStream() const
{
    AVStream* stream = firstAudioStream();
    if (!stream)
        throw failure(errors::noAudioStreamCause());
    return stream;
}

void MediaInput::readOnly(const AVStream& stream) const
{
    for (unsigned index = 0; index < m_format->nb_streams; ++index) {
        if (int(index) != stream.index)
            m_format->streams[index]->discard = AVDISCARD_ALL;
    }
}

bool MediaInput::readPacket(const AVStream& stream, AVPacket& packet) const
{
    while (true) {
        av_packet_unref(&packet);
        const int result = av_read_frame(m_format.get(), &packet);
        if (result == AVERROR(ENOMEM))
            throw std::bad_alloc();
        if (result < 0)
            return false;
        if (packet.stream_index == stream.index)
            return true;
    }
}

std::optional<double> MediaInput::duration() const
{
    if (m_format->duration == AV_NOPTS_VALUE || m_format->duration < 0)
        return std::nullopt;
    const double seconds = double(m_format->duration) / AV_TIME_BASE;
    if (!std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

double MediaInput::fractionAt(const AVStream& stream, std::int64_t timestamp) const
{
    // Timestamps first: the index of an MP4 file may sit at its end, so the bytes read say little.
    const std::optional<double> total = duration();
    if (timestamp != AV_NOPTS_VALUE && total && *total > 0) {
        const std::int64_t start = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
        const double seconds = double(timestamp - start) * av_q2d(stream.time_base);
        return std::clamp(seconds / *total, 0.0, 1.0);
    }
    if (m_fileSize <= 0 || !m_format->pb)
        return 0.0;
    const std::int64_t position = avio_tell(m_format->pb);
    return std::clamp(double(position) / double(m_fileSize), 0.0, 1.0);
}

ffmpeg::CodecContext openDecoder(const MediaInput& input, const AVStream& stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        throw input.failure(errors::unsupportedCodecCause());
    ffmpeg::CodecContext context(avcodec_alloc_context3(codec));
    if (!context)
        throw input.failure(errors::outOfMemoryCause());
    const int copyResult = avcodec_parameters_to_context(context.get(), stream.codecpar);
    if (copyResult < 0)
        throw input.failure(errors::causeOf(copyResult, errors::unsupportedCodecCause()));
    context->pkt_timebase = stream.time_base;
    context->thread_count = 0;
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    const int openResult = avcodec_open2(context.get(), codec, nullptr);
    if (openResult < 0)
        throw input.failure(errors::causeOf(openResult, errors::unsupportedCodecCause()));
    return context;
}

} // namespace karvel::media
