/*
 * Copies frames out of a source that may still be loading and applies the learner's per-sample
 * effects in place. Each channel is read forwards or backwards, with silence outside the track and
 * beyond the decoded part. Vocal cancel, channel isolation and gain then run on the written block,
 * with the gain coming from the measured peak through the capped normalisation.
 */
#include "playback/dsp/BufferEffects.h"

#include <cmath>
#include <cstring>

namespace karvel::dsp {

float measurePeak(const SourceAudio& source)
{
    float peak = 0.0f;
    for (int c = 0; c < source.channelCount(); ++c) {
        const float* samples = source.channel(c);
        for (FramePosition i = 0; i < source.frameCount(); ++i)
            peak = std::max(peak, std::fabs(samples[i]));
    }
    return std::max(peak, 0.0001f);
}

float normalizationGain(float peakAmplitude)
{
    // For example, a peak of 0.25 gives a gain of 4, while a peak of 0.01 would give 100 and is
    // held at 20.
    return std::min(20.0f, 1.0f / peakAmplitude);
}

FramePosition readableFrames(const SourceAudio& source, bool reversed, FramePosition position, FramePosition count)
{
    // When reversed, position p counts back from the last frame, so it starts at source frame
    // frameCount - 1 - p and reads downwards.
    return reversed ? source.readableDownFrom(source.frameCount() - 1 - position, count)
                    : source.readableFrom(position, count);
}

int readSegment(const SourceAudio& source, const BufferEffects& effects, FramePosition position, int count,
                float* const* out)
{
    const int channels = graphChannelCount(source);
    const FramePosition total = source.frameCount();
    const int readable = int(readableFrames(source, effects.reversed, position, count));
    const FramePosition first = std::max<FramePosition>(position, 0);
    const FramePosition end = std::min<FramePosition>(position + readable, total);
    // `leading` is the silence before frame 0 when position is negative. For example, position 990
    // and count 20 in a 1000-frame track with 10 frames readable give leading 0, inside 10 and 10
    // trailing frames of silence.
    const int leading = int(std::min<FramePosition>(first - position, readable));
    const int inside = int(std::max<FramePosition>(0, end - first));

    for (int c = 0; c < channels; ++c) {
        float* target = out[c];
        const float* samples = source.channel(c);
        std::fill(target, target + leading, 0.0f);
        if (effects.reversed) {
            const float* from = samples + (total - 1 - first);
            for (int i = 0; i < inside; ++i)
                target[leading + i] = from[-i];
        } else if (inside > 0) {
            std::memcpy(target + leading, samples + first, size_t(inside) * sizeof(float));
        }
        std::fill(target + leading + inside, target + count, 0.0f);
    }

    if (channels >= 2) {
        float* left = out[0];
        float* right = out[1];
        if (effects.vocalCancel) {
            for (int i = 0; i < count; ++i) {
                // Putting half the side signal on both channels removes whatever is panned to the
                // centre; isolation afterwards copies one channel over the other.
                const float difference = (left[i] - right[i]) * 0.5f;
                left[i] = difference;
                right[i] = difference;
            }
        }
        if (effects.isolation == ChannelIsolation::leftOnly)
            std::memcpy(right, left, size_t(count) * sizeof(float));
        else if (effects.isolation == ChannelIsolation::rightOnly)
            std::memcpy(left, right, size_t(count) * sizeof(float));
    }

    if (effects.gain != 1.0f) {
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < count; ++i)
                out[c][i] *= effects.gain;
        }
    }
    // Returns the readable count rather than `inside`, so frames before the track's start count as
    // read.
    return readable;
}

} // namespace karvel::dsp
