/*
 * Tests RenderAhead. It renders an OfflineRenderer's graph in the background into a ring of
 * kAheadFrames, and read takes interleaved stereo from it. The first test reads a stretched ramp
 * in uneven pieces and compares it bit for bit with the same setup rendered directly. The second
 * checks that rendering stops at the ring's whole-block capacity, that reads beyond it count as
 * starved frames, and that stop halts rendering.
 */
#include "SignalTools.h"

#include "playback/dsp/RenderAhead.h"

#include <gtest/gtest.h>

#include <thread>

namespace karvel::dsp {
namespace {

using test::kRate;

constexpr int kAheadFrames = 3000; // not a multiple of the block, so the ring wraps mid-block

void playStretchedRamp(OfflineRenderer& renderer, const std::shared_ptr<SourceAudio>& source)
{
    // Rate 1.25 puts the stretcher in the path, so the comparison covers more than a plain copy.
    renderer.controls().rate = 1.25f;
    renderer.controls().playing = true;
    renderer.scheduler().publish(test::makeSegment(source, 0));
}

// Reads `frames` frames in uneven pieces, waiting whenever the renderer has not caught up.
std::vector<float> readAll(RenderAhead& ahead, int frames)
{
    // Interleaved stereo, so piece offsets advance two floats per frame.
    std::vector<float> out(size_t(2 * frames));
    // The sizes include 1, 7 and more than a block, so reads split blocks and the ring wraps at
    // varied points.
    const int pieces[] = {333, 1, 2048, 7, 900};
    for (int done = 0, piece = 0; done < frames; ++piece) {
        const int wanted = std::min(pieces[piece % 5], frames - done);
        // read may return fewer frames than asked, even none, when the renderer is behind; the
        // loop keeps going until all frames are in.
        done += ahead.read(out.data() + 2 * done, wanted);
        std::this_thread::yield();
    }
    return out;
}

TEST(RenderAhead, DeliversExactlyWhatTheGraphRendersInOrder)
{
    const auto source = test::makeRamp(FramePosition(2 * kRate), 2);
    OfflineRenderer direct(kRate);
    // Two renderers with the same controls and source: one is rendered directly on this thread,
    // the other through RenderAhead.
    OfflineRenderer ahead(kRate);
    playStretchedRamp(direct, source);
    playStretchedRamp(ahead, source);

    const int frames = 20000;
    std::vector<float> expected(size_t(2 * frames));
    direct.graph().render(expected.data(), frames);

    RenderAhead renderAhead(kAheadFrames);
    renderAhead.start(ahead.graph());
    const std::vector<float> heard = readAll(renderAhead, frames);
    renderAhead.stop();
    EXPECT_EQ(heard, expected);
}

TEST(RenderAhead, StaysWithinItsBoundAndLeavesTheGraphAloneOnceStopped)
{
    const auto source = test::makeRamp(FramePosition(kRate), 2);
    OfflineRenderer renderer(kRate);
    playStretchedRamp(renderer, source);
    RenderAhead renderAhead(kAheadFrames);
    renderAhead.start(renderer.graph());

    // Nothing read yet: the renderer fills the whole blocks that fit and then waits.
    const FramePosition room = kAheadFrames / kBlockFrames * kBlockFrames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (renderer.controls().renderedFrames.load() < room && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // An extra wait after reaching the bound catches any rendering beyond it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const FramePosition filled = renderer.controls().renderedFrames.load();
    EXPECT_EQ(filled, room);

    std::vector<float> out(size_t(2 * 4 * kAheadFrames));
    // Asking for four rings' worth yields only what was rendered, and starvedFrames counts the
    // shortfall.
    const int delivered = renderAhead.read(out.data(), 4 * kAheadFrames);
    EXPECT_EQ(delivered, filled);
    EXPECT_EQ(renderAhead.starvedFrames(), 4 * kAheadFrames - delivered);

    renderAhead.stop();
    const FramePosition atStop = renderer.controls().renderedFrames.load();
    // After stop, the rendered-frame count must stay where it was.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(renderer.controls().renderedFrames.load(), atStop);
}

} // namespace
} // namespace karvel::dsp
