#include "cli/EngineCommands.h"

#include "cli/Arguments.h"
#include "cli/Output.h"
#include "playback/OfflineAudioOutput.h"
#include "playback/PlaybackEngine.h"
#include "shared/EventLoopWait.h"
#include "playback/WavWriter.h"
#include "shared/Json.h"

#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>

#include <cmath>

namespace karvel::cli {

namespace {

using playback::PlaybackEngine;

const QString kRenderUsage = QStringLiteral(
    "render IN OUT.wav [--speed R] [--pitch S] [--vocal-cancel] [--channel left|right] [--reverse] [--normalize] "
    "[--eq NAME | --eq-gains g0,...,g9] [--reverb NAME [--reverb-mix M]] [--echo [--echo-mix M]] [--from A] [--to B]");
const QString kExportUsage = QStringLiteral("export-section IN OUT.caf --from A --to B");
const QString kPeaksUsage = QStringLiteral("peaks IN [--count N]");

// An engine on an offline device at the file's own rate, so the samples are not converted unless
// the stretcher cannot take that rate.
struct OfflineEngine {
    explicit OfflineEngine(const QString& path)
    {
        const media::AudioFileInfo info = media::probeAudio(path);
        auto device = std::make_unique<playback::OfflineAudioOutput>(std::min(info.sampleRate, dsp::kMaxStretchRate));
        output = device.get();
        engine = std::make_unique<PlaybackEngine>(PlaybackEngine::Dependencies{
            std::move(device),
            playback::decodeWithMediaServices});
        QFuture<void> loading = engine->load(path);
        waitForFuture(loading);
        loading.waitForFinished(); // rethrows the load's error
    }

    playback::OfflineAudioOutput* output = nullptr;
    std::unique_ptr<PlaybackEngine> engine;
};

double finiteNumber(const Arguments& arguments, const QString& option, double fallback)
{
    const double value = arguments.number(option).value_or(fallback);
    if (!std::isfinite(value))
        throw Error(QStringLiteral("%1 の値は有限の数値にしてください。").arg(option));
    return value;
}

double mixPercent(const Arguments& arguments, const QString& option, double fallback)
{
    const double value = finiteNumber(arguments, option, fallback);
    if (value < 0 || value > 100)
        throw Error(QStringLiteral("%1 は 0 から 100 の間で指定してください。").arg(option));
    return value;
}

playback::EQPreset presetNamed(const QString& name)
{
    for (const auto& preset : playback::EQPreset::presets()) {
        if (preset.name == name)
            return preset;
    }
    QStringList names;
    for (const auto& preset : playback::EQPreset::presets())
        names.append(preset.name);
    throw Error(QStringLiteral("イコライザーのプリセット「%1」はありません（%2）。").arg(name, names.join(QStringLiteral("、"))));
}

std::vector<float> gainsFrom(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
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

playback::ReverbPresetOption reverbNamed(const QString& name)
{
    QStringList names;
    for (const auto option : playback::allReverbPresetOptions()) {
        if (playback::rawValue(option) == name)
            return option;
        names.append(playback::rawValue(option));
    }
    throw Error(QStringLiteral("リバーブ「%1」はありません（%2）。").arg(name, names.join(QStringLiteral("、"))));
}

// Applies the settings through the engine's own properties, exactly as the player screen does.
void applyPracticeSettings(PlaybackEngine& engine, const Arguments& arguments)
{
    engine.setRate(float(finiteNumber(arguments, QStringLiteral("--speed"), 1.0)));
    engine.setPitchSemitones(float(finiteNumber(arguments, QStringLiteral("--pitch"), 0.0)));
    engine.setVocalCancelEnabled(arguments.flag(QStringLiteral("--vocal-cancel")));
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
    if (preset && gains)
        throw usageError(kRenderUsage);
    if (preset)
        engine.applyPreset(presetNamed(*preset));
    if (gains)
        engine.applyPreset(playback::EQPreset{QUuid(), QString(), gainsFrom(*gains)});

    const auto room = arguments.value(QStringLiteral("--reverb"));
    if (!room && arguments.value(QStringLiteral("--reverb-mix")))
        throw usageError(kRenderUsage);
    engine.setReverbMix(float(mixPercent(arguments, QStringLiteral("--reverb-mix"), 40.0)));
    if (room)
        engine.setReverbPreset(reverbNamed(*room));

    const bool echo = arguments.flag(QStringLiteral("--echo"));
    if (!echo && arguments.value(QStringLiteral("--echo-mix")))
        throw usageError(kRenderUsage);
    engine.setEchoMix(float(mixPercent(arguments, QStringLiteral("--echo-mix"), 35.0)));
    engine.setEchoEnabled(echo);
}

} // namespace

int runRenderCommand(const QStringList& words)
{
    const Arguments arguments(
        words,
        {QStringLiteral("--speed"), QStringLiteral("--pitch"), QStringLiteral("--channel"), QStringLiteral("--eq"),
         QStringLiteral("--eq-gains"), QStringLiteral("--reverb"), QStringLiteral("--reverb-mix"),
         QStringLiteral("--echo-mix"), QStringLiteral("--from"), QStringLiteral("--to")},
        {QStringLiteral("--vocal-cancel"), QStringLiteral("--reverse"), QStringLiteral("--normalize"),
         QStringLiteral("--echo")});
    arguments.requirePositional(2, kRenderUsage);
    OfflineEngine offline(arguments.positional(0));
    PlaybackEngine& engine = *offline.engine;
    applyPracticeSettings(engine, arguments);

    // Positions on the playback source's time scale, as the loop points are (reversed when reversing).
    const double from = std::clamp(finiteNumber(arguments, QStringLiteral("--from"), 0.0), 0.0, engine.duration());
    const double to = std::clamp(finiteNumber(arguments, QStringLiteral("--to"), engine.duration()), 0.0, engine.duration());
    if (to <= from)
        throw Error(QStringLiteral("--to は --from より後にしてください。"));

    engine.seek(from);
    engine.play();
    const double sampleRate = engine.sampleRate();
    const double slowest = 0.25;
    dsp::StereoBuffer audio;
    offline.output->renderUntil(audio, std::floor(to * sampleRate),
                                dsp::FramePosition(std::ceil((to - from) * sampleRate / slowest)) + 1);
    playback::writeStereoFloatWav(arguments.positional(1), audio, int(sampleRate));
    return 0;
}

int runExportSectionCommand(const QStringList& words)
{
    const Arguments arguments(words, {QStringLiteral("--from"), QStringLiteral("--to")}, {});
    arguments.requirePositional(2, kExportUsage);
    if (!arguments.value(QStringLiteral("--from")) || !arguments.value(QStringLiteral("--to")))
        throw usageError(kExportUsage);
    OfflineEngine offline(arguments.positional(0));
    QFuture<QString> exporting = offline.engine->exportSection(finiteNumber(arguments, QStringLiteral("--from"), 0),
                                                               finiteNumber(arguments, QStringLiteral("--to"), 0));
    waitForFuture(exporting);
    exporting.waitForFinished(); // rethrows the export's error
    const QString written = exporting.result();
    const QString target = arguments.positional(1);
    QFile::remove(target);
    if (!QFile::rename(written, target) && !QFile::copy(written, target)) {
        QFile::remove(written);
        throw Error(QStringLiteral("「%1」に書き出せませんでした。").arg(target));
    }
    QFile::remove(written);
    return 0;
}

int runPeaksCommand(const QStringList& words)
{
    const Arguments arguments(words, {QStringLiteral("--count")}, {});
    arguments.requirePositional(1, kPeaksUsage);
    const double count = finiteNumber(arguments, QStringLiteral("--count"), 90);
    if (count < 0 || count > 10'000'000 || count != std::floor(count))
        throw Error(QStringLiteral("--count は 0 から 10000000 までの整数にしてください。"));
    OfflineEngine offline(arguments.positional(0));
    json::Ordered values = json::Ordered::array();
    for (const float peak : offline.engine->peaks(int(count)))
        values.push_back(peak);
    printBytes(json::encode(values));
    return 0;
}

} // namespace karvel::cli
