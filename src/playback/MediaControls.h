#pragma once

#include <QString>

#include <optional>

namespace karvel::playback {

class PlaybackEngine;

// What the system's now-playing display shows.
struct NowPlayingInfo {
    QString title;
    std::optional<QString> artist;
    double duration = 0;
    double elapsed = 0;
    double rate = 0; // 0 while paused
    double defaultRate = 1;

    bool operator==(const NowPlayingInfo&) const = default;
};

// What an engine tells the system's media controls. The controls' service registers the engines
// it speaks for (and becomes their MediaControls); engines never look the service up.
// Main thread only.
class MediaControls {
public:
    virtual ~MediaControls() = default;

    // What `engine` plays; none when it stopped. The controls speak for the engine that last
    // published something, so an engine stopping out of sight never clears another's display.
    virtual void setNowPlaying(const PlaybackEngine& engine, const std::optional<NowPlayingInfo>& info) = 0;
};

} // namespace karvel::playback
