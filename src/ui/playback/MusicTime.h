#pragma once

#include "ui/playback/TransportEngine.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace karvel {

// Where in the music a time on the playing direction's scale lies; reversed, time t of the
// reversed copy is the music's duration − t. The mapping is its own inverse.
inline double musicTime(double playbackTime, double duration, bool reversed)
{
    return reversed ? duration - playbackTime : playbackTime;
}

// The engine's loop as a passage of the music, earlier point first; none without both points.
inline std::optional<std::pair<double, double>> musicLoopPassage(const TransportEngine& engine)
{
    if (!engine.loopStart() || !engine.loopEnd())
        return std::nullopt;
    const double a = musicTime(*engine.loopStart(), engine.duration(), engine.isReversed());
    const double b = musicTime(*engine.loopEnd(), engine.duration(), engine.isReversed());
    return std::pair{std::min(a, b), std::max(a, b)};
}

} // namespace karvel
