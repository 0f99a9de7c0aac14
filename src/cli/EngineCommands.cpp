/*
 * Implements the render, export-section and peaks commands. Each runs the player's own
 * PlaybackEngine on an OfflineAudioOutput instead of a sound device. OfflineTrack probes the file
 * and fixes the rate and frame count the engine sees. OfflineEngine loads the whole track, or only
 * the FrameSection that sectionAround finds, and blocks until loading ends. render then applies
 * settings and any drill and writes a stereo float WAV; export-section moves the engine's exported
 * file into place; peaks prints the engine's peaks as JSON.
 */
#include "cli/EngineCommands.h"

#include "analysis/SongAnalysis.h"
#include "cli/Arguments.h"
#include "cli/DrillOptions.h"
#include "cli/Output.h"
#include "cli/PlayerSettings.h"
#include "cli/PracticeCommands.h"
#include "playback/OfflineAudioOutput.h"
#include "playback/PlaybackEngine.h"
#include "shared/EventLoopWait.h"
#include "playback/WavWriter.h"
#include "shared/Json.h"

#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>

#include <cmath>
#include <optional>

namespace karvel::cli {

namespace {

using playback::PlaybackEngine;

// Every usage error render raises shows this full text.
const QString kRenderUsage = QStringLiteral(
    "render IN OUT.wav [--speed R] [--pitch S] [--vocal-cancel] [--channel left|right] [--reverse] [--normalize] "
    "[--eq NAME | --eq-gains g0,...,g9] [--reverb NAME [--reverb-mix M]] [--echo [--echo-mix M]] [--track-settings TRACK_ID] "
    "[--from A] [--to B] [--lrc FILE --line N] "
    "[--repeat N [--gap S | --echo-gap] [--count-in K [--bpm X] [--count-in-first]] [--trainer START,STEP,EVERY,TARGET]]");
const QString kExportUsage = QStringLiteral("export-section IN OUT.caf --from A --to B");
const QString kPeaksUsage = QStringLiteral("peaks IN [--count N] [--from A] [--to B]");

// Enough of the file around a rendered stretch for the time-stretcher's start pad and look-ahead.
constexpr double kStretchMarginSeconds = 1.0;

// A file as the offline engine plays it: at its own rate, so the samples are not converted unless
// the stretcher cannot take that rate.
struct OfflineTrack {
    // The rate is capped at dsp::kMaxStretchRate and the frame count rescaled to it, keeping the
    // duration: a file at twice the capped rate with 960000 frames counts 480000.
    explicit OfflineTrack(const QString& path)
        : path(path)
        , info(media::probeAudio(path))
        , sampleRate(std::min(info.sampleRate, dsp::kMaxStretchRate))
        , frameCount(sampleRate == info.sampleRate ? info.frameCount
                                                   : media::FrameCount(std::llround(double(info.frameCount) * sampleRate / info.sampleRate)))
    {
    }

    double duration() const { return double(frameCount) / sampleRate; }
    // Seconds to a frame, truncated as the engine truncates them.
    media::FrameCount frameAt(double seconds) const { return media::FrameCount(std::clamp(seconds * sampleRate, 0.0, double(frameCount))); }

    QString path;
    media::AudioFileInfo info;
    double sampleRate;
    media::FrameCount frameCount;
};

// An engine on an offline device holding the whole track, or only frames [first, end) of it: a
// short render of a long recording then decodes only what it plays.
struct OfflineEngine {
    explicit OfflineEngine(const OfflineTrack& track, std::optional<media::FrameSection> section = std::nullopt)
    {
        // The raw pointer is kept before device is moved into the engine below.
        auto device = std::make_unique<playback::OfflineAudioOutput>(track.sampleRate);
        output = device.get();
        // The probe's count stands in for the engine's own probe, which would read the file again.
        playback::AudioDecoder decoder{playback::decodeWithMediaServices.decode,
                                       [frames = track.info.frameCount](const QString&) { return frames; }};
        // With a section, the decoder decodes only those frames, as at most two channels, and its
        // second member is left empty.
        if (section) {
            decoder = {[section = *section](const QString& path, const media::ProgressCallback&, const playback::PlayableRate& rate) {
                           return media::decodeAudioSection(path, section, rate, media::ChannelDelivery::atMostStereo);
                       },
                       {}};
        }
        engine = std::make_unique<PlaybackEngine>(PlaybackEngine::Dependencies{std::move(device), std::move(decoder)});
        QFuture<void> loading = engine->load(track.path);
        waitForFuture(loading);
        loading.waitForFinished(); // rethrows the load's error
    }

    playback::OfflineAudioOutput* output = nullptr;
    std::unique_ptr<PlaybackEngine> engine;
};

// Frames [first, end) of the track, widened by `marginSeconds` on both sides; none when empty.
std::optional<media::FrameSection> sectionAround(const OfflineTrack& track, media::FrameCount first, media::FrameCount end,
                                                 double marginSeconds)
{
    // The margin rounds up to whole frames. With first 1000, end 5000, a margin of 44100 and
    // 100000 frames, from is 0 and to is 49100.
    const auto margin = media::FrameCount(std::ceil(marginSeconds * track.sampleRate));
    const media::FrameCount from = std::max<media::FrameCount>(first - margin, 0);
    const media::FrameCount to = std::min(end + margin, track.frameCount);
    // An empty or reversed range gives no section, and the engine then loads the whole track.
    if (first >= end || from >= to)
        return std::nullopt;
    return media::FrameSection{from, to - from};
}

double finiteNumber(const Arguments& arguments, const QString& option, double fallback)
{
    // An absent option takes the fallback, and NaN or infinity is refused.
    const double value = arguments.number(option).value_or(fallback);
    if (!std::isfinite(value))
        throw Error(QStringLiteral("%1 の値は有限の数値にしてください。").arg(option));
    return value;
}

double mixPercent(const Arguments& arguments, const QString& option, double fallback)
{
    const double value = finiteNumber(arguments, option, fallback);
    // Both bounds are included: 0 and 100 pass.
    if (value < 0 || value > 100)
        throw Error(QStringLiteral("%1 は 0 から 100 の間で指定してください。").arg(option));
    return value;
}

std::vector<float> gainsFrom(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // The number of gains must equal PlaybackEngine::kBandCount.
    if (parts.size() != PlaybackEngine::kBandCount)
        throw Error(QStringLiteral("--eq-gains には 10 個の値をカンマ区切りで指定してください。"));
    std::vector<float> gains;
    for (const QString& part : parts) {
        bool ok = false;
        const float gain = part.trimmed().toFloat(&ok);
        if (!ok || !std::isfinite(gain))
            throw Error(QStringLiteral("--eq-gains の値「%1」は数値ではありません。").arg(part));
        gains.push_back(gain);
    }
    return gains;
}

// Applies the settings through the engine's own properties, exactly as the player screen does.
void applyPracticeSettings(PlaybackEngine& engine, const Arguments& arguments)
{
    // Absent --speed and --pitch still set rate 1 and 0 semitones, so every setting is given
    // explicitly.
    engine.setRate(float(finiteNumber(arguments, QStringLiteral("--speed"), 1.0)));
    engine.setPitchSemitones(float(finiteNumber(arguments, QStringLiteral("--pitch"), 0.0)));
    engine.setVocalCancelEnabled(arguments.flag(QStringLiteral("--vocal-cancel")));
    // Only left or right are accepted; without --channel the channel mode is left as the engine
    // has it.
    if (const auto channel = arguments.value(QStringLiteral("--channel"))) {
        if (*channel == QLatin1String("left"))
            engine.setChannelMode(playback::ChannelMode::leftOnly);
        else if (*channel == QLatin1String("right"))
            engine.setChannelMode(playback::ChannelMode::rightOnly);
        else
            throw usageError(kRenderUsage);
    }
    engine.setReversed(arguments.flag(QStringLiteral("--reverse")));
    engine.setNormalized(arguments.flag(QStringLiteral("--normalize")));

    const auto preset = arguments.value(QStringLiteral("--eq"));
    const auto gains = arguments.value(QStringLiteral("--eq-gains"));
    // A named preset and explicit gains exclude each other; the gains become an unnamed preset
    // with a null id.
    if (preset && gains)
        throw usageError(kRenderUsage);
    if (preset)
        engine.applyPreset(presetNamed(*preset));
    if (gains)
        engine.applyPreset(playback::EQPreset{QUuid(), QString(), gainsFrom(*gains)});

    const auto room = arguments.value(QStringLiteral("--reverb"));
    // --reverb-mix needs --reverb. The mix, 40 by default, is set in any case, and before the
    // preset.
    if (!room && arguments.value(QStringLiteral("--reverb-mix")))
        throw usageError(kRenderUsage);
    engine.setReverbMix(float(mixPercent(arguments, QStringLiteral("--reverb-mix"), 40.0)));
    if (room)
        engine.setReverbPreset(reverbNamed(*room));

    const bool echo = arguments.flag(QStringLiteral("--echo"));
    // --echo-mix needs --echo. The mix, 35 by default, is set, and then the echo is switched on or
    // off by the flag.
    if (!echo && arguments.value(QStringLiteral("--echo-mix")))
        throw usageError(kRenderUsage);
    engine.setEchoMix(float(mixPercent(arguments, QStringLiteral("--echo-mix"), 35.0)));
    engine.setEchoEnabled(echo);
}

// The song's tempo as the analysis finds it; none for a song too short or without a beat.
std::optional<double> songTempo(const QString& path)
{
    // Any karvel::Error from the analysis becomes no tempo, so the count-in receives none instead
    // of the render stopping.
    try {
        return analysis::analyzeSong(path).grid.bpm;
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Generous: every pass at the slowest speed, the longest gap or echo, the count-in at its slowest.
dsp::FramePosition longestDrill(const dsp::Drill& drill, media::FrameCount passageFrames, double sampleRate)
{
    // 0.25 is taken as the slowest rate, so a pass may last four times the passage.
    const double slowest = 0.25;
    const double pass = double(passageFrames) / slowest;
    const double countIn = drill.countIn.clicks * 60 * sampleRate / (drill.countIn.bpm * slowest);
    const double gap = std::max(dsp::Drill::kLongestGapSeconds * sampleRate, pass);
    // For example, 96000 passage frames at 48000 Hz, 3 passes and 4 clicks at 120 BPM give a pass
    // of 384000 and a count-in of 384000. The total is then 3·(768000 + gap + 384000) + 48000
    // frames, where the gap is at least one pass.
    return dsp::FramePosition(std::ceil(double(drill.passes) * (2 * pass + gap + countIn) + sampleRate));
}

} // namespace

int runRenderCommand(const QStringList& words)
{
    QSet<QString> valueOptions{QStringLiteral("--speed"), QStringLiteral("--pitch"), QStringLiteral("--channel"), QStringLiteral("--eq"),
                               QStringLiteral("--eq-gains"), QStringLiteral("--reverb"), QStringLiteral("--reverb-mix"),
                               QStringLiteral("--echo-mix"), QStringLiteral("--from"), QStringLiteral("--to"),
                               QStringLiteral("--track-settings")};
    QSet<QString> flags{QStringLiteral("--vocal-cancel"), QStringLiteral("--reverse"), QStringLiteral("--normalize"),
                        QStringLiteral("--echo")};
    // Drill options join render's own before parsing, so Arguments does not reject them as
    // unknown.
    valueOptions.unite(QSet<QString>(kDrillValueOptions.begin(), kDrillValueOptions.end()));
    flags.unite(QSet<QString>(kDrillFlags.begin(), kDrillFlags.end()));
    const Arguments arguments(words, valueOptions, flags);
    arguments.requirePositional(2, kRenderUsage);
    // The lambda holds the input path by value and analyses it only if drillFrom asks for a tempo.
    const std::optional<dsp::Drill> drill =
        drillFrom(arguments, kRenderUsage, [path = arguments.positional(0)] { return songTempo(path); });
    // A song's remembered settings stand for every setting the player remembers.
    std::optional<TrackSettings> remembered;
    // --track-settings excludes each option and flag it covers; --reverse, --from, --to, --lrc,
    // --line and the drill options still apply.
    if (const auto trackID = arguments.value(QStringLiteral("--track-settings"))) {
        for (const char* option : {"--speed", "--pitch", "--channel", "--eq", "--eq-gains", "--reverb", "--reverb-mix", "--echo-mix"}) {
            if (arguments.value(QLatin1String(option)))
                throw usageError(kRenderUsage);
        }
        for (const char* flag : {"--vocal-cancel", "--normalize", "--echo"}) {
            if (arguments.flag(QLatin1String(flag)))
                throw usageError(kRenderUsage);
        }
        remembered = rememberedSettings(*trackID);
    }
    const OfflineTrack track(arguments.positional(0));
    if (track.frameCount < 1)
        OfflineEngine refusing(track); // throws the player's own text for a file without sound

    // Times in the music; reversed, the passage plays from B back to A.
    const std::optional<Passage> line = lyricLinePassage(arguments, kRenderUsage, track.duration());
    // Times are clamped to the track, so --to 999 on a 200 s song means 200; a lyric line replaces
    // both.
    const double from = line ? line->from : std::clamp(finiteNumber(arguments, QStringLiteral("--from"), 0.0), 0.0, track.duration());
    const double to = line ? line->to
                           : std::clamp(finiteNumber(arguments, QStringLiteral("--to"), track.duration()), 0.0, track.duration());
    // Equal times, including both clamped to the same end, are refused as well as reversed ones.
    if (to <= from)
        throw Error(QStringLiteral("--to は --from より後にしてください。"));

    // Normalising needs the peak of the whole track, so only then is all of it decoded.
    const bool reversed = arguments.flag(QStringLiteral("--reverse"));
    // With remembered settings, they decide normalizing in place of the flag.
    const bool normalized = remembered ? remembered->normalize : arguments.flag(QStringLiteral("--normalize"));
    const media::FrameCount fromFrame = track.frameAt(from);
    const media::FrameCount toFrame = track.frameAt(to);
    // Without normalizing, only the passage plus a second on each side is decoded.
    const std::optional<media::FrameSection> section = normalized
        ? std::nullopt
        : sectionAround(track, fromFrame, toFrame, kStretchMarginSeconds);
    OfflineEngine offline(track, section);
    PlaybackEngine& engine = *offline.engine;
    if (remembered) {
        // --reverse is set after the remembered settings, so the flag, not the track, decides the
        // direction.
        applyTrackSettings(engine, *remembered);
        engine.setReversed(reversed);
    } else {
        applyPracticeSettings(engine, arguments);
    }

    // The passage on the playing direction's scale, and the source frames the loaded part leaves out before it.
    const media::FrameCount first = reversed ? track.frameCount - toFrame : fromFrame;
    const media::FrameCount end = reversed ? track.frameCount - fromFrame : toFrame;
    // Reversed, the skipped frames are those after the section: 1000 frames and a section of 600
    // from 100 skip 300.
    const media::FrameCount skipped = !section ? 0 : reversed ? track.frameCount - section->first - section->count : section->first;
    // Half a frame in, so the engine's truncation lands on the very frame a whole-track render starts at.
    const auto secondsAt = [&](media::FrameCount frame) { return (double(frame - skipped) + 0.5) / track.sampleRate; };
    const double sampleRate = engine.sampleRate();
    dsp::StereoBuffer audio;
    if (drill) {
        // In a drill the passage is the loop, and its ends are set before setDrill and play.
        engine.setLoopStart(secondsAt(first));
        engine.setLoopEnd(secondsAt(end));
        engine.setDrill(*drill);
        engine.play();
        // longestDrill bounds the rendering; false means the drill had not stopped, and no file is
        // written.
        if (!offline.output->renderUntilDrillStops(audio, longestDrill(*drill, end - first, sampleRate)))
            throw Error(QStringLiteral("ドリルが終わりませんでした。「%1」は書き出していません。").arg(arguments.positional(1)));
    } else {
        engine.seek(secondsAt(first));
        engine.play();
        const double slowest = 0.25;
        // Renders up to end on the loaded part's scale, with a cap of the passage at quarter speed
        // plus one frame: 2 s at 48000 Hz allows 384001.
        offline.output->renderUntil(audio, double(end - skipped), dsp::FramePosition(std::ceil((to - from) * sampleRate / slowest)) + 1);
    }
    // The WAV gets the engine's sample rate read above.
    playback::writeStereoFloatWav(arguments.positional(1), audio, int(sampleRate));
    return 0;
}

int runExportSectionCommand(const QStringList& words)
{
    const Arguments arguments(words, {QStringLiteral("--from"), QStringLiteral("--to")}, {});
    arguments.requirePositional(2, kExportUsage);
    // Both ends are required, unlike render, where they default to the track's ends.
    if (!arguments.value(QStringLiteral("--from")) || !arguments.value(QStringLiteral("--to")))
        throw usageError(kExportUsage);
    const OfflineTrack track(arguments.positional(0));
    const double from = finiteNumber(arguments, QStringLiteral("--from"), 0);
    const double to = finiteNumber(arguments, QStringLiteral("--to"), 0);
    // Only the exported frames are decoded; an empty range goes to the engine whole, which refuses it.
    const std::optional<media::FrameSection> section = sectionAround(track, track.frameAt(from), track.frameAt(to), 0);
    OfflineEngine offline(track, section);
    // With a section loaded, time restarts at 0, and the export runs one frame past its length:
    // 48000 frames at 48000 Hz export 0 to about 1.00002 s.
    QFuture<QString> exporting = section ? offline.engine->exportSection(0, double(section->count + 1) / track.sampleRate)
                                         : offline.engine->exportSection(from, to);
    waitForFuture(exporting);
    exporting.waitForFinished(); // rethrows the export's error
    const QString written = exporting.result();
    const QString target = arguments.positional(1);
    // An existing target is removed first, since QFile::rename and QFile::copy do not overwrite.
    QFile::remove(target);
    // When rename fails, as across file systems, copying is tried; the engine's written file is
    // removed either way.
    if (!QFile::rename(written, target) && !QFile::copy(written, target)) {
        QFile::remove(written);
        throw Error(QStringLiteral("「%1」に書き出せませんでした。").arg(target));
    }
    QFile::remove(written);
    return 0;
}

int runPeaksCommand(const QStringList& words)
{
    const Arguments arguments(words, {QStringLiteral("--count"), QStringLiteral("--from"), QStringLiteral("--to")}, {});
    arguments.requirePositional(1, kPeaksUsage);
    // 90 peaks by default; 0 is allowed, and at most ten million.
    const double count = finiteNumber(arguments, QStringLiteral("--count"), 90);
    if (count < 0 || count > 10'000'000 || count != std::floor(count))
        throw Error(QStringLiteral("--count は 0 から 10000000 までの整数にしてください。"));
    const OfflineTrack track(arguments.positional(0));
    std::optional<media::FrameSection> section;
    if (arguments.value(QStringLiteral("--from")) || arguments.value(QStringLiteral("--to"))) {
        const double from = finiteNumber(arguments, QStringLiteral("--from"), 0.0);
        const double to = finiteNumber(arguments, QStringLiteral("--to"), track.duration());
        // --from or --to limits decoding, and with it the peaks, to that range; with neither, the
        // whole track is used.
        section = sectionAround(track, track.frameAt(from), track.frameAt(to), 0);
        if (!section)
            throw Error(QStringLiteral("--to は --from より後にしてください。"));
    }
    OfflineEngine offline(track, section);
    json::Ordered values = json::Ordered::array();
    // count is whole and at most ten million here, so int holds it.
    for (const float peak : offline.engine->peaks(int(count)))
        values.push_back(peak);
    printBytes(json::encode(values));
    return 0;
}

} // namespace karvel::cli
