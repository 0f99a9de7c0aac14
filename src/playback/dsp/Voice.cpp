/*
 * Plays one segment either by reading its track directly or by pulling through a time stretcher,
 * and keeps the heard position in playback-source frames. One of the start methods must come
 * first. render then moves the heard position on, by the frames read for a direct voice or by
 * frames times rate for a stretched one, and clamps it to the source length so that hasEnded turns
 * true. speed and framesUntil use the same rate, so they agree with render.
 */
#include "playback/dsp/Voice.h"

#include <algorithm>
#include <cmath>

namespace karvel::dsp {

// Clears any stretcher so that a reused voice plays direct. The other start methods call this
// first and only then set the stretcher and pitch, because this call nulls the stretcher.
void Voice::startDirect(const Segment& segment, FramePosition position)
{
    m_segment = &segment;
    m_stretcher = nullptr;
    m_start = position;
    m_readPosition = position;
    m_heard = double(position);
}

void Voice::startStretched(const Segment& segment, TimeStretcher& stretcher, FramePosition position,
                           const StretchSettings& settings)
{
    startDirect(segment, position);
    m_stretcher = &stretcher;
    m_pitchCents = settings.pitchCents;
    // Priming starts at `position` with these settings; prime or the first render finishes it.
    m_stretcher->begin(segment.track(), position, settings);
}

void Voice::startPrimed(const Segment& segment, TimeStretcher& stretcher, FramePosition position)
{
    startDirect(segment, position);
    m_stretcher = &stretcher;
    // The stretcher was begun elsewhere, so its own pitch is used and begin is not called again,
    // which keeps what it has primed.
    m_pitchCents = stretcher.settings().pitchCents;
}

double Voice::speed(const StretchSettings& settings) const
{
    // isActive is checked first because hasEnded dereferences the segment.
    if (!isActive() || hasEnded() || isWaiting())
        return 0.0;
    return isStretched() ? double(settings.rate) : 1.0;
}

FramePosition Voice::framesUntil(FramePosition position, const StretchSettings& settings) const
{
    const double distance = double(position) - m_heard;
    const double step = isStretched() ? double(settings.rate) : 1.0;
    // With heard 100, target 250 and rate 1.5, that is ceil(150 / 1.5) = 100 frames. A target at
    // or behind the heard position still gives 1.
    return std::max<FramePosition>(1, FramePosition(std::ceil(distance / step)));
}

bool Voice::isWaiting() const
{
    // A stretched voice finds out when it pulls; this covers the common case of a direct one.
    return !m_stretcher && m_segment->track().readable(m_readPosition, 1) == 0;
}

void Voice::render(float* const* out, int frames, const StretchSettings& settings)
{
    const double total = double(m_segment->source->frameCount());
    if (m_stretcher) {
        m_stretcher->setSettings({settings.rate, m_pitchCents});
        // The heard position moves only when pull succeeds; at rate 0.5, 512 frames move it by
        // 256, never past the source length.
        if (m_stretcher->pull(out, frames))
            m_heard = std::min(total, m_heard + double(frames) * double(settings.rate));
        return;
    }
    // read returns the frames it actually delivered, which may be fewer while the track loads, so
    // the read position moves only by those.
    m_readPosition += m_segment->track().read(m_readPosition, frames, out);
    m_heard = std::min(total, double(m_readPosition));
}

} // namespace karvel::dsp
