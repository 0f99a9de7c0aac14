/*
 * Picks the audio device: the null device when KARVEL_AUDIO is "null", otherwise the Qt output,
 * falling back to the null device.
 */
#include "playback/AudioOutput.h"

#include "playback/NullAudioOutput.h"
#include "playback/QtAudioOutput.h"

#include <QtGlobal>

namespace karvel::playback {

std::unique_ptr<AudioOutput> createAudioOutput()
{
    if (qEnvironmentVariable("KARVEL_AUDIO") == QLatin1String("null"))
        return std::make_unique<NullAudioOutput>();
    if (auto output = QtAudioOutput::open())
        return output;
    // The warning is printed only at the first fallback in the process.
    static bool told = false;
    if (!told) {
        told = true;
        qWarning("KARVEL: サウンドサーバーに接続できないため、音を出さずに再生します。");
    }
    return std::make_unique<NullAudioOutput>();
}

} // namespace karvel::playback
