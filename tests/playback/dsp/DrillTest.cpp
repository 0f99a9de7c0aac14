/*
 * Checks drills, which play the loop from A to B for a set number of passes with gaps, count-in
 * clicks, echo gaps and a speed trainer between or before them. planOf works out, from the drill
 * alone, the frame where each click and pass should fall and the total length. DrillRenderer plays
 * the drill through the full graph. expectTheDrillAsPlanned splits the output into clicks and
 * passes by length and compares them with the plan. At plain speed the comparison is sample for
 * sample. When stretched, it uses onsets, lags and measured speeds. Further tests read the
 * playback history through gaps and count-ins, play on past B, and drive DrillProgress directly
 * with out-of-range values.
 */
#include "SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <numbers>

namespace karvel::dsp {
namespace {

using test::kRate;

// The loop holds a tone from A to B, with silence around it, so every pass, click and gap stands
// apart in the output.
constexpr FramePosition kLoopStart = 24000;
constexpr FramePosition kLoopEnd = 48000;
constexpr FramePosition kLoopFrames = kLoopEnd - kLoopStart;
constexpr double kToneHz = 441.3; // no whole number of frames a period: a pass one frame off differs
// Frames per millisecond, truncated to whole frames.
const FramePosition kMillisecond = FramePosition(kRate / 1000);

std::shared_ptr<SourceAudio> toneBetweenAAndB()
{
    // One channel twice as long as B, silent except from A to B. There the tone starts at phase 0
    // with amplitude 0.5, so a pass shows as one long sounding stretch.
    return test::makeSource(1, 2 * kLoopEnd, [](int, FramePosition i) {
        if (i < kLoopStart || i >= kLoopEnd)
            return 0.0f;
        return 0.5f * float(std::sin(2.0 * std::numbers::pi * kToneHz * double(i - kLoopStart) / kRate));
    });
}

// What the learner should hear, worked out from the drill's description.
struct Plan {
    // Each list holds one entry per pass, except clicks and accents, which hold one entry per
    // count-in click. passStarts are output frames, and passFrames are each pass's length in
    // output frames.
    std::vector<double> passStarts;
    std::vector<double> passFrames;
    std::vector<double> speeds;
    std::vector<double> clicks;
    std::vector<bool> accents;
    // Expected frame count of the whole drill output, trailing echo included.
    double total = 0;
};

// Walks the passes in order, and at tracks the next output frame. Before each pass comes the gap
// (not before the first), then the count-in, then the pass itself.
Plan planOf(const Drill& drill, StretchSettings asSet)
{
    Plan plan;
    double at = 0;
    for (int pass = 1; pass <= drill.passes; ++pass) {
        const double percent = drill.trainer ? drill.trainer->percentForPass(pass) : 100.0;
        // Speed is the set rate times the trainer's percent, rounded through float, then clamped
        // to 0.25..4. A rate of 1.0 at 50% gives 0.5.
        const double speed = std::clamp(double(float(double(asSet.rate) * percent / 100)), 0.25, 4.0);
        if (pass > 1)
            at += drill.echoGap ? std::ceil(double(kLoopFrames) / plan.speeds.back()) : std::round(drill.gapSeconds * kRate);
        // A count-in plays before the first pass, and before every pass only when everyPass is
        // set.
        if (drill.countIn.clicks > 0 && (pass == 1 || drill.countIn.everyPass)) {
            // Frames per click at the count-in's bpm. 120 bpm gives half a second. When
            // followsSpeed is set, the clicks slow with the pass, so 120 bpm at speed 0.5 spaces
            // them a full second apart.
            const double interval = 60 * kRate / (drill.countIn.bpm * (drill.countIn.followsSpeed ? speed : 1.0));
            for (int click = 0; click < drill.countIn.clicks; ++click) {
                plan.clicks.push_back(at + click * interval);
                plan.accents.push_back(click == 0);
            }
            // The pass starts at the count-in's rounded total, not at the last click, so it comes
            // one interval after that click.
            at += std::round(drill.countIn.clicks * interval);
        }
        plan.passStarts.push_back(at);
        plan.speeds.push_back(speed);
        // Rounded up, like a pass that ends on the first frame that reaches B.
        plan.passFrames.push_back(std::ceil(double(kLoopFrames) / speed));
        at += plan.passFrames.back();
    }
    // An echo drill leaves one more echo of silence after its last pass before it stops.
    if (drill.echoGap)
        at += std::ceil(double(kLoopFrames) / plan.speeds.back());
    plan.total = at;
    return plan;
}

using Stretch = test::SoundingStretch;

std::vector<Stretch> soundingStretches(const std::vector<float>& samples)
{
    // A stretch starts at level 0.005 and ends after 5 ms below it.
    return test::soundingStretches(samples, 0.005f, 5 * kMillisecond);
}

bool isClick(const Stretch& stretch)
{
    // Anything shorter than 50 ms is a count-in click; longer stretches are tone from a pass.
    return stretch.end - stretch.onset < 50 * kMillisecond;
}

// Plays the loop from A as the drill's first pass.
struct DrillRenderer {
    // Sets the loop to A..B at the given rate and pitch. It then publishes a segment starting at A
    // that carries a copy of the drill and starts it at once.
    DrillRenderer(const Drill& drill, StretchSettings asSet, const std::shared_ptr<SourceAudio>& source = toneBetweenAAndB())
        : renderer(kRate)
    {
        GraphControls& controls = renderer.controls();
        controls.rate = asSet.rate;
        controls.pitchCents = asSet.pitchCents;
        controls.loopStart = kLoopStart;
        controls.loopEnd = kLoopEnd;
        controls.playing = true;
        Segment segment = test::makeSegment(source, kLoopStart);
        segment.drill = std::make_shared<Drill>(drill);
        segment.startsDrill = true;
        renderer.scheduler().publish(std::move(segment));
    }

    OfflineRenderer renderer;
};

StereoBuffer renderDrill(const Drill& drill, StretchSettings asSet)
{
    DrillRenderer playing(drill, asSet);
    // Renders until the drill reports it has stopped, but never more than 120 s.
    return playing.renderer.renderUntilDrillStops(FramePosition(120 * kRate));
}

Drill drillOf(int passes, double gapSeconds, bool echoGap, CountIn countIn, std::optional<SpeedTrainer> trainer = std::nullopt)
{
    Drill drill;
    drill.passes = passes;
    drill.gapSeconds = gapSeconds;
    drill.echoGap = echoGap;
    drill.countIn = countIn;
    drill.trainer = trainer;
    return drill;
}

struct DrillCase {
    const char* name;
    Drill drill;
    StretchSettings asSet;
};

// The cases cover plain back-to-back passes, gaps, count-ins at set and song tempo, echo gaps, a
// changed rate and pitch, and trainers. So each branch of expectTheDrillAsPlanned runs at least
// once.
const DrillCase kCases[]{
    {"three passes back to back", drillOf(3, 0, false, {}), {}},
    {"a gap between passes", drillOf(3, 1.5, false, {}), {}},
    {"a count-in before every pass at a set tempo", drillOf(3, 0.25, false, CountIn::atSetTempo(4, true, 120)), {}},
    {"eight quick clicks", drillOf(2, 0.1, false, CountIn::atSetTempo(8, true, 400)), {}},
    {"echo gap", drillOf(2, 0, true, CountIn::atSetTempo(2, false, 100)), {}},
    {"the song's tempo at 0.8x, counted in once", drillOf(3, 0.5, false, CountIn::atSongTempo(2, false, 90)), {0.8f, 0}},
    {"echo gap at 1.25x a minor third up", drillOf(2, 0, true, {}), {1.25f, 300}},
    {"pitch alone, back to back", drillOf(3, 0, false, {}), {1.0f, 200}},
    {"trainer up to the speed as set", drillOf(4, 0.3, false, CountIn::atSongTempo(1, true, std::nullopt), SpeedTrainer{50, 25, 1, 100}), {}},
    {"trainer every second pass, then holding, a tone down",
     drillOf(5, 0.2, false, CountIn::atSongTempo(2, true, 120), SpeedTrainer{70, 5, 2, 80}), {1.0f, -200}},
};

// The largest errors over all cases, for the record.
struct Worst {
    // Each field is the largest error seen over every case: click onsets and stretched pass starts
    // in ms, and speed in percent.
    double clickMs = 0;
    double passMs = 0;
    double speedPercent = 0;
};

void expectTheDrillAsPlanned(const DrillCase& testCase, Worst& worst)
{
    const auto source = toneBetweenAAndB();
    const std::span<const float> tone = source->samples(0);
    const Plan plan = planOf(testCase.drill, testCase.asSet);
    const StereoBuffer out = renderDrill(testCase.drill, testCase.asSet);
    // Any change of rate or pitch, or a trainer, sends passes through stretching, which can move
    // each pass by up to a frame.
    const bool stretched = !testCase.asSet.isIdentity() || testCase.drill.trainer;
    // Unstretched, the length must match the plan exactly; stretched, it may be off by at most one
    // frame per pass.
    EXPECT_NEAR(double(out.frameCount()), plan.total, stretched ? double(plan.passStarts.size()) : 0.0);

    // Clicks and passes, in order; passes back to back run together.
    const std::vector<Stretch> heard = soundingStretches(out.left);
    std::vector<Stretch> clicks;
    std::vector<Stretch> passes;
    for (const Stretch& stretch : heard)
        (isClick(stretch) ? clicks : passes).push_back(stretch);
    // Clicks are paired with the plan by index, so their count must match first.
    ASSERT_EQ(clicks.size(), plan.clicks.size());
    for (size_t i = 0; i < clicks.size(); ++i) {
        EXPECT_NEAR(double(clicks[i].onset), plan.clicks[i], double(kMillisecond)) << "click " << i;
        worst.clickMs = std::max(worst.clickMs, std::abs(double(clicks[i].onset) - plan.clicks[i]) / double(kMillisecond));
        const float peak = std::abs(out.left[size_t(clicks[i].onset)]);
        // A click's first frame peaks at 0.7x the default click volume for the accented first
        // click of a count-in, and 0.5x for the rest.
        EXPECT_NEAR(peak, (plan.accents[i] ? 0.7f : 0.5f) * GraphControls::kDefaultClickVolume, 0.01f)
            << "the first click is the accented one";
    }
    // Without a gap, echo or count-in, consecutive passes run together into one sounding stretch
    // and cannot be told apart by onset.
    const bool apart = testCase.drill.gapSeconds > 0 || testCase.drill.echoGap || testCase.drill.countIn.clicks > 0;

    if (!stretched) {
        // Each pass is the source itself from its planned frame on (after the fade-in), so it is
        // the first pass again, to the frame.
        const int fade = int(std::lround(0.005 * kRate));
        for (size_t pass = 0; pass < plan.passStarts.size(); ++pass) {
            const auto start = size_t(plan.passStarts[pass]);
            // From the end of the fade-in on, every output frame must equal the source sample it
            // stands for.
            for (size_t j = size_t(fade); j < size_t(kLoopFrames); ++j)
                ASSERT_EQ(out.left[start + j], tone[size_t(kLoopStart) + j]) << "pass " << pass << " frame " << j;
            // Out of a gap or a count-in it fades in, not to click.
            const bool heldBefore = pass > 0 ? apart : testCase.drill.countIn.clicks > 0;
            for (size_t j = 0; heldBefore && j < size_t(fade); ++j)
                ASSERT_LE(std::abs(out.left[start + j]), std::abs(tone[size_t(kLoopStart) + j]) * float(j + 1) / float(fade) + 1e-6f)
                    << "pass " << pass << " frame " << j;
        }
        // The gaps are silent to the frame: nothing sounds from B (and the fade after it) to the next onset.
        if (apart) {
            for (size_t pass = 1; pass < plan.passStarts.size(); ++pass) {
                // Silence is checked from one fade length past the previous pass's end, which
                // leaves room for that pass to fade out.
                const auto gapFrom = size_t(plan.passStarts[pass - 1] + plan.passFrames[pass - 1]) + size_t(fade);
                const auto nextClick = std::lower_bound(plan.clicks.begin(), plan.clicks.end(), double(gapFrom));
                // Silence runs until whichever comes first, the next click or the next pass start.
                // lower_bound works because planOf lists the clicks in ascending order.
                const double next = std::min(plan.passStarts[pass], nextClick == plan.clicks.end() ? plan.total : *nextClick);
                for (size_t i = gapFrom; i < size_t(std::floor(next)); ++i)
                    ASSERT_EQ(out.left[i], 0.0f) << "pass " << pass << " frame " << i;
            }
        }
        return;
    }
    if (!apart) {
        // Back to back: every pass sounds as the first, on its planned frame give or take a millisecond.
        const size_t window = 4096;
        // Windows start 480 frames into a pass, clear of any fade, and run 4096 frames.
        const auto first = size_t(plan.passStarts[0]) + 480;
        for (size_t pass = 1; pass < plan.passStarts.size(); ++pass) {
            double bestError = 1e30;
            FramePosition bestLag = 0;
            // Every lag within 2 ms is tried, and the one with the least squared difference from
            // the first pass wins. That lag must be at most 1 ms.
            for (FramePosition lag = -2 * kMillisecond; lag <= 2 * kMillisecond; ++lag) {
                const auto at = size_t(FramePosition(plan.passStarts[pass]) + 480 + lag);
                double error = 0;
                for (size_t j = 0; j < window; ++j)
                    error += std::pow(double(out.left[at + j]) - double(out.left[first + j]), 2);
                if (error < bestError) {
                    bestError = error;
                    bestLag = lag;
                }
            }
            EXPECT_LE(std::abs(bestLag), kMillisecond) << "pass " << pass;
            worst.passMs = std::max(worst.passMs, double(std::abs(bestLag)) / double(kMillisecond));
        }
        return;
    }
    ASSERT_EQ(passes.size(), plan.passStarts.size());
    // The first pass's offset from the plan is taken as a delay shared by all passes and taken off
    // each one, so only drift between passes counts.
    const double firstLate = double(passes[0].onset) - plan.passStarts[0];
    for (size_t pass = 0; pass < passes.size(); ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        const double late = double(passes[pass].onset) - plan.passStarts[pass] - firstLate;
        EXPECT_LE(std::abs(late), double(kMillisecond));
        worst.passMs = std::max(worst.passMs, std::abs(late) / double(kMillisecond));
        // A pass lasts from its onset to the next one's, less what was planned between them; the
        // last one to the stop, less its echo.
        const bool last = pass + 1 == passes.size();
        const double from = double(passes[pass].onset) - firstLate;
        const double to = last ? double(out.frameCount()) : double(passes[pass + 1].onset) - firstLate;
        const double between = (last ? plan.total : plan.passStarts[pass + 1]) - plan.passStarts[pass] - plan.passFrames[pass];
        // Speed is the loop's length over the time the pass actually sounded. For example, if a
        // planned 0.5x pass lasts 2L + g frames to the next onset, with g planned between them,
        // then L / (2L) = 0.5.
        const double speed = double(kLoopFrames) / (to - from - between);
        // Each measured speed must be within 0.5% of the planned one.
        EXPECT_NEAR(speed, plan.speeds[pass], plan.speeds[pass] * 0.005);
        worst.speedPercent = std::max(worst.speedPercent, 100 * std::abs(speed / plan.speeds[pass] - 1));
    }
}

TEST(Drill, PassesClicksAndGapsFallOnTheirFrames)
{
    Worst worst;
    for (const DrillCase& testCase : kCases) {
        SCOPED_TRACE(testCase.name);
        expectTheDrillAsPlanned(testCase, worst);
    }
    RecordProperty("worstClickOnsetErrorMs", std::to_string(worst.clickMs));
    RecordProperty("worstStretchedPassStartErrorMs", std::to_string(worst.passMs));
    RecordProperty("worstPassSpeedErrorPercent", std::to_string(worst.speedPercent));
}

TEST(Drill, TheClockWaitsAtAThroughTheGapAndTheCountIn)
{
    // Two passes, the first at half speed and the second at full speed. A 1 s gap and two clicks
    // at 60 bpm come before each pass.
    const Drill drill = drillOf(2, 1.0, false, CountIn::atSetTempo(2, true, 60), SpeedTrainer{50, 50, 1, 100});
    DrillRenderer playing(drill, {});
    OfflineRenderer& renderer = playing.renderer;
    GraphControls& controls = renderer.controls();
    const Plan plan = planOf(drill, {});

    // Each moment is read from the history at an output frame. The gap moment lies 10 frames
    // before 2 s ahead of pass 2, which is just before the two one-second clicks begin. While
    // counting in or waiting, position holds at A and speed reads 0.
    const struct {
        const char* name;
        double frame;
        double position;
        double speed;
        int pass;
        bool stopped;
    } moments[]{
        {"counting in the first pass", plan.clicks[1] + 10, double(kLoopStart), 0.0, 1, false},
        {"in the first pass, at half speed", plan.passStarts[0] + 1000, double(kLoopStart) + 500, 0.5, 1, false},
        {"in the gap", plan.passStarts[1] - 2 * kRate - 10, double(kLoopStart), 0.0, 2, false},
        {"counting in the second pass", plan.clicks[3] + 10, double(kLoopStart), 0.0, 2, false},
        {"in the second pass, at full speed", plan.passStarts[1] + 1000, double(kLoopStart) + 1000, 1.0, 2, false},
        {"stopped after it", plan.total + 10, double(kLoopStart), 0.0, 2, true},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.name);
        const FramePosition frame = FramePosition(moment.frame);
        // renderedFrames is how far the renderer has already gone, so this renders exactly up to
        // the moment's frame.
        renderer.render(frame - controls.renderedFrames.load());
        const auto mark = controls.history.positionAt(frame);
        ASSERT_TRUE(mark.has_value());
        // 1000 output frames into a pass cover 500 source frames at 0.5x and 1000 at 1.0x.
        EXPECT_NEAR(mark->position, moment.position, 1.0);
        EXPECT_DOUBLE_EQ(mark->speed, moment.speed);
        EXPECT_EQ(mark->drillPass, moment.pass);
        EXPECT_EQ(mark->drillStopped, moment.stopped);
    }
    // The stopped drill's output must be exactly silent, not merely quiet.
    EXPECT_EQ(test::rms(renderer.render(4800).left, 0, 4800), 0.0) << "nothing sounds once stopped";
}

TEST(Drill, TheLastPassPlaysOnPastBWhenAskedTo)
{
    // A ramp gives every frame its own value, so an output frame matches only the source frame it
    // came from.
    const auto source = test::makeRamp(3 * kLoopEnd);
    Drill drill = drillOf(2, 0.5, false, {});
    drill.playOnAfterLastPass = true;
    DrillRenderer playing(drill, {}, source);
    OfflineRenderer& renderer = playing.renderer;
    GraphControls& controls = renderer.controls();

    // The first pass starts at frame 0 with no count-in, so the second starts one loop length plus
    // the 0.5 s gap later.
    const FramePosition secondPass = kLoopFrames + FramePosition(0.5 * kRate);
    const StereoBuffer out = renderer.render(secondPass + 2 * kLoopFrames);
    const std::span<const float> ramp = source->samples(0);
    // The second pass must match the source for two loop lengths, that is through B and a full
    // loop length past it. Its first 1000 frames are skipped, clear of the fade-in.
    for (FramePosition j = 1000; j < 2 * kLoopFrames; ++j)
        ASSERT_EQ(out.left[size_t(secondPass + j)], ramp[size_t(kLoopStart + j)]) << "frame " << j << " of the second pass";
    // The last rendered frame is still in pass 2, and the drill has not stopped.
    const auto mark = controls.history.positionAt(controls.renderedFrames.load() - 1);
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(mark->drillPass, 2);
    EXPECT_FALSE(mark->drillStopped);
}

// Values no screen offers still hold the loop for a while that ends, at a speed that is a number.
TEST(Drill, ValuesOutOfRangeStillHoldForAWhileThatEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Frames per count-in beat at the default bpm; a two-click count-in adds two of these between
    // passes.
    const FramePosition usualBeat = FramePosition(60 * kRate / CountIn::kDefaultBpm);
    const struct {
        const char* name;
        Drill drill;
        FramePosition betweenPasses;
    } cases[]{
        {"a count-in at no tempo goes at the usual one", drillOf(2, 0, false, CountIn{2, true, 0.0, false}), 2 * usualBeat},
        {"a tempo that is no number", drillOf(2, 0, false, CountIn{2, true, nan, true}), 2 * usualBeat},
        {"a gap below nothing", drillOf(2, -3, false, {}), 0},
        {"a gap beyond the longest", drillOf(2, 60, false, {}), FramePosition(Drill::kLongestGapSeconds * kRate)},
        {"a gap that is no number", drillOf(2, nan, false, {}), 0},
        {"a trainer that is no number", drillOf(2, 0, false, {}, SpeedTrainer{nan, 5, 1, 100}), 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // DrillProgress is driven without a renderer. start, one hold, then endPass brings it to
        // the wait before the second pass.
        DrillProgress progress(kRate);
        std::array<CountInClick, CountIn::kMostClicks> clicks;
        progress.start(&testCase.drill, {});
        // Uses up the whole hold before the first pass, so the hold after endPass is the one
        // between the passes.
        progress.hold(int(progress.holdRemaining()), 0, clicks);
        progress.endPass({}, kLoopFrames);
        // Whatever the input, the wait between passes must be finite and match the case. When
        // nothing is held, that counts as 0.
        EXPECT_EQ(progress.isHolding() ? progress.holdRemaining() : 0, testCase.betweenPasses);
        // Even a trainer that is no number still leaves a rate of exactly 1.0.
        EXPECT_EQ(progress.settings({}).rate, 1.0f);
    }
}

} // namespace
} // namespace karvel::dsp
