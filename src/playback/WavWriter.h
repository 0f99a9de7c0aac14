#pragma once

#include "playback/dsp/OfflineRenderer.h"

#include <QString>

namespace karvel::playback {

// Writes stereo 32-bit float WAV. Throws karvel::Error naming the file when it cannot be written.
void writeStereoFloatWav(const QString& path, const dsp::StereoBuffer& audio, int sampleRate);

} // namespace karvel::playback
