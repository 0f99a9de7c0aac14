#pragma once

#include "playback/MediaControls.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace karvel::playback {

class MprisPlayerAdaptor;

// The system media controls on a Linux desktop: MPRIS 2 on the session bus, so media keys, desktop
// shells and playerctl see the current track and can play, pause, skip and seek. Main thread only.
class MprisService : public QObject, public QDBusContext, public MediaControls {
    Q_OBJECT

public:
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    // The process-wide service on the session bus (registered on first use).
    static MprisService& instance();

    MprisService(QDBusConnection connection, QObject* parent = nullptr);
    ~MprisService() override;

    QString serviceName() const { return m_serviceName; }
    bool isRegistered() const { return !m_serviceName.isEmpty(); }

    // Remote commands reach every registered engine still alive; each reports its now-playing
    // information here.
    void registerEngine(PlaybackEngine& engine);
    void setNowPlaying(const PlaybackEngine& engine, const std::optional<NowPlayingInfo>& info) override;

    // ---- what the adaptors read and call ----
    QString playbackStatus() const;
    double rate() const;
    double volume() const;
    QVariantMap metadata() const;
    qlonglong positionMicroseconds() const;
    QString trackId() const;
    // False when no registered engine is alive: the caller answers with a D-Bus error.
    bool dispatch(const std::function<void(PlaybackEngine&)>& action);
    // Answers the D-Bus call being delivered with an error (Qt gives the call's context to this
    // object, not to its adaptors).
    void refuseCurrentCall(QDBusError::ErrorType type, const QString& text) { sendErrorReply(type, text); }

signals:
    void raiseRequested();

private:
    void onEngineSeeked(double seconds);
    void onEngineVolumeChanged();
    void forgetEngine();
    void announce(const QString& interface, const QVariantMap& changed);

    QDBusConnection m_connection;
    MprisPlayerAdaptor* m_player;
    QString m_serviceName;
    void show(const std::optional<NowPlayingInfo>& info);
    // The engine the controls speak for: the one that last published what it plays (the player
    // on screen); none once it stopped or went away.
    PlaybackEngine* speaker() const;

    QPointer<PlaybackEngine> m_speaker;
    std::optional<NowPlayingInfo> m_info;
    quint64 m_trackNumber = 0;
};

} // namespace karvel::playback
