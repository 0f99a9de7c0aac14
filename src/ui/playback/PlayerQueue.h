#pragma once

#include "ui/playback/PlaybackRequest.h"
#include "library/Track.h"

#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace karvel {

class Library;
class TransportEngine;

// The player's queue and transport: which track is current, next and previous, the end
// of a track under repeat and shuffle, and loading through the engine. The queue is
// resolved against the library on every use, so deleted tracks drop out. Main thread.
class PlayerQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PlayerSession")
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(RepeatMode repeatMode READ repeatMode NOTIFY repeatModeChanged)
    Q_PROPERTY(bool isShuffled READ isShuffled NOTIFY isShuffledChanged)
    Q_PROPERTY(int count READ count NOTIFY queueChanged)
    Q_PROPERTY(bool hasCurrentTrack READ hasCurrentTrack NOTIFY queueChanged)
    Q_PROPERTY(QString title READ title NOTIFY queueChanged)
    Q_PROPERTY(QString artist READ artist NOTIFY queueChanged)
    Q_PROPERTY(QString lyricsLRC READ lyricsLRC NOTIFY queueChanged)
    Q_PROPERTY(bool hasLyrics READ hasLyrics NOTIFY queueChanged)
    Q_PROPERTY(QString currentTrackID READ currentTrackIDText NOTIFY queueChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY queueChanged)
    Q_PROPERTY(bool canShuffle READ canShuffle NOTIFY queueChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY loadErrorChanged)

public:
    enum class RepeatMode { off, all, one };
    Q_ENUM(RepeatMode)

    PlayerQueue(Library& library, TransportEngine& engine, PlaybackRequest request, QObject* parent = nullptr);

    QList<Track> queueTracks() const;
    std::optional<Track> currentTrack() const;
    QList<int> playbackOrder() const;
    const QList<int>& shuffledOrder() const { return m_shuffledOrder; }

    int currentIndex() const { return m_currentIndex; }
    RepeatMode repeatMode() const { return m_repeatMode; }
    bool isShuffled() const { return m_isShuffled; }
    int count() const { return int(queueTracks().size()); }
    bool hasCurrentTrack() const { return currentTrack().has_value(); }
    QString title() const;
    QString artist() const;
    QString lyricsLRC() const;
    // Attached lyrics, even an empty text (which shows that it has no time tags).
    bool hasLyrics() const;
    QString currentTrackIDText() const;
    // "2 / 5曲"; empty while the queue holds fewer than two tracks.
    QString positionText() const;
    bool canShuffle() const { return count() >= 2; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    QString loadErrorText() const { return m_loadError.value_or(QString()); }

    // Wires the engine's callbacks. The first time it loads the current track, playing it only
    // when the request asks to; after `suspend` it goes back to the place the listener left.
    Q_INVOKABLE void start();
    // Out of sight: the engine stops (a hidden player never plays) and the place is kept.
    void suspend();
    Q_INVOKABLE void finish();
    void loadCurrentTrack(bool autoplay);
    Q_INVOKABLE void playNext();
    Q_INVOKABLE void playPrevious();
    void handlePlaybackFinished();
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void seekForward();
    Q_INVOKABLE void seekBackward();
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void cycleRepeatMode();
    Q_INVOKABLE void clearLoadError();

signals:
    void currentIndexChanged();
    void repeatModeChanged();
    void isShuffledChanged();
    void queueChanged();
    void isLoadingChanged();
    void loadErrorChanged();
    // Before every load: the A-B controls drop their pending A point here.
    void trackWillLoad();
    // The current track is in place and about to play (when it autoplays).
    void trackLoaded();

private:
    std::optional<int> positionInOrder() const;
    void moveTo(int index);
    void setLoadError(std::optional<QString> error);
    void setLoading(bool loading);

    Library& m_library;
    TransportEngine& m_engine;
    const PlaybackRequest m_request;
    int m_currentIndex;
    RepeatMode m_repeatMode = RepeatMode::off;
    bool m_isShuffled = false;
    QList<int> m_shuffledOrder;
    std::optional<QString> m_loadError;
    bool m_isLoading = false;
    // A newer load makes the completion of an older one irrelevant.
    quint64 m_loadGeneration = 0;
    bool m_hasTrackInPlace = false;
    bool m_isSuspended = false;
    std::optional<double> m_resumeAt;
};

} // namespace karvel
