/*
 * Publishes the playback state of one engine at a time on the session bus under the MPRIS
 * interfaces, and routes remote commands back to that engine. Engines register, then report what
 * they play through setNowPlaying. The last engine to report something becomes the speaker, held
 * in a QPointer so that its destruction clears it. show compares each report with the stored info
 * and sends one PropertiesChanged signal carrying only what changed, bumping a track counter when
 * the track itself changes. When bus registration fails, the object still works but announces
 * nothing.
 */
#include "playback/MprisService.h"

#include "playback/MprisAdaptors.h"
#include "playback/PlaybackEngine.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <cmath>

namespace karvel::playback {

namespace {

const QString kServicePrefix = QStringLiteral("org.mpris.MediaPlayer2.karvel");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

qlonglong microseconds(double seconds)
{
    // Non-finite seconds become 0; anything else is rounded to the nearest microsecond, so 2.5 s
    // gives 2500000.
    return std::isfinite(seconds) ? qlonglong(std::llround(seconds * 1e6)) : 0;
}

} // namespace

MprisService& MprisService::instance()
{
    // The QPointer resets if the application deletes the service, so a later call creates a fresh
    // service rather than returning a dangling reference.
    static QPointer<MprisService> service;
    if (!service)
        service = new MprisService(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return *service;
}

MprisService::MprisService(QDBusConnection connection, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    // Both adaptors must exist before registerObject so that their interfaces are exported with
    // the object.
    new MprisRootAdaptor(*this);
    m_player = new MprisPlayerAdaptor(*this);
    // Without a connection or an object registration, m_serviceName stays empty, so isRegistered
    // is false and announce sends nothing.
    if (!m_connection.isConnected())
        return;
    if (!m_connection.registerObject(QString::fromLatin1(kObjectPath), this))
        return;
    // A second running instance takes a name of its own, as MPRIS allows.
    for (const QString& name :
         {kServicePrefix, kServicePrefix + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())}) {
        // The first name the bus accepts wins; if both are refused, the service stays
        // unregistered.
        if (m_connection.registerService(name)) {
            m_serviceName = name;
            return;
        }
    }
}

MprisService::~MprisService()
{
    if (isRegistered()) {
        m_connection.unregisterService(m_serviceName);
        m_connection.unregisterObject(QString::fromLatin1(kObjectPath));
    }
}

void MprisService::registerEngine(PlaybackEngine& engine)
{
    // After these connections, setMediaControls makes the engine report its now-playing info
    // through setNowPlaying here.
    connect(&engine, &PlaybackEngine::seeked, this, &MprisService::onEngineSeeked);
    connect(&engine, &PlaybackEngine::volumeChanged, this, &MprisService::onEngineVolumeChanged);
    connect(&engine, &QObject::destroyed, this, &MprisService::forgetEngine);
    engine.setMediaControls(this);
}

// Runs when any registered engine is destroyed. The QPointer has already dropped a destroyed
// speaker, so the display clears then, while the death of another engine leaves it alone.
void MprisService::forgetEngine()
{
    // What a gone player showed is no longer playing anywhere.
    if (m_speaker.isNull())
        show(std::nullopt);
}

void MprisService::onEngineVolumeChanged()
{
    // The value announced is read from the speaker, through volume().
    announce(kPlayerInterface, {{QStringLiteral("Volume"), volume()}});
}

PlaybackEngine* MprisService::speaker() const
{
    return m_speaker.data();
}

bool MprisService::dispatch(const std::function<void(PlaybackEngine&)>& action)
{
    PlaybackEngine* engine = speaker();
    if (!engine)
        return false;
    // Answer at once; the engine acts when the event loop comes back to it.
    QMetaObject::invokeMethod(
        engine, [target = QPointer<PlaybackEngine>(engine), action] {
            // The QPointer copy catches an engine destroyed between queuing and running; the
            // action is then dropped.
            if (target)
                action(*target);
        },
        Qt::QueuedConnection);
    return true;
}

void MprisService::setNowPlaying(const PlaybackEngine& engine, const std::optional<NowPlayingInfo>& info)
{
    // Any report that carries info makes its engine the speaker. A clear from an engine that is
    // not the speaker returns early, so another engine's display stays.
    if (info)
        m_speaker = const_cast<PlaybackEngine*>(&engine);
    else if (m_speaker != &engine)
        return;
    else
        m_speaker.clear();
    show(info);
}

void MprisService::show(const std::optional<NowPlayingInfo>& info)
{
    // This relies on the defaulted operator== over every field, so a repeated identical report
    // sends nothing.
    if (info == m_info)
        return;
    // The old values are taken before m_info changes, since playbackStatus and rate read it.
    const QString oldStatus = playbackStatus();
    const double oldRate = rate();
    // A new track is any change to or from nothing, or a change of title, artist or duration.
    // Elapsed-time and rate changes alone keep the trackid, and the counter does not move on a
    // clear, so trackId falls back to NoTrack.
    const bool newTrack = !m_info || !info || m_info->title != info->title || m_info->artist != info->artist
        || m_info->duration != info->duration;
    if (info && newTrack)
        ++m_trackNumber;
    m_info = info;

    QVariantMap changed;
    if (newTrack)
        changed.insert(QStringLiteral("Metadata"), metadata());
    if (playbackStatus() != oldStatus)
        changed.insert(QStringLiteral("PlaybackStatus"), playbackStatus());
    // Rate reports defaultRate, which does not drop to 0 on pause, so pausing changes
    // PlaybackStatus but not Rate.
    if (rate() != oldRate)
        changed.insert(QStringLiteral("Rate"), rate());
    if (!changed.isEmpty())
        announce(kPlayerInterface, changed);
}

void MprisService::onEngineSeeked(double seconds)
{
    // Seeks reported by engines other than the speaker are not announced.
    if (sender() != speaker())
        return;
    emit m_player->Seeked(microseconds(seconds));
}

void MprisService::announce(const QString& interface, const QVariantMap& changed)
{
    // Nothing is sent without an owned bus name.
    if (!isRegistered())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The signal carries the interface, the changed values and an empty list of invalidated
    // properties.
    signal << interface << changed << QStringList();
    m_connection.send(signal);
}

QString MprisService::playbackStatus() const
{
    if (!m_info)
        return QStringLiteral("Stopped");
    // A rate of 0 or less reads as Paused.
    return m_info->rate > 0 ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

double MprisService::rate() const
{
    return m_info ? m_info->defaultRate : 1.0;
}

double MprisService::volume() const
{
    const PlaybackEngine* engine = speaker();
    return engine ? engine->volume() : 1.0;
}

QString MprisService::trackId() const
{
    // Ids come from m_trackNumber, so a SetPosition call carrying an id from before a track change
    // no longer matches.
    return m_info ? QStringLiteral("/org/karvel/track/%1").arg(m_trackNumber)
                  : QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
}

QVariantMap MprisService::metadata() const
{
    QVariantMap values;
    values.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId())));
    if (!m_info)
        return values;
    values.insert(QStringLiteral("xesam:title"), m_info->title);
    if (m_info->artist)
        values.insert(QStringLiteral("xesam:artist"), QStringList{*m_info->artist});
    // The length is in microseconds, like Position.
    values.insert(QStringLiteral("mpris:length"), microseconds(m_info->duration));
    return values;
}

qlonglong MprisService::positionMicroseconds() const
{
    // Clients read the position whenever they like: the engine's own clock is fresher than the last info.
    if (const PlaybackEngine* engine = speaker())
        return microseconds(engine->currentTime());
    // With no speaker, the last reported elapsed time is used, or 0 when nothing is stored.
    return m_info ? microseconds(m_info->elapsed) : 0;
}

} // namespace karvel::playback
