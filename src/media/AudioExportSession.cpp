/*
 * Exports a file's audio stream as an M4A. exportAudio refuses a run already cancelled or an
 * output that is the input; exportSound then copies AAC packets as they are, or decodes anything
 * else and re-encodes it through AacEncoder. ExportControl runs before each packet and throws
 * ExportCancelled to unwind either path, and exportAudio turns that, Errors and memory failure
 * into an ExportResult.
 */
#include "media/FfmpegServices.h"

#include "media/AacEncoder.h"
#include "media/M4aMuxer.h"
#include "media/MediaErrors.h"
#include "media/MediaInput.h"
#include "media/ProgressThrottle.h"

#include <QFileInfo>

#include <new>

namespace karvel::media {

namespace {

struct ExportCancelled {};

// Progress and cancellation, checked between packets.
class ExportControl {
public:
    ExportControl(const std::atomic<bool>& cancelled, const ProgressCallback& progress, const MediaInput& input)
        : m_cancelled(cancelled), m_progress(progress), m_input(input)
    {
    }

    // `packet` is the one about to be handled, or null before the first.
    void checkpoint(const AVStream& stream, const AVPacket* packet)
    {
        if (m_cancelled.load(std::memory_order_relaxed))
            throw ExportCancelled{};
        const double fraction = packet ? m_input.fractionAt(stream, packet->pts) : 0.0;
        // A false return from the callback cancels just like the flag; the throttle keeps the
        // callback from running on every packet.
        if (m_progress && m_throttle.shouldReport(fraction) && !m_progress(fraction))
            throw ExportCancelled{};
    }

private:
    const std::atomic<bool>& m_cancelled;
    const ProgressCallback& m_progress;
    const MediaInput& m_input;
    ProgressThrottle m_throttle;
};

// Writes the AAC packets unchanged; only their timestamps move to the new file's time base.
void copyStream(const MediaInput& input, const AVStream& source, M4aMuxer& muxer, ExportControl& control)
{
    muxer.start(*source.codecpar, source.time_base);
    // Leading silence of a video's sound track is dropped; the encoder delay (negative times) stays.
    const std::int64_t startOffset = source.start_time != AV_NOPTS_VALUE && source.start_time > 0 ? source.start_time : 0;
    const ffmpeg::Packet packet = ffmpeg::makePacket();
    std::int64_t nextDts = 0;
    while (input.readPacket(source, *packet)) {
        control.checkpoint(source, packet.get());
        // The MP4 muxer needs decoding times; some containers give only presentation times, or none.
        if (packet->dts == AV_NOPTS_VALUE)
            packet->dts = packet->pts != AV_NOPTS_VALUE ? packet->pts - startOffset : nextDts;
        else
            packet->dts -= startOffset;
        // A missing pts takes the dts, so both times are set before rescaling.
        packet->pts = packet->pts != AV_NOPTS_VALUE ? packet->pts - startOffset : packet->dts;
        nextDts = packet->dts + packet->duration;
        av_packet_rescale_ts(packet.get(), source.time_base, muxer.timeBase());
        muxer.write(*packet);
    }
    muxer.finish();
}

void encodeStream(const MediaInput& input, const AVStream& source, M4aMuxer& muxer, ExportControl& control)
{
    const ffmpeg::CodecContext decoder = openDecoder(input, source);
    AacEncoder encoder(input.path(), *source.codecpar, muxer);
    const ffmpeg::Packet packet = ffmpeg::makePacket();
    const ffmpeg::Frame frame = ffmpeg::makeFrame();
    const auto encodeDecodedFrames = [&] {
        int result = 0;
        while ((result = avcodec_receive_frame(decoder.get(), frame.get())) == 0)
            encoder.encode(*frame);
        if (result == AVERROR(ENOMEM))
            throw std::bad_alloc();
    };
    while (input.readPacket(source, *packet)) {
        control.checkpoint(source, packet.get());
        // Only memory failure stops the export; a packet the decoder refuses is passed over.
        if (avcodec_send_packet(decoder.get(), packet.get()) == AVERROR(ENOMEM))
            throw std::bad_alloc();
        encodeDecodedFrames();
    }
    // The null packet drains the frames the decoder still holds; then the encoder is drained, and
    // only after that is the file finished.
    avcodec_send_packet(decoder.get(), nullptr);
    encodeDecodedFrames();
    encoder.finish();
    muxer.finish();
}

void exportSound(const QString& inputPath, const QString& outputPath, const std::atomic<bool>& cancelled, const ProgressCallback& progress)
{
    const MediaInput input(inputPath, errors::exportFailed);
    AVStream& source = *input.requireAudioStream();
    input.readOnly(source);
    ExportControl exportControl(cancelled, progress, input);
    // The first check, at 0, runs before the muxer is constructed.
    exportControl.checkpoint(source, nullptr);
    M4aMuxer muxer(inputPath, outputPath);
    if (source.codecpar->codec_id == AV_CODEC_ID_AAC)
        copyStream(input, source, muxer, exportControl);
    else
        encodeStream(input, source, muxer, exportControl);
}

bool samePath(const QString& a, const QString& b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so a new output path never
    // matches; a symbolic link to the input does.
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

} // namespace

ExportResult ffmpeg::exportAudio(const QString& inputPath, const QString& outputPath, const ProgressCallback& progress,
                                const std::atomic<bool>& cancelled)
{
    // Cancellation before the start is reported without opening either file.
    if (cancelled.load(std::memory_order_relaxed))
        return {ExportStatus::cancelled, std::nullopt};
    if (samePath(inputPath, outputPath))
        return {ExportStatus::failed, errors::writeFailed(outputPath, QStringLiteral("書き出し先が元のファイルと同じです"))};
    try {
        exportSound(inputPath, outputPath, cancelled, progress);
        // Called directly, past the throttle, so a finished export always reports 1.
        if (progress)
            progress(1.0);
        return {ExportStatus::completed, std::nullopt};
    } catch (const ExportCancelled&) {
        return {ExportStatus::cancelled, std::nullopt};
    } catch (const Error& error) {
        return {ExportStatus::failed, error};
    } catch (const std::bad_alloc&) {
        // Memory failure becomes an export error naming the input.
        return {ExportStatus::failed, errors::exportFailed(inputPath, errors::outOfMemoryCause())};
    }
}

} // namespace karvel::media
