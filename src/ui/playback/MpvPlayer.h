#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

struct mpv_handle;

namespace karvel {

// One libmpv player: the video player screen's player object. Plays one file, changes speed with
// the pitch kept, seeks exactly, and reports its position and the file's duration on request.
// Main thread, except the handle, which the render item shares on the render thread: the player
// is destroyed when the last holder lets it go, after the render context made on it.
class MpvPlayer : public QObject {
    Q_OBJECT

public:
    // `videoOutput` "libmpv" draws through a render context (MpvVideoItem), "null" draws nothing.
    // Throws karvel::Error when libmpv cannot start.
    explicit MpvPlayer(const QString& videoOutput, QObject* parent = nullptr);
    ~MpvPlayer() override;

    const std::shared_ptr<mpv_handle>& handle() const { return m_handle; }

    void load(const QString& path);
    void play();
    void pause();
    bool isPaused() const { return m_isPaused; }
    void setSpeed(double speed);
    // An exact seek: the picture and sound land on the time asked for, not on a key frame.
    void seek(double seconds);
    // libmpv's own A-B loop: it ends the sound on B and goes on from A without emptying the sound
    // device, reading A again from its demuxer cache. None while either point is missing.
    void setLoop(std::optional<double> start, std::optional<double> end);
    // nullopt until the file is loaded, or when mpv cannot say.
    std::optional<double> timePosition() const;
    std::optional<double> duration() const;
    void stop();

signals:
    void pausedChanged();
    // The file could not be played; the Japanese text names it.
    void loadFailed(const QString& description);

private:
    void handleEvents();
    void setPaused(bool paused);
    void notePaused(bool paused);

    std::shared_ptr<mpv_handle> m_handle;
    QString m_path;
    bool m_isPaused = true;
};

} // namespace karvel
