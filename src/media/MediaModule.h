#pragma once

#include "media/MediaServices.h"

#include <atomic>

namespace karvel::media {

// The table the FFmpeg module hands out. FFmpeg and the libraries it pulls in are loaded with the
// module on first use of a media service, so the application starts without waiting for them.
struct MediaModule {
    AudioFileInfo (*probeAudio)(const QString& path);
    std::optional<double> (*containerDuration)(const QString& path);
    AudioBuffer (*decodeAudio)(const QString& path, const ProgressCallback& progress, const RateChoice& deliveryRate,
                               ChannelDelivery channels);
    AudioBuffer (*decodeAudioSection)(const QString& path, FrameSection section, const RateChoice& deliveryRate,
                                      ChannelDelivery channels);
    std::unique_ptr<DecodedAudioStream> (*openDecodedAudio)(const QString& path, FrameCount first,
                                                            const RateChoice& deliveryRate, ChannelDelivery channels);
    bool (*isAudioWithoutFrames)(const QString& path);
    AudioBuffer (*resample)(const AudioBuffer& source, double targetRate);
    ExportResult (*exportAudio)(const QString& inputPath, const QString& outputPath, const ProgressCallback& progress,
                                const std::atomic<bool>& cancelled);
    std::unique_ptr<RecordingWriter> (*openRecording)(const QString& outputPath, PcmFormat input);
};

// The module's one exported symbol.
inline constexpr char kMediaModuleEntry[] = "karvel_media_module";
using MediaModuleEntry = const MediaModule* (*)();

// Loads the module once (any thread); throws Error when it cannot be loaded.
const MediaModule& mediaModule();

} // namespace karvel::media
