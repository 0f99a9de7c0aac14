/*
 * Turns MPRIS method calls and property writes from the session bus into actions on the engine
 * that the service currently speaks for, and answers property reads from the service's state. Each
 * command is wrapped in a lambda and handed to run, which passes it to MprisService::dispatch.
 * Dispatch queues the action onto the engine's event loop, so the D-Bus call is answered before
 * the engine acts. When no engine is left, run answers the pending call with a D-Bus error through
 * the service, which holds the call's context.
 */
#include "playback/MprisAdaptors.h"

#include "playback/MprisService.h"
#include "playback/PlaybackEngine.h"

#include <QDBusError>

#include <algorithm>
#include <cmath>

namespace karvel::playback {

MprisRootAdaptor::MprisRootAdaptor(MprisService& service)
    : QDBusAbstractAdaptor(&service)
    , m_service(service)
{
}

void MprisRootAdaptor::Raise()
{
    emit m_service.raiseRequested();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService& service)
    : QDBusAbstractAdaptor(&service)
    , m_service(service)
{
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_service.playbackStatus();
}

double MprisPlayerAdaptor::rate() const
{
    return m_service.rate();
}

void MprisPlayerAdaptor::setRate(double rate)
{
    // A NaN or infinite write is dropped; NaN would otherwise pass through the comparison and
    // std::clamp below.
    if (!std::isfinite(rate))
        return;
    // A rate of 0 is a pause, by the MPRIS rules; any other stays within what the player offers.
    if (rate <= 0.0) {
        run([](PlaybackEngine& engine) { engine.pause(); });
        return;
    }
    // Clamped to the range advertised as MinimumRate and MaximumRate: a client asking for 8.0 gets
    // 4.0, and one asking for 0.1 gets 0.25.
    const float clamped = float(std::clamp(rate, kMinimumRate, kMaximumRate));
    run([clamped](PlaybackEngine& engine) {
        engine.setRate(clamped);
        // Republishes the now-playing info so that the Rate property the service announces follows
        // the new speed.
        engine.updateNowPlayingInfo();
    });
}

double MprisPlayerAdaptor::volume() const
{
    return m_service.volume();
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    if (!std::isfinite(volume))
        return;
    // The engine clamps to 0..1 and emits volumeChanged only on a real change, which the service
    // turns into a Volume PropertiesChanged signal.
    run([volume](PlaybackEngine& engine) { engine.setVolume(volume); });
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_service.metadata();
}

qlonglong MprisPlayerAdaptor::position() const
{
    return m_service.positionMicroseconds();
}

void MprisPlayerAdaptor::run(const std::function<void(PlaybackEngine&)>& action)
{
    // dispatch fails only when no engine is speaking; the call then gets this error instead of an
    // empty success.
    if (!m_service.dispatch(action))
        m_service.refuseCurrentCall(QDBusError::Failed, QStringLiteral("The player is gone."));
}

void MprisPlayerAdaptor::Play()
{
    run([](PlaybackEngine& engine) { engine.play(); });
}

void MprisPlayerAdaptor::Pause()
{
    run([](PlaybackEngine& engine) { engine.pause(); });
}

void MprisPlayerAdaptor::PlayPause()
{
    run([](PlaybackEngine& engine) { engine.togglePlayPause(); });
}

// There is no stop command on the player: stopping from outside pauses, keeping the place.
void MprisPlayerAdaptor::Stop()
{
    run([](PlaybackEngine& engine) { engine.pause(); });
}

void MprisPlayerAdaptor::Next()
{
    run([](PlaybackEngine& engine) { engine.requestNextTrack(); });
}

void MprisPlayerAdaptor::Previous()
{
    run([](PlaybackEngine& engine) { engine.requestPreviousTrack(); });
}

void MprisPlayerAdaptor::Seek(qlonglong offsetMicroseconds)
{
    run([offsetMicroseconds](PlaybackEngine& engine) {
        // The offset is relative to the engine's own clock: -5000000 at 12 s seeks to 7 s, and the
        // engine clamps the target to 0..duration.
        engine.seek(engine.currentTime() + double(offsetMicroseconds) / 1e6);
    });
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong positionMicroseconds)
{
    // A position meant for another track is stale and ignored.
    if (trackId.path() != m_service.trackId()) {
        // An empty action still goes through dispatch, so a stale call with no engine left gets
        // the same error as any other command.
        run([](PlaybackEngine&) {});
        return;
    }
    // Microseconds become seconds: 90000000 seeks to 90 s.
    run([positionMicroseconds](PlaybackEngine& engine) { engine.seek(double(positionMicroseconds) / 1e6); });
}

void MprisPlayerAdaptor::OpenUri(const QString&)
{
    m_service.refuseCurrentCall(QDBusError::NotSupported, QStringLiteral("Opening files from outside is not supported."));
}

} // namespace karvel::playback
