/*
 * Exports the one C-linkage symbol the loader looks up by name, returning a static table of the
 * FFmpeg service functions.
 */
#include "media/FfmpegServices.h"
#include "media/MediaModule.h"

extern "C" __attribute__((visibility("default"))) const karvel::media::MediaModule* karvel_media_module()
{
    namespace ffmpeg = karvel::media::ffmpeg;
    // The initializers must follow the field order of `MediaModule`.
    static constexpr karvel::media::MediaModule table{
        ffmpeg::probeAudio, ffmpeg::containerDuration, ffmpeg::decodeAudio,
        ffmpeg::decodeAudioSection, ffmpeg::openDecodedAudio, ffmpeg::isAudioWithoutFrames, ffmpeg::resample, ffmpeg::exportAudio,
        ffmpeg::openRecording,
    };
    return &table;
}
