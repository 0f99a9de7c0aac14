#pragma once

#include "playback/PlaybackEngine.h"
#include "practice/PracticeRecords.h"

namespace karvel::cli {

// The names the player shows; each throws karvel::Error listing the names there are.
playback::EQPreset presetNamed(const QString& name);
playback::ReverbPresetOption reverbNamed(const QString& name);

// A song's remembered reverb, as the player names it.
QString reverbNameOf(const QString& reverbKey);
QString reverbKeyOf(playback::ReverbPresetOption option);

// Sets the engine as the player does for a song's remembered settings.
void applyTrackSettings(playback::PlaybackEngine& engine, const TrackSettings& settings);

} // namespace karvel::cli
