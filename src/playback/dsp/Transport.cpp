#include "playback/dsp/Transport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace karvel::dsp {

namespace {

// Enough to spread a standby's priming over a handful of blocks.
constexpr int kStandbyPrimeBudget = 1024;
// How far ahead of the playing voice a pitch switch may start and still be waited for; further off,
// it was computed before a jump it raced with, and is taken at once.
constexpr double kLongestSwitchWaitSeconds = 1.0;
constexpr double kFastestRate = 4.0;

} // namespace

Transport::Transport(double sampleRate)
    : m_sampleRate(sampleRate)
    , m_fadeFrames(std::max(1, int(std::lround(0.005 * sampleRate))))
    , m_drill(sampleRate)
{
    for (auto& channel : m_voiceScratch)
        channel.assign(kBlockFrames, 0.0f);
}

// ---- audio thread ----

void Transport::settle(GraphControls& controls)
{
    const StretchSettings asSet = controls.stretchSettings();
    takePendingSegment(controls, asSet, false);
    m_appliedSettings = m_drill.settings(asSet);
    m_playGain.jumpTo(controls.playing.load(std::memory_order_relaxed) ? 1.0f : 0.0f);
}

void Transport::takePendingSegment(GraphControls& controls, const StretchSettings& asSet, bool crossFade)
{
    const Segment* incoming = controls.pendingSegment.exchange(nullptr, std::memory_order_acq_rel);
    if (!incoming)
        return;
    if (incoming->switchAtStart && m_active.isActive() && m_active.segment()->source == incoming->source) {
        m_switch = incoming;
        return;
    }
    m_switch = nullptr;
    FramePosition position = incoming->start;
    if (incoming->continueFromPlayhead && m_active.isActive() && m_active.segment()->source == incoming->source)
        position = FramePosition(std::floor(m_active.heardPosition()));
    m_current = incoming;
    m_standby.clear();
    const bool wasHeld = m_drill.isHolding();
    const Drill* before = m_drill.drill();
    if (incoming->startsDrill) {
        m_drill.start(incoming->drill.get(), asSet);
    } else {
        m_drill.follow(incoming->drill.get());
        // A jump plays at once; a continuation waits out the rest of the hold.
        if (incoming->isJump())
            m_drill.interrupt();
    }
    const StretchSettings settings = m_drill.settings(asSet);
    // The voice starts at the new drill's speed already: no second voice for the change.
    if (incoming->startsDrill || m_drill.drill() != before)
        m_appliedSettings = settings;
    if (!incoming->source) {
        startVoice(*incoming, 0, settings, crossFade, nullptr, wasHeld);
        return;
    }
    const FramePosition last = std::max<FramePosition>(0, incoming->source->frameCount() - 1);
    position = std::clamp<FramePosition>(position, 0, last);
    startVoice(*incoming, position, settings, crossFade, primedFor(*incoming, position, settings), wasHeld);
}

TimeStretcher* Transport::primedFor(const Segment& segment, FramePosition position,
                                    const StretchSettings& settings) const
{
    TimeStretcher* primed = segment.primed.get();
    const bool fits = primed && position == segment.start && !settings.isIdentity()
        && primed->settings().pitchCents == settings.pitchCents && primed != m_active.stretcher()
        && primed != m_fading.stretcher() && primed != m_standby.stretcher();
    return fits ? primed : nullptr;
}

bool Transport::switchIsDue() const
{
    if (!m_active.isActive() || m_active.hasEnded() || m_active.segment()->source != m_switch->source)
        return true;
    const double ahead = double(m_switch->start) - m_active.heardPosition();
    return ahead <= 0.0 || ahead > kLongestSwitchWaitSeconds * kFastestRate * m_sampleRate;
}

void Transport::takeSwitch(const StretchSettings& settings)
{
    const Segment& next = *m_switch;
    m_switch = nullptr;
    m_current = &next;
    m_drill.follow(next.drill.get());
    m_standby.clear();
    const FramePosition last = std::max<FramePosition>(0, next.source->frameCount() - 1);
    const FramePosition position = m_active.isActive() && m_active.segment()->source == next.source
        ? std::clamp<FramePosition>(FramePosition(std::floor(m_active.heardPosition())), 0, last)
        : next.start;
    startVoice(next, position, settings, true, primedFor(next, position, settings));
}

void Transport::startVoice(const Segment& segment, FramePosition position, const StretchSettings& settings,
                           bool crossFade, TimeStretcher* primed, bool activeWasHeld)
{
    // While paused nothing is heard, so the old voice can simply go.
    const bool fade = crossFade && !m_playGain.isSilent();
    // A voice waiting out a drill's hold was never heard: it goes, and the pass before it fades on.
    if (!activeWasHeld) {
        if (fade && m_active.isActive()) {
            m_fading = m_active;
            m_fadingGain = m_activeGain;
            m_fadingGain.rampTo(0.0f, m_fadeFrames);
        } else {
            m_fading.clear();
        }
    }
    m_active.clear();
    if (!segment.source)
        return;

    if (settings.isIdentity()) {
        m_active.startDirect(segment, position);
    } else if (primed) {
        m_active.startPrimed(segment, *primed, position);
    } else {
        m_active.startStretched(segment, *acquireStretcher(segment), position, settings);
        m_active.prime(INT_MAX);
    }
    // After a drill's hold the voice comes in from silence, so it fades in then.
    if (fade || m_drill.isHolding()) {
        m_activeGain.jumpTo(0.0f);
        m_activeGain.rampTo(1.0f, m_fadeFrames);
    } else {
        m_activeGain.jumpTo(1.0f);
    }
}

TimeStretcher* Transport::acquireStretcher(const Segment& segment)
{
    for (const auto& owned : segment.stretchers->stretchers) {
        TimeStretcher* candidate = owned.get();
        if (candidate != m_active.stretcher() && candidate != m_fading.stretcher()
            && candidate != m_standby.stretcher())
            return candidate;
    }
    // Every stretcher is busy: giving up the standby costs a priming later, never a click now.
    if (TimeStretcher* standby = m_standby.stretcher()) {
        m_standby.clear();
        return standby;
    }
    TimeStretcher* fading = m_fading.stretcher();
    m_fading.clear();
    return fading;
}

void Transport::followStretchSettings(const StretchSettings& settings)
{
    if (settings == m_appliedSettings)
        return;
    // Speed glides inside the running stretcher; a new pitch (or leaving or entering the exact
    // bypass) starts a fresh voice and cross-fades to it, so no stretcher ever bends its pitch.
    const bool restart = settings.isIdentity() != m_appliedSettings.isIdentity()
        || settings.pitchCents != m_appliedSettings.pitchCents;
    m_appliedSettings = settings;
    if (restart)
        m_standby.clear();
    // A primed switch to these settings is on its way: the playing voice keeps its pitch until then.
    const bool switchComing = m_switch && m_switch->primed && !settings.isIdentity()
        && m_switch->primed->settings().pitchCents == settings.pitchCents;
    if (restart && !switchComing && m_active.isActive() && !m_active.hasEnded())
        startVoice(*m_active.segment(), FramePosition(std::floor(m_active.heardPosition())), settings, true, nullptr,
                   m_drill.isHolding());
}

FramePosition Transport::loopStartFrame(const GraphControls& controls) const
{
    const FramePosition last = std::max<FramePosition>(0, m_current->source->frameCount() - 1);
    return std::clamp<FramePosition>(controls.loopStart.load(std::memory_order_relaxed), 0, last);
}

FramePosition Transport::loopWrapFrame(const GraphControls& controls) const
{
    // A B point at or beyond the end loops at the end instead of finishing.
    return std::min(controls.loopEnd.load(std::memory_order_relaxed), m_current->source->frameCount());
}

bool Transport::loopHolds(const GraphControls& controls) const
{
    const FramePosition end = controls.loopEnd.load(std::memory_order_relaxed);
    if (end == GraphControls::kNoLoop || !m_current || !m_current->source)
        return false;
    // A loop lying wholly at or past the end (one carried over from a longer track) cannot be heard
    // here: wrapping would only land on the end again, so the track plays to its end instead.
    const FramePosition total = m_current->source->frameCount();
    return end < total || controls.loopStart.load(std::memory_order_relaxed) < total;
}

bool Transport::standbyFits(FramePosition start) const
{
    return m_standby.isActive() && m_standby.segment() == m_current && m_standby.startPosition() == start;
}

void Transport::prepareStandby(const GraphControls& controls, const StretchSettings& asSet)
{
    // The standby plays the next pass, primed at its speed.
    const StretchSettings settings = m_drill.nextPassSettings(asSet);
    const bool wanted = m_active.isActive() && !settings.isIdentity() && loopWraps(controls);
    if (!wanted) {
        m_standby.clear();
        return;
    }
    const FramePosition start = loopStartFrame(controls);
    if (!standbyFits(start)) {
        m_standby.clear();
        m_standby.startStretched(*m_current, *acquireStretcher(*m_current), start, settings);
    }
    m_standby.prime(kStandbyPrimeBudget);
}

void Transport::endPass(const GraphControls& controls, const StretchSettings& asSet)
{
    m_drill.endPass(asSet, loopWrapFrame(controls) - loopStartFrame(controls));
    m_appliedSettings = m_drill.settings(asSet);
    wrapToLoopStart(controls, m_appliedSettings);
}

void Transport::wrapToLoopStart(const GraphControls& controls, const StretchSettings& settings)
{
    // The wrap starts with the newest settings, so a switch still waiting is not needed.
    m_switch = nullptr;
    const FramePosition start = loopStartFrame(controls);
    Voice next;
    if (!settings.isIdentity() && standbyFits(start)) {
        next = m_standby;
        m_standby.clear();
    }
    m_fading = m_active;
    m_fadingGain = m_activeGain;
    m_fadingGain.rampTo(0.0f, m_fadeFrames);
    m_active.clear();
    if (!next.isActive()) {
        if (settings.isIdentity())
            next.startDirect(*m_current, start);
        else
            next.startStretched(*m_current, *acquireStretcher(*m_current), start, settings);
    }
    next.prime(INT_MAX);
    m_active = next;
    m_activeGain.jumpTo(0.0f);
    m_activeGain.rampTo(1.0f, m_fadeFrames);
}

void Transport::addVoice(Voice& voice, Ramp& gain, float* left, float* right, int frames,
                         const StretchSettings& settings)
{
    if (!voice.isActive())
        return;
    float* rendered[kMaxGraphChannels] = {m_voiceScratch[0].data(), m_voiceScratch[1].data()};
    voice.render(rendered, frames, settings);
    const float* voiceLeft = rendered[0];
    const float* voiceRight = graphChannelCount(*voice.segment()->source) > 1 ? rendered[1] : rendered[0];
    if (gain.isSettled() && gain.value() == 1.0f) {
        for (int i = 0; i < frames; ++i) {
            left[i] += voiceLeft[i];
            right[i] += voiceRight[i];
        }
        return;
    }
    for (int i = 0; i < frames; ++i) {
        const float g = gain.next();
        left[i] += voiceLeft[i] * g;
        right[i] += voiceRight[i] * g;
    }
}

void Transport::mix(float* left, float* right, int frames, const StretchSettings& settings, bool activeHeard)
{
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    if (activeHeard)
        addVoice(m_active, m_activeGain, left, right, frames, settings);
    addVoice(m_fading, m_fadingGain, left, right, frames, settings);
    if (m_fading.isActive() && m_fadingGain.isSilent())
        m_fading.clear();
    if (m_playGain.isSettled() && m_playGain.value() == 1.0f)
        return;
    for (int i = 0; i < frames; ++i) {
        const float g = m_playGain.next();
        left[i] *= g;
        right[i] *= g;
    }
}

void Transport::holdAtLoopStart(int offset, int frames, GraphControls& controls, PlayheadHistory::Mark mark,
                                float* left, float* right, const StretchSettings& settings)
{
    // The clock waits at A; the pass before fades out, but the next does not move.
    controls.history.record(mark);
    if (m_playedCount < int(m_played.size()))
        m_played[size_t(m_playedCount++)] = {offset, frames, mark.position, 0.0, m_current};
    m_countInCount += m_drill.hold(frames, offset, std::span(m_countIn).subspan(size_t(m_countInCount)));
    mix(left, right, frames, settings, false);
}

void Transport::render(float* left, float* right, int frames, GraphControls& controls, FramePosition outputFrame)
{
    const StretchSettings asSet = controls.stretchSettings();
    const bool playing = controls.playing.load(std::memory_order_relaxed);
    takePendingSegment(controls, asSet, true);
    // The trainer's speed for the pass; it changes at the wrap.
    StretchSettings settings = m_drill.settings(asSet);
    followStretchSettings(settings);
    m_playGain.rampTo(playing ? 1.0f : 0.0f, m_fadeFrames);
    prepareStandby(controls, asSet);

    const std::uint64_t serial = m_current ? m_current->serial : 0;
    m_playedCount = 0;
    m_countInCount = 0;
    int done = 0;
    while (done < frames) {
        int count = frames - done;
        PlayheadHistory::Mark mark{outputFrame + done, m_active.isActive() ? m_active.heardPosition() : 0.0, 0.0,
                                   serial, m_drill.pass(), m_drill.hasStopped()};
        if (m_playGain.isSilent()) {
            // Paused: the voices keep their place.
            std::fill(left + done, left + frames, 0.0f);
            std::fill(right + done, right + frames, 0.0f);
            controls.history.record(mark);
            return;
        }
        if (!playing && !m_playGain.isSettled()) {
            // Pausing: the voices stop where the fade ends, so resuming skips nothing.
            count = std::min(count, m_playGain.remaining());
        }
        if (m_drill.isHolding()) {
            count = int(std::min<FramePosition>(count, m_drill.holdRemaining()));
            holdAtLoopStart(done, count, controls, mark, left + done, right + done, settings);
            done += count;
            continue;
        }
        if (m_switch && switchIsDue())
            takeSwitch(settings);
        bool wraps = false;
        bool switches = false;
        if (m_active.isActive() && !m_active.hasEnded()) {
            // Marks stay exact when the track ends inside a block.
            count = int(std::min<FramePosition>(count, m_active.framesUntil(m_current->source->frameCount(), settings)));
            if (playing && loopWraps(controls)) {
                const FramePosition wrapFrame = loopWrapFrame(controls);
                if (m_active.heardPosition() < double(wrapFrame)) {
                    const FramePosition until = m_active.framesUntil(wrapFrame, settings);
                    if (until <= count) {
                        count = int(until);
                        wraps = true;
                    }
                }
            }
            if (m_switch) {
                // A wrap on the same frame wins: it starts with the newest settings anyway.
                const FramePosition until = m_active.framesUntil(m_switch->start, settings);
                if (until < count || (until == count && !wraps)) {
                    count = int(until);
                    wraps = false;
                    switches = true;
                }
            }
        }
        mark.speed = m_active.speed(settings);
        controls.history.record(mark);
        if (m_active.isActive() && m_playedCount < int(m_played.size()))
            m_played[size_t(m_playedCount++)] = {done, count, m_active.heardPosition(), mark.speed, m_active.segment()};
        mix(left + done, right + done, count, settings);
        done += count;
        if (wraps) {
            endPass(controls, asSet);
            settings = m_appliedSettings;
        } else if (switches) {
            takeSwitch(settings);
        }
    }
}

std::uint64_t Transport::oldestSerialInUse() const
{
    std::uint64_t oldest = std::numeric_limits<std::uint64_t>::max();
    for (const Segment* segment : {m_current, m_switch, m_active.segment(), m_fading.segment(), m_standby.segment()}) {
        if (segment)
            oldest = std::min(oldest, segment->serial);
    }
    return oldest == std::numeric_limits<std::uint64_t>::max() ? 0 : oldest;
}

} // namespace karvel::dsp
