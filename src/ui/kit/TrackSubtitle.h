#pragma once

#include "library/Track.h"

#include <QVariantList>

namespace karvel {

// The parts of a track card's subtitle line, in the order they are shown. Each part is a
// map with either "systemImage" or "text".
QVariantList trackSubtitleParts(const Track& track);

} // namespace karvel
