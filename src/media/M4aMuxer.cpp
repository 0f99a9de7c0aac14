/*
 * Writes one audio stream into a file through FFmpeg's "ipod" muxer. The constructor only
 * allocates the output context. `start` adds the stream, opens the file and writes the header, and
 * it must come before `write`, `flushFragment`, `timeBase` or `finish`, because `m_stream` stays
 * null until then. Every FFmpeg failure goes through `fail`. The removal guard is armed once the
 * file exists and released only after `finish` has closed it, so any throw in between leaves the
 * file to be removed.
 */
#include "media/M4aMuxer.h"

#include "media/MediaErrors.h"

#include <QScopeGuard>

#include <new>

namespace karvel::media {

M4aMuxer::M4aMuxer(const QString& inputPath, const QString& outputPath) : m_inputPath(inputPath), m_outputPath(outputPath)
{
    AVFormatContext* context = nullptr;
    const int result = avformat_alloc_output_context2(&context, nullptr, "ipod", nullptr);
    // `m_format` takes the pointer before the result is checked, so whatever was allocated is
    // owned before `fail` throws.
    m_format.reset(context);
    if (result < 0)
        fail(result, errors::encodingFailedCause());
}

void M4aMuxer::fail(int result, const QString& fallback) const
{
    // Memory exhaustion leaves as `std::bad_alloc` rather than an export Error, so callers can
    // tell it apart from a failed export.
    if (result == AVERROR(ENOMEM))
        throw std::bad_alloc();
    throw errors::exportFailed(m_inputPath, errors::causeOf(result, fallback));
}

bool M4aMuxer::wantsGlobalHeader() const
{
    return m_format->oformat->flags & AVFMT_GLOBALHEADER;
}


void M4aMuxer::flushFragment()
{
    // A null packet first drains the interleaving queue. With the `frag_custom` flag,
    // `av_write_frame(nullptr)` then ends the current fragment.
    int result = av_interleaved_write_frame(m_format.get(), nullptr);
    if (result >= 0)
        result = av_write_frame(m_format.get(), nullptr);
    if (result < 0)
        fail(result, errors::encodingFailedCause());
    avio_flush(m_format->pb);
    // Write errors from flushing surface only in `pb->error`, so that field is checked after the
    // flush.
    if (m_format->pb->error < 0)
        fail(m_format->pb->error, errors::encodingFailedCause());
}

void M4aMuxer::start(const AVCodecParameters& parameters, AVRational timeBase, M4aLayout layout)
{
    AVDictionary* options = nullptr;
    const auto freeOptions = qScopeGuard([&options] { av_dict_free(&options); });
    if (layout == M4aLayout::fragmented)
        av_dict_set(&options, "movflags", "frag_custom+empty_moov+default_base_moof", 0);
    m_stream = avformat_new_stream(m_format.get(), nullptr);
    if (!m_stream)
        throw std::bad_alloc();
    int result = avcodec_parameters_copy(m_stream->codecpar, &parameters);
    if (result < 0)
        fail(result, errors::encodingFailedCause());
    // Clearing the tag lets the muxer choose the container's own tag instead of keeping one copied
    // from the source.
    m_stream->codecpar->codec_tag = 0;
    m_stream->time_base = timeBase;

    // A failure to open is reported with `writeFailed`, naming the output path rather than the
    // input.
    result = avio_open(&m_format->pb, ffmpeg::fileUrl(m_outputPath).constData(), AVIO_FLAG_WRITE);
    if (result < 0)
        throw errors::writeFailed(m_outputPath, errors::causeOf(result, errors::encodingFailedCause()));
    // The guard is armed only after the open succeeds, so a failed open never removes a file the
    // muxer did not create.
    m_removal.arm(m_outputPath);
    result = avformat_write_header(m_format.get(), &options);
    if (result < 0)
        fail(result, errors::encodingFailedCause());
}

AVRational M4aMuxer::timeBase() const
{
    return m_stream->time_base;
}

void M4aMuxer::write(AVPacket& packet)
{
    packet.stream_index = m_stream->index;
    // Setting the position to -1 leaves the muxer to place the packet in the file itself.
    packet.pos = -1;
    const int result = av_interleaved_write_frame(m_format.get(), &packet);
    if (result < 0)
        fail(result, errors::encodingFailedCause());
}

void M4aMuxer::finish()
{
    int result = av_write_trailer(m_format.get());
    if (result < 0)
        fail(result, errors::encodingFailedCause());
    result = avio_closep(&m_format->pb);
    if (result < 0)
        fail(result, errors::encodingFailedCause());
    // The guard is released only after the trailer and the close both succeeded; an earlier throw
    // leaves it armed.
    m_removal.keep();
}

} // namespace karvel::media
