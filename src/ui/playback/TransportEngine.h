#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace karvel {

// The engine operations the queue and the A-B controls rely on. The real engine is adapted
// to it; tests drive the queue with a fake. Main thread only.
class TransportEngine {
public:
    // nullopt on success, otherwise the error's description.
    using LoadDone = std::function<void(std::optional<QString> error)>;

    struct Callbacks {
        std::function<void()> didFinishPlaying;
        std::function<void()> requestNextTrack;
        std::function<void()> requestPreviousTrack;
    };

    virtual ~TransportEngine() = default;

    // Decoding may finish later; `done` runs on the main thread, once, unless a newer load
    // supersedes this one.
    virtual void load(const QString& path, LoadDone done) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seek(double seconds) = 0;

    virtual double currentTime() const = 0;
    virtual double duration() const = 0;
    virtual bool isPlaying() const = 0;
    // Whether the reversed copy plays: times and loop points are then on its scale.
    virtual bool isReversed() const = 0;

    virtual std::optional<double> loopStart() const = 0;
    virtual std::optional<double> loopEnd() const = 0;
    virtual void setLoop(std::optional<double> start, std::optional<double> end) = 0;

    // Sets the now-playing title and artist and publishes them to the system.
    virtual void setNowPlaying(const QString& title, const std::optional<QString>& artist) = 0;
    virtual void setCallbacks(Callbacks callbacks) = 0;
};

} // namespace karvel
