#pragma once

#include "media/MediaServices.h"

#include <QString>

#include <vector>

namespace karvel::test {

// What the ffmpeg tool decodes from a file: interleaved 32-bit float at the file's own format.
struct ToolDecode {
    int channels = 0;
    std::vector<float> interleaved;

    media::FrameCount frameCount() const { return channels ? media::FrameCount(interleaved.size()) / channels : 0; }
};
ToolDecode decodeWithFfmpegTool(const QString& path);

// Writes a WAV file of 32-bit float samples, interleaved.
QString writeFloatWav(const QString& path, int sampleRate, int channels, const std::vector<float>& interleaved);

// The frequency of a pure tone, from the time between its first and last rising zero crossings.
double toneFrequency(const std::vector<float>& samples, double sampleRate);

// The file name as the error texts quote it: 「name」.
QString quotedFileName(const QString& path);

} // namespace karvel::test
