#pragma once

#include "analysis/MusicalKey.h"

#include <optional>
#include <vector>

namespace karvel::analysis {

// The key the song's pitch content fits best: its chroma over the whole song, measured on the
// grid `tuningCents` away from A = 440 Hz, against the major and minor profiles of every tonic.
// Mono samples at `sampleRate`; nullopt where nothing is tonal.
std::optional<MusicalKey> estimateKey(const std::vector<float>& mono, double sampleRate, double tuningCents);

} // namespace karvel::analysis
