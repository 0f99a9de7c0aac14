/*
 * Computes each drill pass's speed and runs the hold between passes on the audio thread. endPass
 * decides whether another pass follows or the drill stops, holdBeforePass sets up the silent gap
 * and the count-in, and hold counts those frames down block by block, emitting clicks as they fall
 * due. After the last pass, the hold turns into the permanent kHoldsForGood state.
 */
#include "playback/dsp/Drill.h"

#include <algorithm>
#include <cmath>

namespace karvel::dsp {

double SpeedTrainer::percentForPass(int pass) const
{
    // Passes count from 1. With start 70, step 5 every 2 passes and target 90, passes 1–2 play at
    // 70 %, passes 3–4 at 75 %, and pass 9 onwards at 90 %.
    const int steps = std::max(0, pass - 1) / std::max(1, everyPasses);
    return std::min(targetPercent, startPercent + double(steps) * stepPercent);
}

CountIn CountIn::atSongTempo(int clicks, bool everyPass, std::optional<double> songBpm)
{
    const bool known = songBpm && std::isfinite(*songBpm) && *songBpm > 0;
    return {clicks, everyPass, known ? *songBpm : kDefaultBpm, true};
}

StretchSettings Drill::settingsForPass(int pass, StretchSettings asSet) const
{
    const double rate = double(asSet.rate) * speedFactor(pass);
    if (!trainer || !std::isfinite(rate))
        return asSet;
    // The same bounds the set speed keeps to.
    asSet.rate = std::clamp(float(rate), 0.25f, 4.0f);
    return asSet;
}

void DrillProgress::follow(const Drill* drill)
{
    // Only a change of drill resets the count, so following the same drill again keeps the current
    // pass.
    if (drill == m_drill)
        return;
    m_drill = drill;
    m_pass = drill ? 1 : 0;
    interrupt();
}

void DrillProgress::start(const Drill* drill, StretchSettings asSet)
{
    m_drill = drill;
    m_pass = drill ? 1 : 0;
    interrupt();
    if (drill)
        holdBeforePass(0, settings(asSet), drill->countIn.clicks > 0);
}

void DrillProgress::interrupt()
{
    m_holdLength = 0;
    m_held = 0;
    m_stopsAfterHold = false;
}

bool DrillProgress::loopWraps() const
{
    return !m_drill || m_drill->passes == Drill::kEndless || !m_drill->playOnAfterLastPass || m_pass < m_drill->passes;
}

StretchSettings DrillProgress::settings(StretchSettings asSet) const
{
    return m_drill ? m_drill->settingsForPass(m_pass, asSet) : asSet;
}

StretchSettings DrillProgress::nextPassSettings(StretchSettings asSet) const
{
    return m_drill ? m_drill->settingsForPass(m_pass + 1, asSet) : asSet;
}

FramePosition DrillProgress::gapAfterPass(StretchSettings passSettings, FramePosition loopFrames) const
{
    if (m_drill->echoGap)
        return std::max<FramePosition>(0, FramePosition(std::ceil(double(loopFrames) / double(passSettings.rate))));
    const double gap = m_drill->gapSeconds;
    const double seconds = std::isfinite(gap) ? std::clamp(gap, 0.0, Drill::kLongestGapSeconds) : 0.0;
    // Otherwise the set gap is clamped to 0–10 s, with a non-finite value counting as 0; for
    // example, 2.5 s at 48000 Hz is 120000 frames.
    return FramePosition(std::llround(seconds * m_sampleRate));
}

void DrillProgress::endPass(StretchSettings asSet, FramePosition loopFrames)
{
    if (!m_drill)
        return;
    const StretchSettings ended = settings(asSet);
    if (m_drill->passes != Drill::kEndless && m_pass >= m_drill->passes) {
        // Only the echo follows the last pass: the learner sings it back before the stop.
        m_holdLength = m_drill->echoGap ? gapAfterPass(ended, loopFrames) : 0;
        m_held = 0;
        m_clicks = 0;
        m_stopsAfterHold = true;
        if (m_holdLength == 0)
            m_holdLength = kHoldsForGood;
        return;
    }
    const FramePosition gap = gapAfterPass(ended, loopFrames);
    ++m_pass;
    holdBeforePass(gap, settings(asSet), m_drill->countIn.clicks > 0 && m_drill->countIn.everyPass);
}

void DrillProgress::holdBeforePass(FramePosition gap, StretchSettings passSettings, bool countsIn)
{
    const CountIn& countIn = m_drill->countIn;
    m_gap = gap;
    m_clicks = countsIn ? countIn.clicks : 0;
    const bool usable = std::isfinite(countIn.bpm) && countIn.bpm > 0;
    const double bpm = (usable ? countIn.bpm : CountIn::kDefaultBpm) * (countIn.followsSpeed ? double(passSettings.rate) : 1.0);
    // A song tempo follows the playing speed: 120 bpm at rate 0.5 clicks at 60 bpm, which is one
    // click every 48000 frames at 48000 Hz.
    m_clickInterval = 60.0 * m_sampleRate / bpm;
    m_held = 0;
    // The hold lasts one interval past the last click, so the pass starts where the next beat
    // would fall.
    m_holdLength = gap + (m_clicks > 0 ? FramePosition(std::llround(double(m_clicks) * m_clickInterval)) : 0);
    m_stopsAfterHold = false;
}

int DrillProgress::hold(int frames, int offset, std::span<CountInClick> clicks)
{
    int written = 0;
    // Once stopped, nothing advances, so the hold never ends and no clicks sound.
    if (!hasStopped()) {
        for (int i = 0; i < m_clicks && written < int(clicks.size()); ++i) {
            const FramePosition at = m_gap + FramePosition(std::llround(double(i) * m_clickInterval));
            if (at >= m_held && at < m_held + frames)
                clicks[size_t(written++)] = {offset + int(at - m_held), i == 0};
        }
        m_held += frames;
    }
    if (m_held < m_holdLength)
        return written;
    // After the last pass's echo, the hold becomes permanent; otherwise it simply ends and the
    // next pass plays.
    if (m_stopsAfterHold) {
        m_holdLength = kHoldsForGood;
        m_held = 0;
        m_stopsAfterHold = false;
    } else {
        m_holdLength = 0;
        m_held = 0;
    }
    return written;
}

} // namespace karvel::dsp
