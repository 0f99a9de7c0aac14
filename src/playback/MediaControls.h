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

// The system's media controls: a now-playing display and remote commands that reach every
// registered engine still alive. Main thread only.
class MediaControls {
public:
    virtual ~MediaControls() = default;

    virtual void registerEngine(PlaybackEngine& engine) = 0;
    // None clears the display.
    virtual void setNowPlaying(const std::optional<NowPlayingInfo>& info) = 0;
};

} // namespace karvel::playback
