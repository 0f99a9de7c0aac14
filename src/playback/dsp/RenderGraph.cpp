/*
 * Renders in blocks of at most kBlockFrames. Each block passes through the transport, the
 * equaliser, the reverb and the echo; then the beat click is mixed in and the volume ramp is
 * applied. After each block the graph's output frame count and the oldest segment serial still in
 * use are published to the shared controls. Both entry points split the request into blocks;
 * `render` uses the two per-channel scratch vectors and interleaves their samples into the
 * caller's buffer.
 */
#include "playback/dsp/RenderGraph.h"

#include <algorithm>

namespace karvel::dsp {

RenderGraph::RenderGraph(double sampleRate, std::shared_ptr<GraphControls> controls)
    : m_sampleRate(sampleRate)
    , m_controls(std::move(controls))
    , m_transport(sampleRate)
    , m_equalizer(sampleRate)
    , m_reverb(sampleRate)
    , m_echo(sampleRate)
    , m_click(sampleRate)
    , m_clickBlock(kBlockFrames, 0.0f)
{
    // Scratch storage for each output channel is sized once here, so `render` only uses these
    // buffers and never resizes them on the audio thread.
    for (auto& channel : m_block)
        channel.assign(kBlockFrames, 0.0f);
}

// ---- audio thread ----

void RenderGraph::renderBlock(float* left, float* right, int frames)
{
    GraphControls& controls = *m_controls;
    m_transport.render(left, right, frames, controls, m_outputFrame);

    // Band gains are read from their atomics once per block, so a change to the equaliser takes
    // effect only at a block boundary.
    std::array<float, kEqualizerBands> gains{};
    for (int band = 0; band < kEqualizerBands; ++band)
        gains[size_t(band)] = controls.bandGains[size_t(band)].load(std::memory_order_relaxed);
    m_equalizer.setTargetGains(gains);
    m_equalizer.process(left, right, frames);
    m_reverb.setTarget(controls.room(), controls.reverbMix.load(std::memory_order_relaxed));
    m_reverb.process(left, right, frames);
    m_echo.setTarget(controls.echoEnabled.load(std::memory_order_relaxed),
                     controls.echoMix.load(std::memory_order_relaxed));
    m_echo.process(left, right, frames);
    // The click is rendered into its own buffer and added only when `render` reports a click. It
    // goes equally into both channels, scaled by the click volume read for this block.
    const bool clicked = m_click.render(m_transport.playedStretches(), m_transport.countInClicks(),
                                        controls.clickEnabled.load(std::memory_order_relaxed), m_clickBlock.data(), frames);
    if (clicked) {
        const float level = controls.clickVolume.load(std::memory_order_relaxed);
        for (int i = 0; i < frames; ++i) {
            left[i] += level * m_clickBlock[size_t(i)];
            right[i] += level * m_clickBlock[size_t(i)];
        }
    }
    // The volume glides over the transport's fade length. The gain loop is skipped only when the
    // ramp has settled at exactly 1, which saves a multiply per sample at unity gain.
    m_volume.rampTo(controls.volume.load(std::memory_order_relaxed), m_transport.fadeFrames());
    if (!m_volume.isSettled() || m_volume.value() != 1.0f) {
        for (int i = 0; i < frames; ++i) {
            const float gain = m_volume.next();
            left[i] *= gain;
            right[i] *= gain;
        }
    }

    // These are stored only after the whole block is done. SegmentScheduler reads `renderedFrames`
    // with acquire and uses `oldestSerialInUse` to free the segments it has published.
    m_outputFrame += frames;
    controls.renderedFrames.store(m_outputFrame, std::memory_order_release);
    controls.oldestSerialInUse.store(m_transport.oldestSerialInUse(), std::memory_order_release);
}

void RenderGraph::renderPlanar(float* left, float* right, int frames)
{
    for (int done = 0; done < frames;) {
        // Each pass takes the smaller of one block and what remains, so `frames` need not be a
        // multiple of kBlockFrames; only the last block may be short.
        const int count = std::min(kBlockFrames, frames - done);
        renderBlock(left + done, right + done, count);
        done += count;
    }
}

void RenderGraph::render(float* interleavedStereo, int frames)
{
    float* left = m_block[0].data();
    float* right = m_block[1].data();
    for (int done = 0; done < frames;) {
        const int count = std::min(kBlockFrames, frames - done);
        renderBlock(left, right, count);
        // Frame `done` starts at index 2 * done in the interleaved output, left sample first.
        float* out = interleavedStereo + 2 * done;
        for (int i = 0; i < count; ++i) {
            out[2 * i] = left[i];
            out[2 * i + 1] = right[i];
        }
        done += count;
    }
}

} // namespace karvel::dsp
