#pragma once

#include "library/Library.h"
#include "ui/playback/MpvPlayer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

#include <memory>
#include <optional>
#include <utility>

struct mpv_handle;

namespace karvel {

// The video player screen's state and rules: loading one video track of the library, the
// speed chips (pitch kept), the A-B loop (wrapped by libmpv on B), and leaving. Main
// thread. The screen shows what it publishes; MpvVideoItem draws the player's picture.
class VideoPlayerSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(karvel::Library* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QString trackID READ trackID WRITE setTrackID NOTIFY trackIDChanged)
    Q_PROPERTY(QString videoOutput READ videoOutput WRITE setVideoOutput NOTIFY videoOutputChanged)
    Q_PROPERTY(bool isShown READ isShown WRITE setShown NOTIFY isShownChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY stateChanged)
    Q_PROPERTY(double rate READ rate NOTIFY stateChanged)
    Q_PROPERTY(QString rateText READ rateText NOTIFY stateChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY stateChanged)
    Q_PROPERTY(double duration READ duration NOTIFY stateChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY stateChanged)
    Q_PROPERTY(bool hasLoopStart READ hasLoopStart NOTIFY stateChanged)
    Q_PROPERTY(bool hasLoopEnd READ hasLoopEnd NOTIFY stateChanged)
    Q_PROPERTY(QString aLabel READ aLabel NOTIFY stateChanged)
    Q_PROPERTY(QString bLabel READ bLabel NOTIFY stateChanged)
    Q_PROPERTY(QVariantList speedChips READ speedChips CONSTANT)
    Q_PROPERTY(QString loadError READ loadError NOTIFY stateChanged)

public:
    explicit VideoPlayerSession(QObject* parent = nullptr);
    ~VideoPlayerSession() override;

    Library* library() const;
    void setLibrary(Library* library);
    QString trackID() const { return m_trackID; }
    void setTrackID(const QString& trackID);
    // "libmpv" (the default) waits for MpvVideoItem's render context before the file is loaded;
    // "null" plays without a picture.
    QString videoOutput() const { return m_videoOutput; }
    void setVideoOutput(const QString& output);
    // Shown: loads a new player from the beginning. Hidden: performs the leave steps.
    bool isShown() const { return m_isShown; }
    void setShown(bool shown);

    QString title() const { return m_title; }
    bool hasPlayer() const { return m_player != nullptr; }
    bool isPaused() const { return !m_player || m_player->isPaused(); }
    double rate() const { return m_rate; }
    QString rateText() const;
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    QString timeText() const;
    bool hasLoopStart() const { return m_loopStart.has_value(); }
    bool hasLoopEnd() const { return m_loopEnd.has_value(); }
    std::optional<double> loopStart() const { return m_loopStart; }
    std::optional<double> loopEnd() const { return m_loopEnd; }
    QString aLabel() const;
    QString bLabel() const;
    QString loadError() const { return m_loadError; }
    MpvPlayer* player() const { return m_player.get(); }
    // Whether the 0.1 s observer runs: from loading to leaving.
    bool isObservingTime() const { return m_timeObserver.isActive(); }

    static QVariantList speedChips();
    // The value in the user's locale with up to two fraction digits, then "x".
    Q_INVOKABLE static QString speedLabel(double speed);

    Q_INVOKABLE void load();
    Q_INVOKABLE void leave();
    // The render item's context for the current player exists: the file may be loaded.
    void renderContextReady(const mpv_handle* handle);
    Q_INVOKABLE void chooseSpeed(double speed);
    Q_INVOKABLE void setA();
    Q_INVOKABLE void setB();
    Q_INVOKABLE void clearLoop();
    Q_INVOKABLE void togglePlayback();
    // Within the movie; the time shown moves there at once.
    Q_INVOKABLE void seek(double seconds);
    // The hands-free commands, acting as they do on the audio player.
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void seekBy(double seconds);
    // Within the chips' range, to the hundredth; unlike a chip it leaves a paused video paused.
    Q_INVOKABLE void stepSpeed(double step);
    // Off keeps the loop, so that on brings it back.
    Q_INVOKABLE void toggleLoop();
    // To A when there is a loop, else to the beginning.
    Q_INVOKABLE void restartLoop();
    Q_INVOKABLE void clearLoadError();
    // What the 0.1 s observer does with the player's time.
    void tick();

signals:
    void libraryChanged();
    void trackIDChanged();
    void videoOutputChanged();
    void isShownChanged();
    void stateChanged();
    void playerChanged();

private:
    void startPlaying();
    void setLoadError(const QString& description);

    QPointer<Library> m_library;
    QString m_trackID;
    QString m_videoOutput = QStringLiteral("libmpv");
    bool m_isShown = false;
    QString m_title = QStringLiteral("動画");
    QString m_path;
    std::unique_ptr<MpvPlayer> m_player;
    QTimer m_timeObserver;
    float m_rate = 1.0f;
    double m_currentTime = 0;
    double m_duration = 0;
    std::optional<double> m_loopStart;
    std::optional<double> m_loopEnd;
    std::optional<std::pair<double, double>> m_loopTurnedOff;
    QString m_loadError;
};

} // namespace karvel
