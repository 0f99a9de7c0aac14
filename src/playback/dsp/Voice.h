#pragma once

#include "playback/dsp/Segment.h"

namespace karvel::dsp {

// One reading of a segment: where it has got to in the playback source and, when speed or pitch
// differ from 1 and 0, the stretcher it plays through. A plain value; audio thread only.
class Voice {
public:
    void startDirect(const Segment& segment, FramePosition position);
    // Begins priming; `prime` or the first `render` completes it.
    void startStretched(const Segment& segment, TimeStretcher& stretcher, FramePosition position,
                        const StretchSettings& settings);
    // Takes over a stretcher already begun and primed at `position`.
    void startPrimed(const Segment& segment, TimeStretcher& stretcher, FramePosition position);
    void clear() { *this = Voice(); }

    bool isActive() const { return m_segment != nullptr; }
    bool isStretched() const { return m_stretcher != nullptr; }
    bool hasEnded() const { return m_heard >= double(m_segment->source->frameCount()); }
    // Whether the track, still loading, has not yet decoded where this voice reads next.
    bool isWaiting() const;
    const Segment* segment() const { return m_segment; }
    TimeStretcher* stretcher() const { return m_stretcher; }
    FramePosition startPosition() const { return m_start; }
    // The playback-source position of the next frame this voice outputs.
    double heardPosition() const { return m_heard; }
    // How far one output frame moves through the playback source.
    double speed(const StretchSettings& settings) const;
    // Output frames until the heard position reaches `position` (at least 1).
    FramePosition framesUntil(FramePosition position, const StretchSettings& settings) const;

    bool prime(int inputBudget) { return m_stretcher == nullptr || m_stretcher->prime(inputBudget); }
    // Writes `frames` frames into the segment's graph channels, at the given speed and the voice's own pitch.
    void render(float* const* out, int frames, const StretchSettings& settings);

private:
    const Segment* m_segment = nullptr;
    TimeStretcher* m_stretcher = nullptr;
    float m_pitchCents = 0; // fixed for the voice's life
    FramePosition m_start = 0;
    FramePosition m_readPosition = 0;
    double m_heard = 0;
};

} // namespace karvel::dsp
