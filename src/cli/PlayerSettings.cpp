/*
 * Turns player names for equalizer presets and reverbs into engine values and back, and maps a
 * song's remembered settings onto a PlaybackEngine. Reverbs and channel modes are stored as keys
 * whose position in reverbKeys() or channelKeys() matches the position of the option in the
 * player's list. optionAt, reverbNameOf and reverbKeyOf convert between the two through that
 * shared index.
 */
#include "cli/PlayerSettings.h"

#include "shared/Error.h"

namespace karvel::cli {

namespace {

// The remembered keys are in the order of the player's own lists.
template <typename Option>
Option optionAt(const QList<Option>& options, const QStringList& keys, const QString& key)
{
    // An unknown key falls back to the first option: with keys ["a", "b"], the key "b" picks
    // options[1], while "zz" gives -1 and returns options.first().
    const qsizetype index = keys.indexOf(key);
    return index >= 0 && index < options.size() ? options.at(index) : options.first();
}

} // namespace

playback::EQPreset presetNamed(const QString& name)
{
    // The first preset whose name matches wins; only on a miss is the list walked again to build
    // the message.
    for (const auto& preset : playback::EQPreset::presets()) {
        if (preset.name == name)
            return preset;
    }
    QStringList names;
    for (const auto& preset : playback::EQPreset::presets())
        names.append(preset.name);
    throw Error(QStringLiteral("イコライザーのプリセット「%1」はありません（%2）。").arg(name, names.join(QStringLiteral("、"))));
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

QString reverbNameOf(const QString& reverbKey)
{
    return playback::rawValue(optionAt(playback::allReverbPresetOptions(), reverbKeys(), reverbKey));
}

QString reverbKeyOf(playback::ReverbPresetOption option)
{
    // This is the inverse of reverbNameOf. QList::value returns an empty string when the option's
    // index has no key.
    return reverbKeys().value(playback::allReverbPresetOptions().indexOf(option));
}

void applyTrackSettings(playback::PlaybackEngine& engine, const TrackSettings& settings)
{
    engine.setRate(float(settings.rate));
    engine.setPitchSemitones(float(settings.pitchSemitones));
    engine.setVocalCancelEnabled(settings.vocalCancel);
    engine.setChannelMode(optionAt(playback::allChannelModes(), channelKeys(), settings.channel));
    engine.setNormalized(settings.normalize);
    // The preset is rebuilt from the stored name and gains with a null QUuid, so the song's own
    // gains are applied even when they differ from the named preset's.
    engine.applyPreset(playback::EQPreset{QUuid(), settings.eqPreset, {settings.eqGains.begin(), settings.eqGains.end()}});
    engine.setReverbMix(float(settings.reverbMix));
    // A stored reverb or channel key that is not recognised falls back to the first option through
    // optionAt.
    engine.setReverbPreset(optionAt(playback::allReverbPresetOptions(), reverbKeys(), settings.reverb));
    engine.setEchoMix(float(settings.echoMix));
    engine.setEchoEnabled(settings.echo);
}

} // namespace karvel::cli
