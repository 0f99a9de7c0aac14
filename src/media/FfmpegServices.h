#pragma once

#include "media/MediaServices.h"

#include <atomic>

// The media services as the FFmpeg module implements them; MediaServices.h forwards to these
// through MediaModule.h. Each behaves as its counterpart there documents.
namespace karvel::media::ffmpeg {

AudioFileInfo probeAudio(const QString& path);
std::optional<double> containerDuration(const QString& path);
AudioBuffer decodeAudio(const QString& path, const ProgressCallback& progress, const RateChoice& deliveryRate,
                        ChannelDelivery channels);
AudioBuffer decodeAudioSection(const QString& path, FrameSection section, const RateChoice& deliveryRate,
                               ChannelDelivery channels);
std::unique_ptr<DecodedAudioStream> openDecodedAudio(const QString& path, FrameCount first, const RateChoice& deliveryRate,
                                                     ChannelDelivery channels);
bool isAudioWithoutFrames(const QString& path);
AudioBuffer resample(const AudioBuffer& source, double targetRate);
ExportResult exportAudio(const QString& inputPath, const QString& outputPath, const ProgressCallback& progress,
                         const std::atomic<bool>& cancelled);
std::unique_ptr<RecordingWriter> openRecording(const QString& outputPath, PcmFormat input);

} // namespace karvel::media::ffmpeg
