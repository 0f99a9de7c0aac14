#pragma once

#include "playback/dsp/BeatClick.h"
#include "playback/dsp/Echo.h"
#include "playback/dsp/Equalizer.h"
#include "playback/dsp/GraphControls.h"
#include "playback/dsp/Reverb.h"
#include "playback/dsp/Transport.h"

#include <array>
#include <memory>
#include <vector>

namespace karvel::dsp {

// The whole render path: transport (segments, stretchers, jumps, drills) -> equaliser -> reverb
// -> echo -> beat click and count-in, always stereo at the graph's rate. Built on the main thread; `render` and `settle` run on the
// audio thread (or on whichever thread drives an offline render).
class RenderGraph {
public:
    RenderGraph(double sampleRate, std::shared_ptr<GraphControls> controls);

    double sampleRate() const { return m_sampleRate; }
    GraphControls& controls() { return *m_controls; }
    int fadeFrames() const { return m_transport.fadeFrames(); }

    // ---- audio thread ----
    void render(float* interleavedStereo, int frames);
    void renderPlanar(float* left, float* right, int frames);
    // Applies the pending segment and play state without fades, before the first block of an offline render.
    void settle() { m_transport.settle(*m_controls); }

private:
    void renderBlock(float* left, float* right, int frames);

    double m_sampleRate;
    std::shared_ptr<GraphControls> m_controls;
    Transport m_transport;
    Equalizer m_equalizer;
    Reverb m_reverb;
    Echo m_echo;
    BeatClick m_click;
    std::vector<float> m_clickBlock;
    Ramp m_volume{1.0f};
    std::array<std::vector<float>, kOutputChannels> m_block;
    FramePosition m_outputFrame = 0;
};

} // namespace karvel::dsp
