/*
 * Wraps a Rubber Band real-time stretcher so the audio thread can pull speed- and pitch-shifted
 * blocks read straight from an effected track. begin resets the stretcher and moves the input back
 * by its preferred start pad. prime then feeds input and discards the start delay, so the first
 * retrieved frame lines up with the requested position. pull writes silence and returns false
 * until that priming and enough decoded input ahead are in place. StretcherReserve reuses a
 * stretcher only when nothing else holds its shared pointer.
 */
#include "playback/dsp/TimeStretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

namespace karvel::dsp {

using RubberBand::RubberBandStretcher;

namespace {

constexpr FramePosition kLookAheadFrames = 8192;

} // namespace

double StretchSettings::pitchScale() const
{
    // Cents to a frequency factor: 1200 cents is an octave, so +1200 gives 2.0 and -600 gives
    // about 0.707.
    return std::pow(2.0, double(pitchCents) / 1200.0);
}

TimeStretcher::TimeStretcher(double sampleRate, int channels)
    : m_stretcher(std::make_unique<RubberBandStretcher>(
          size_t(sampleRate), size_t(channels),
          RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner
              | RubberBandStretcher::OptionThreadingNever))
    , m_channels(channels)
{
    // Every feed and retrieve below stays within kBlockFrames, the length of the scratch buffers.
    m_stretcher->setMaxProcessSize(kBlockFrames);
    for (auto& channel : m_scratch)
        channel.assign(kBlockFrames, 0.0f);
}

TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::begin(const EffectedTrack& track, FramePosition position, const StretchSettings& settings)
{
    m_track = track;
    m_settings = settings;
    m_stretcher->reset();
    m_stretcher->setTimeRatio(settings.timeRatio());
    m_stretcher->setPitchScale(settings.pitchScale());
    // The start pad is read as real audio before `position`; near the start of the track this
    // position is negative.
    m_inputPosition = position - FramePosition(m_stretcher->getPreferredStartPad());
    // These output frames come before the one aligned with `position`; prime retrieves and drops
    // them.
    m_framesToDrop = m_stretcher->getStartDelay();
}

void TimeStretcher::setSettings(const StretchSettings& settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    m_stretcher->setTimeRatio(settings.timeRatio());
    m_stretcher->setPitchScale(settings.pitchScale());
}

void TimeStretcher::feed(int frames)
{
    float* input[kMaxGraphChannels] = {m_scratch[0].data(), m_scratch[1].data()};
    m_track.read(m_inputPosition, frames, input);
    m_stretcher->process(input, size_t(frames), false);
    m_inputPosition += frames;
}

bool TimeStretcher::prime(int inputBudget)
{
    float* discard[kMaxGraphChannels] = {m_scratch[0].data(), m_scratch[1].data()};
    while (m_framesToDrop > 0) {
        const int available = m_stretcher->available();
        if (available > 0) {
            // The kBlockFrames cap keeps each retrieval inside the scratch buffers used as the
            // discard target.
            const size_t count = std::min({size_t(available), m_framesToDrop, size_t(kBlockFrames)});
            m_framesToDrop -= m_stretcher->retrieve(discard, count);
            continue;
        }
        if (inputBudget <= 0)
            return false;
        // Rubber Band may ask for zero frames; the lower bound of 1 keeps the loop moving.
        const int wanted = std::clamp(int(m_stretcher->getSamplesRequired()), 1, kBlockFrames);
        const int count = std::min(wanted, inputBudget);
        // On too little decoded input it returns with its progress kept, so a later call resumes
        // the priming.
        if (!hasInput(count))
            return false;
        feed(count);
        inputBudget -= count;
    }
    return true;
}

bool TimeStretcher::pull(float* const* out, int frames)
{
    // Generous: the input a block of output takes, plus Rubber Band's look-ahead.
    const auto wanted = FramePosition(std::ceil(double(frames) * double(m_settings.rate))) + kLookAheadFrames;
    // At rate 2 and 512 frames, 1024 + 8192 = 9216 frames must be readable ahead; otherwise the
    // output is silence and the input position stays put.
    if (!prime(INT_MAX) || !hasInput(wanted)) {
        for (int c = 0; c < m_channels; ++c)
            std::fill(out[c], out[c] + frames, 0.0f);
        return false;
    }
    int produced = 0;
    while (produced < frames) {
        const int available = m_stretcher->available();
        if (available > 0) {
            const int count = std::min(available, frames - produced);
            // A mono stretcher gets no second target.
            float* target[kMaxGraphChannels] = {out[0] + produced, m_channels > 1 ? out[1] + produced : nullptr};
            produced += int(m_stretcher->retrieve(target, size_t(count)));
            continue;
        }
        feed(std::clamp(int(m_stretcher->getSamplesRequired()), 1, kBlockFrames));
    }
    return true;
}

StretcherReserve::StretcherReserve(double sampleRate, int channels)
    : m_sampleRate(sampleRate), m_channels(channels)
{
    // Enough for a seek while the one before it is still fading out.
    for (int i = 0; i < 2; ++i)
        m_stretchers.push_back(std::make_shared<TimeStretcher>(sampleRate, channels));
}

std::shared_ptr<TimeStretcher> StretcherReserve::primedAt(const EffectedTrack& track, FramePosition position,
                                                          const StretchSettings& settings)
{
    auto free = std::find_if(m_stretchers.begin(), m_stretchers.end(),
                             [](const std::shared_ptr<TimeStretcher>& stretcher) { return stretcher.use_count() == 1; });
    if (free == m_stretchers.end()) {
        m_stretchers.push_back(std::make_shared<TimeStretcher>(m_sampleRate, m_channels));
        free = std::prev(m_stretchers.end());
    }
    (*free)->begin(track, position, settings);
    (*free)->prime(INT_MAX);
    return *free;
}

StretcherPool::StretcherPool(double sampleRate, int channels)
{
    for (auto& stretcher : stretchers)
        stretcher = std::make_unique<TimeStretcher>(sampleRate, channels);
}

} // namespace karvel::dsp
