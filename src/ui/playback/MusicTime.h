#pragma once

namespace karvel {

// Where in the music a time on the playing direction's scale lies; reversed, time t of the
// reversed copy is the music's duration − t. The mapping is its own inverse.
inline double musicTime(double playbackTime, double duration, bool reversed)
{
    return reversed ? duration - playbackTime : playbackTime;
}

} // namespace karvel
