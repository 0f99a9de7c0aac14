// CPU of the whole render graph per second of audio heard, at the practice speeds and pitches,
// against `rubberband -R -3` (real-time mode, R3 engine) on the same file in the same run; and the
// click and gap figures of loop wraps and effect toggles on a 1 kHz sine. Never fails a build.
#include "BenchSupport.h"

#include "playback/dsp/OfflineRenderer.h"
#include "media/MediaServices.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

using namespace karvel;
using namespace karvel::dsp;

namespace {

// Repetitions per setting, set in main: 1 with "quick", otherwise 3. Each table cell is the median
// over these runs.
int runs = 3;

std::shared_ptr<SourceAudio> sourceOf(media::AudioBuffer buffer)
{
    return std::make_shared<SourceAudio>(std::move(buffer));
}

// Each call makes a new StretcherPool, sized to the source's sample rate and graph channel count,
// and hands it to the returned Segment.
Segment segmentOf(const std::shared_ptr<SourceAudio>& source, BufferEffects effects = {})
{
    Segment segment;
    segment.source = source;
    segment.stretchers = std::make_shared<StretcherPool>(source->sampleRate, graphChannelCount(*source));
    segment.effects = effects;
    return segment;
}

// CPU seconds of the graph per second of output, rendering the whole track once.
double graphCpuPerSecond(const std::shared_ptr<SourceAudio>& source, float rate, float cents)
{
    // A fresh renderer per call, so no state carries over from the previous run or setting. The
    // controls are set before the segment is published.
    OfflineRenderer renderer(source->sampleRate);
    renderer.controls().rate = rate;
    renderer.controls().pitchCents = cents;
    renderer.controls().playing = true;
    renderer.scheduler().publish(segmentOf(source));
    // Only this thread's CPU is counted, and only around the render. Building the renderer and
    // publishing the segment fall outside the measurement.
    const double before = bench::threadCpuSeconds();
    const StereoBuffer out = renderer.renderUntil(double(source->frameCount()), source->frameCount() * 5);
    const double cpu = bench::threadCpuSeconds() - before;
    // Divides by seconds of output, not of source. At 2x a 60 s track yields about 30 s of output,
    // so 1.5 CPU seconds give 0.05, i.e. 5% per second heard.
    return cpu / (double(out.frameCount()) / source->sampleRate);
}

// The caller passes outputSeconds as the track's seconds divided by the rate, so this figure is
// per second heard, like the graph's.
double toolCpuPerSecond(const QString& input, const QString& output, double outputSeconds, float rate, float semitones)
{
    const double before = bench::processCpuSeconds();
    const bool ran = bench::runTool(QStringLiteral("rubberband"),
                                    {QStringLiteral("-q"), QStringLiteral("-R"), QStringLiteral("-3"),
                                     QStringLiteral("--tempo"), QString::number(rate), QStringLiteral("--pitch"),
                                     QString::number(semitones), input, output});
    // Gives NaN when the tool could not be run, and that value goes into the median like any
    // other.
    return ran ? (bench::processCpuSeconds() - before) / outputSeconds : std::nan("");
}

// stepRatio is the output's largest sample-to-sample jump over the plain sine's largest. A value
// near 1 means no jump beyond the sine's own. longestQuiet is the longest run of left-channel
// frames under 0.01.
struct Continuity {
    float stepRatio = 0;
    FramePosition longestQuiet = 0;
};

Continuity continuity(float rate, bool toggles)
{
    // The sine is 12 s of stereo at 48 kHz, 1 kHz and amplitude 0.5, so one cycle is 48 frames.
    // Its largest step is about 0.5·2π·1000/48000 ≈ 0.065.
    constexpr double sampleRate = 48000;
    media::AudioBuffer buffer{sampleRate, std::vector<std::vector<float>>(2, std::vector<float>(size_t(12 * sampleRate)))};
    for (auto& channel : buffer.channels)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = 0.5f * float(std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / sampleRate));
    float plainStep = 0;
    for (size_t i = 1; i < buffer.channels[0].size(); ++i)
        plainStep = std::max(plainStep, std::fabs(buffer.channels[0][i] - buffer.channels[0][i - 1]));
    const auto source = sourceOf(std::move(buffer));

    OfflineRenderer renderer(sampleRate);
    auto& controls = renderer.controls();
    controls.rate = rate;
    controls.playing = true;
    const Segment base = segmentOf(source);
    renderer.scheduler().publish(base);
    StereoBuffer out;
    // 100 renders of 0.05 s (2400 frames), about 5 s in all. After each render one change cycles
    // in turn: reverse by republishing the segment, then echo on or off, then band 5 switching
    // between 0 and −6.
    if (toggles) {
        BufferEffects effects;
        for (int toggle = 0; toggle < 100; ++toggle) {
            renderer.render(out, FramePosition(0.05 * sampleRate));
            if (toggle % 3 == 0) {
                effects.reversed = !effects.reversed;
                Segment toggled = base;
                toggled.effects = effects;
                toggled.continueFromPlayhead = true;
                renderer.scheduler().publish(toggled);
            } else if (toggle % 3 == 1) {
                controls.echoEnabled = !controls.echoEnabled;
            } else {
                controls.bandGains[5] = controls.bandGains[5] == 0.0f ? -6.0f : 0.0f;
            }
        }
    } else {
        // The loop runs from frame 24000 to 28817. 4800 frames would be exactly 100 sine cycles;
        // the 17 extra frames put each wrap at a phase jump, so an unsmoothed wrap shows as a
        // large step.
        controls.loopStart = FramePosition(0.5 * sampleRate);
        controls.loopEnd = FramePosition(0.6 * sampleRate) + 17;
        // 0.6 s to reach the loop end, then about 100 wraps of 0.1 s of source, divided by the
        // rate because faster playback uses source sooner. At 1.25 that is 10.6·48000/1.25 =
        // 407040 frames.
        renderer.render(out, FramePosition((0.6 + 100 * 0.1) * sampleRate / rate));
    }
    Continuity result;
    float largest = 0;
    FramePosition run = 0;
    // The first 4096 output frames are skipped, so the render's opening counts toward neither
    // figure.
    for (size_t i = 4096; i < out.left.size(); ++i) {
        largest = std::max(largest, std::fabs(out.left[i] - out.left[i - 1]));
        // Any sample at or above 0.01 ends the quiet run. The sine's peak is 0.5, so a long run
        // means a gap.
        run = std::fabs(out.left[i]) < 0.01f ? run + 1 : 0;
        result.longestQuiet = std::max(result.longestQuiet, run);
    }
    result.stepRatio = largest / plainStep;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // "quick": one run on a 20 s song, for a first look.
    const bool quick = QCoreApplication::arguments().contains(QStringLiteral("quick"));
    runs = quick ? 1 : 3;
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("song.wav"));
    const QString output = folder.filePath(QStringLiteral("out.wav"));
    if (!bench::makeSong(input, quick ? 20 : 60, 44100, {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")})) {
        std::printf("could not make the test song with ffmpeg\n");
        return 1;
    }
    const auto source = sourceOf(media::decodeAudio(input));
    const double seconds = double(source->frameCount()) / source->sampleRate;

    std::printf("CPU seconds per second of audio heard (%.0f s stereo song at 44.1 kHz, median of %d, taken in turns)\n", seconds, runs);
    std::printf("%-22s %12s %16s %8s\n", "setting", "graph", "rubberband -R -3", "ratio");
    const struct {
        const char* name;
        float rate;
        float semitones;
    } settings[]{{"1x, pitch 0, no fx", 1.0f, 0}, {"2x", 2.0f, 0}, {"pitch +3", 1.0f, 3},
                 {"0.25x", 0.25f, 0},          {"4x", 4.0f, 0}};
    for (const auto& setting : settings) {
        std::vector<double> ours;
        std::vector<double> tool;
        for (int run = 0; run < runs; ++run) {
            ours.push_back(graphCpuPerSecond(source, setting.rate, setting.semitones * 100));
            if (setting.rate != 1.0f || setting.semitones != 0)
                tool.push_back(toolCpuPerSecond(input, output, seconds / setting.rate, setting.rate, setting.semitones));
        }
        if (tool.empty()) {
            std::printf("%-22s %11.2f%% %16s %8s\n", setting.name, bench::median(ours) * 100, "(no stretcher)", "");
            continue;
        }
        std::printf("%-22s %11.2f%% %15.2f%% %8.2f\n", setting.name, bench::median(ours) * 100, bench::median(tool) * 100,
                    bench::median(ours) / bench::median(tool));
    }

    std::printf("\n1 kHz sine: largest sample step / the sine's own, longest run below 0.01 (frames)\n");
    for (const bool toggles : {false, true}) {
        for (const float rate : {1.0f, 1.25f}) {
            const Continuity figures = continuity(rate, toggles);
            std::printf("%-24s rate %.2f: step ratio %.3f, longest quiet run %lld\n",
                        toggles ? "100 effect toggles" : "100 loop wraps", double(rate), double(figures.stepRatio),
                        static_cast<long long>(figures.longestQuiet));
        }
    }
    return 0;
}
