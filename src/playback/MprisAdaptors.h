/*
 * Declares the two D-Bus adaptors that expose an MprisService object under the MPRIS root and
 * player interfaces. Both are QObject children of the service, which creates them in its
 * constructor and which they keep a reference to. Qt exports their properties and public slots on
 * the service's object path as D-Bus properties and methods. Getters read from the service, while
 * property writes and slots go through the service to the engine it speaks for.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace karvel::playback {

class MprisService;

// org.mpris.MediaPlayer2: who we are.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisService& service);

    // CanQuit is false, matching Quit below, which does nothing.
    bool canQuit() const { return false; }
    // Raise is honoured by emitting the service's raiseRequested signal.
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("KARVEL"); }
    QString desktopEntry() const { return QStringLiteral("karvel"); }
    // Both lists are empty, in line with OpenUri refusing every call.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit() {}

private:
    MprisService& m_service;
};

// org.mpris.MediaPlayer2.Player: the track and the transport commands.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    static constexpr double kMinimumRate = 0.25;
    // These are the bounds published as MinimumRate and MaximumRate; setRate clamps to them, and
    // they match the engine's own rate clamp of 0.25 to 4.
    static constexpr double kMaximumRate = 4.0;

    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canControl)
    Q_PROPERTY(bool CanGoPrevious READ canControl)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canControl)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit MprisPlayerAdaptor(MprisService& service);

    QString playbackStatus() const;
    double rate() const;
    void setRate(double rate);
    double minimumRate() const { return kMinimumRate; }
    double maximumRate() const { return kMaximumRate; }
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    // Every capability flag shares this getter and reads true; a command that arrives with no
    // engine is refused when it is called instead.
    bool canControl() const { return true; }

public slots:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong offsetMicroseconds);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong positionMicroseconds);
    void OpenUri(const QString& uri);

signals:
    // The service emits this when the engine it speaks for reports a seek, with the new position
    // in microseconds.
    void Seeked(qlonglong positionMicroseconds);

private:
    // Answers with a D-Bus error when no engine is left to take the command.
    void run(const std::function<void(class PlaybackEngine&)>& action);

    // The parent service, which outlives the adaptor because the adaptor is its QObject child.
    MprisService& m_service;
};

} // namespace karvel::playback
