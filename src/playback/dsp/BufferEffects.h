#pragma once

#include "playback/dsp/SourceAudio.h"

namespace karvel::dsp {

enum class ChannelIsolation { none, leftOnly, rightOnly };

// The per-sample processing a learner chooses for the track itself. Applied while reading,
// so a change never copies the track.
struct BufferEffects {
    bool reversed = false;
    bool vocalCancel = false;
    ChannelIsolation isolation = ChannelIsolation::none;
    float gain = 1.0f; // normalisation gain; 1 when normalisation is off

    bool operator==(const BufferEffects&) const = default;
};

// Largest absolute sample of every channel, floored at 0.0001 so that its inverse stays finite.
float measurePeak(const SourceAudio& source);

// Never more than 20 times, so a near-silent track is not blown up to full scale.
float normalizationGain(float peakAmplitude);

// Writes `count` frames of the playback source from `position` (a position on the reversed time
// scale when reversed) with the buffer effects applied, into graphChannelCount(source) channels.
// Frames outside the track are silence. Returns how many frames could be read: where a track still
// loading is not yet decoded, the rest is silence too.
int readSegment(const SourceAudio& source, const BufferEffects& effects, FramePosition position, int count,
                float* const* out);

// How many of the `count` frames from `position` (on the reversed scale when reversed) can be read now.
FramePosition readableFrames(const SourceAudio& source, bool reversed, FramePosition position, FramePosition count);

// A track as a learner hears it before the node effects: what every voice of the graph reads.
struct EffectedTrack {
    const SourceAudio* source = nullptr;
    BufferEffects effects;

    int read(FramePosition position, int count, float* const* out) const
    {
        return readSegment(*source, effects, position, count, out);
    }
    FramePosition readable(FramePosition position, FramePosition count) const
    {
        return readableFrames(*source, effects.reversed, position, count);
    }
};

} // namespace karvel::dsp
