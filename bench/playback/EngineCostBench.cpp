// Main-thread cost of seek, loop jump and effect toggle, and of peaks(90), on a 5-minute and a
// 60-minute track, next to the same work done by a copying design (a copy of the rest of the track
// with the buffer effects run over it at every seek, a whole-buffer scan for the waveform), measured in the
// same run. Prints figures and ratios; never fails a build.
#include "BenchSupport.h"

#include "playback/dsp/BufferEffects.h"
#include "playback/NullAudioOutput.h"
#include "playback/PlaybackEngine.h"
#include "shared/EventLoopWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace karvel;
using namespace karvel::playback;

namespace {

// The device rate of the null output; every timed track is built at this rate.
constexpr double kRate = 48000;
constexpr int kOperations = 2000;

media::AudioBuffer makeTrack(double minutes)
{
    // 5 minutes gives 5*60*48000 = 14,400,000 frames per channel, and 60 minutes gives
    // 172,800,000. Both channels are zero-filled before the loop overwrites them.
    const auto frames = size_t(minutes * 60 * kRate);
    media::AudioBuffer buffer{kRate, {std::vector<float>(frames), std::vector<float>(frames)}};
    // With a fixed seed, each run fills identical samples. The top 23 bits of the state, minus
    // 2^22 and divided by 2^23, land in [-0.5, 0.5).
    std::uint32_t state = 12345;
    for (auto& channel : buffer.channels) {
        for (float& sample : channel) {
            state = state * 1664525u + 1013904223u;
            sample = float(int(state >> 9) - (1 << 22)) / float(1 << 23);
        }
    }
    return buffer;
}

struct Spread {
    double median = 0;
    double p99 = 0;
};

// Expects at least one sample. The median is taken at index size/2. p99 is at size*99/100, clamped
// to the last index, so 2000 samples read index 1980.
Spread spreadOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]};
}

template <typename Operation>
void timeEach(std::vector<double>& seconds, int count, Operation operation)
{
    // The clock is read before processEvents, so event delivery every 50 operations (i = 0, 50,
    // 100, 150) stays out of the figures.
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        operation(i);
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
}

// What a copying design does per seek: copy the rest of the track and run the effects over it.
double copyingSeekSeconds(const media::AudioBuffer& track, dsp::FramePosition start)
{
    // Only the part from start to the end is copied. The two passes mix both channels to half
    // their difference, then scale by 1.5. The volatile read keeps the work from being optimised
    // away.
    return bench::wallSeconds([&] {
        std::vector<std::vector<float>> segment;
        for (const auto& channel : track.channels)
            segment.emplace_back(channel.begin() + start, channel.end());
        // Assumes exactly two channels.
        for (size_t i = 0; i < segment[0].size(); ++i) {
            const float difference = (segment[0][i] - segment[1][i]) * 0.5f;
            segment[0][i] = difference;
            segment[1][i] = difference;
        }
        for (auto& channel : segment)
            for (float& sample : channel)
                sample *= 1.5f;
        volatile float keep = segment[0][segment[0].size() / 2];
        (void)keep;
    });
}

double wholeBufferScanSeconds(const media::AudioBuffer& track)
{
    return bench::wallSeconds([&] {
        // Frames past 90 * size are not scanned. For 5 minutes, each bucket covers 160,000 frames
        // of both channels.
        const size_t size = track.channels[0].size() / 90;
        float total = 0;
        for (size_t bucket = 0; bucket < 90; ++bucket) {
            float loudest = 0;
            for (const auto& channel : track.channels)
                for (size_t i = bucket * size; i < bucket * size + size; ++i)
                    loudest = std::max(loudest, std::fabs(channel[i]));
            total += loudest;
        }
        volatile float keep = total;
        (void)keep;
    });
}

// One loaded track and the timings gathered on it. The two tracks are measured in alternating
// rounds, so that whatever else the machine does weighs on both alike.
class Subject {
public:
    explicit Subject(double minutes) : m_track(std::make_shared<media::AudioBuffer>(makeTrack(minutes)))
    {
        std::vector<double> copyingSeeks;
        for (int i = 0; i < 3; ++i)
            copyingSeeks.push_back(copyingSeekSeconds(*m_track, dsp::FramePosition(m_random() % (m_track->frameCount() / 2))));
        copyingSeek = spreadOf(copyingSeeks).median;
        // These copying and scanning figures must be taken before the engine loads. The loader
        // moves the samples out of m_track, leaving it moved-from.
        wholeBufferScan = wholeBufferScanSeconds(*m_track);

        m_engine = std::make_unique<PlaybackEngine>(PlaybackEngine::Dependencies{
            std::make_unique<NullAudioOutput>(kRate),
            {[track = m_track](const QString&, const media::ProgressCallback&, const PlayableRate&) { return std::move(*track); }}});
        // Blocks on the load so that every later call works on a loaded track.
        waitForFuture(m_engine->load(QStringLiteral("track")));
        m_duration = m_engine->duration();
    }

    void measureRound(int operations)
    {
        PlaybackEngine& engine = *m_engine;
        engine.play();
        // Seek targets are uniform over the whole track, so both tracks are sought across their
        // full length.
        std::uniform_real_distribution<double> anywhere(0.0, m_duration);
        timeEach(m_seeks, operations, [&](int) { engine.seek(anywhere(m_random)); });
        timeEach(m_toggles, operations, [&](int i) {
            // Cycles through four effects, so each effect is flipped every fourth call and
            // alternates between on and off.
            switch (i % 4) {
            case 0:
                engine.setReversed(!engine.isReversed());
                break;
            case 1:
                engine.setVocalCancelEnabled(!engine.vocalCancelEnabled());
                break;
            case 2:
                engine.setChannelMode(engine.channelMode() == ChannelMode::stereo ? ChannelMode::leftOnly : ChannelMode::stereo);
                break;
            default:
                engine.setNormalized(!engine.isNormalized());
            }
        });
        // The audio thread wraps on the exact frame at no cost to the main thread; this is the
        // fallback jump the poll makes when B lies behind the playhead.
        engine.seek(m_duration / 2);
        engine.setLoopStart(m_duration / 4);
        engine.setLoopEnd(m_duration / 8);
        timeEach(m_loopJumps, operations, [&](int) { engine.tick(); });
        // Clears B so the peaks timings and the next round are not doing loop jumps.
        engine.setLoopEnd(std::nullopt);
        // This untimed call lets each timed peaks(90) repeat an identical, already-made request.
        engine.peaks(90);
        timeEach(m_cachedPeaks, operations, [&](int) { engine.peaks(90); });
        // Alternating 90 and 91 means no two calls in a row ask for the same count.
        timeEach(m_freshPeaks, operations, [&](int i) { engine.peaks(90 + i % 2); });
        engine.pause();
    }

    Spread seek() const { return spreadOf(m_seeks); }
    Spread toggle() const { return spreadOf(m_toggles); }
    Spread loopJump() const { return spreadOf(m_loopJumps); }
    Spread cachedPeaks() const { return spreadOf(m_cachedPeaks); }
    Spread freshPeaks() const { return spreadOf(m_freshPeaks); }

    // Set once in the constructor; these are not touched by the rounds.
    double copyingSeek = 0;
    double wholeBufferScan = 0;

private:
    std::shared_ptr<media::AudioBuffer> m_track;
    std::unique_ptr<PlaybackEngine> m_engine;
    // A fixed seed gives the same seek sequence on every run.
    std::mt19937 m_random{1};
    double m_duration = 0;
    std::vector<double> m_seeks, m_toggles, m_loopJumps, m_cachedPeaks, m_freshPeaks;
};

void printRow(const char* name, const Spread& five, const Spread& sixty)
{
    // Seconds are printed as microseconds. The last column divides the 60-minute median by the
    // 5-minute one, so 1.00 means track length had no effect.
    std::printf("%-22s %10.1f %10.1f %10.1f %10.1f   %6.2f\n", name, five.median * 1e6, five.p99 * 1e6, sixty.median * 1e6,
                sixty.p99 * 1e6, sixty.median / five.median);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Each Subject builds its track, takes the copying figures and loads its engine before any
    // round starts.
    Subject five(5);
    Subject sixty(60);
    constexpr int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        // Each call does 200 operations of each kind. Ten rounds per track add up to 2000 samples
        // per figure.
        five.measureRound(kOperations / rounds);
        sixty.measureRound(kOperations / rounds);
    }

    std::printf("main-thread cost per operation in microseconds (%d operations in %d alternating rounds, audio thread"
                " rendering meanwhile)\n",
                kOperations, rounds);
    std::printf("%-22s %10s %10s %10s %10s   %6s\n", "", "5 min med", "5 min p99", "60 min med", "60 min p99", "60/5");
    printRow("seek", five.seek(), sixty.seek());
    printRow("effect toggle", five.toggle(), sixty.toggle());
    printRow("loop jump (poll)", five.loopJump(), sixty.loopJump());
    printRow("peaks(90), repeated", five.cachedPeaks(), sixty.cachedPeaks());
    printRow("peaks(90/91), fresh", five.freshPeaks(), sixty.freshPeaks());
    std::printf("\na copying design and a whole-buffer scan on the same tracks, same run\n");
    std::printf("%-34s %12s %12s\n", "", "5 min", "60 min");
    std::printf("%-34s %11.3fs %11.3fs\n", "seek or toggle (copy + 2 passes)", five.copyingSeek, sixty.copyingSeek);
    std::printf("%-34s %11.3fs %11.3fs\n", "waveform scan per redraw", five.wholeBufferScan, sixty.wholeBufferScan);
    // Seconds times 10 redraws times 100 percent. For example, a 0.02 s scan prints 20.0%.
    std::printf("%-34s %11.1f%% %11.1f%%\n", "  at 10 redraws a second (of a core)", five.wholeBufferScan * 1000, sixty.wholeBufferScan * 1000);
    // The copying seek time divided by the measured median seek, per track.
    std::printf("%-34s %11.0fx %11.0fx\n", "ours faster per seek (median)", five.copyingSeek / five.seek().median,
                sixty.copyingSeek / sixty.seek().median);
    std::printf("%-34s %11.0fx %11.0fx\n", "ours faster per waveform", five.wholeBufferScan / five.cachedPeaks().median,
                sixty.wholeBufferScan / sixty.cachedPeaks().median);
    return 0;
}
