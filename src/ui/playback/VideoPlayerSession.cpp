/*
 * Runs one libmpv-backed player for the video screen. Showing loads a player for the library track
 * named by trackID and starts the 100 ms time observer; hiding, or destruction, leaves: the player
 * is paused and released. With the "libmpv" output the file is loaded only once renderContextReady
 * names the current player's handle; other outputs start at once. Speed and loop points live here
 * and are pushed to the player on each change and again in startPlaying, so a new player takes
 * them up. Most changes emit stateChanged; play and pause reach it through the player's
 * pausedChanged.
 */
#include "ui/playback/VideoPlayerSession.h"

#include "shared/FileServices.h"
#include "library/Library.h"
#include "shared/Error.h"
#include "shared/FormatTime.h"
#include "ui/kit/TrackLookup.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace karvel {

namespace {

// The chips, in order; stepSpeed is kept between the first and last, 0.5 and 4.0.
const QList<double> kSpeeds{0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0};
// Up to a tick past B the wrap may still be on its way from libmpv.
constexpr double kPastLoopEndSeconds = 0.25;

} // namespace

VideoPlayerSession::VideoPlayerSession(QObject* parent)
    : QObject(parent)
{
    m_timeObserver.setInterval(100);
    m_timeObserver.setTimerType(Qt::PreciseTimer);
    connect(&m_timeObserver, &QTimer::timeout, this, &VideoPlayerSession::tick);
}

VideoPlayerSession::~VideoPlayerSession()
{
    // Leaving here releases the player and stops access to the file before the session goes.
    leave();
}

Library* VideoPlayerSession::library() const
{
    return m_library;
}

void VideoPlayerSession::setLibrary(Library* library)
{
    if (library == m_library)
        return;
    m_library = library;
    emit libraryChanged();
}

void VideoPlayerSession::setTrackID(const QString& trackID)
{
    if (trackID == m_trackID)
        return;
    m_trackID = trackID;
    emit trackIDChanged();
}

void VideoPlayerSession::setVideoOutput(const QString& output)
{
    if (output == m_videoOutput)
        return;
    m_videoOutput = output;
    emit videoOutputChanged();
}

void VideoPlayerSession::setShown(bool shown)
{
    if (shown == m_isShown)
        return;
    m_isShown = shown;
    emit isShownChanged();
    // Each show builds a fresh player, and each hide tears it down.
    if (shown)
        load();
    else
        leave();
}

QString VideoPlayerSession::rateText() const
{
    // A rate of 1.25 reads "125%".
    return QString::asprintf("%.0f%%", double(m_rate) * 100);
}

QString VideoPlayerSession::timeText() const
{
    return formatTime(m_currentTime) + QStringLiteral(" / ") + formatTime(m_duration);
}

QString VideoPlayerSession::aLabel() const
{
    return m_loopStart ? QStringLiteral("A ") + formatTime(*m_loopStart) : QStringLiteral("A を置く");
}

QString VideoPlayerSession::bLabel() const
{
    return m_loopEnd ? QStringLiteral("B ") + formatTime(*m_loopEnd) : QStringLiteral("B を置く");
}

QVariantList VideoPlayerSession::speedChips()
{
    QVariantList chips;
    for (double speed : kSpeeds)
        chips.append(speed);
    return chips;
}

QString VideoPlayerSession::speedLabel(double speed)
{
    const QLocale locale;
    // Rounded to the hundredth and written in the shortest form: 1.254 gives "1.25x" and 2.0 gives
    // "2x" in an English locale.
    const double rounded = std::round(speed * 100) / 100;
    return locale.toString(rounded, 'f', QLocale::FloatingPointShortest) + QLatin1Char('x');
}

void VideoPlayerSession::load()
{
    // A player already present, no library or an unknown track: nothing happens and no error is
    // shown.
    if (m_player || !m_library)
        return;
    const std::optional<Track> track = m_library->track(idFromText(m_trackID));
    if (!track)
        return;
    // Set before the try, so a track that fails to resolve still shows its title beside the error.
    m_title = track->title;
    try {
        m_path = resolveMediaURL(*track);
        files::startAccessingSecurityScopedResource(m_path);
        m_player = std::make_unique<MpvPlayer>(m_videoOutput);
    } catch (const Error& error) {
        setLoadError(error.description());
        return;
    }
    connect(m_player.get(), &MpvPlayer::pausedChanged, this, &VideoPlayerSession::stateChanged);
    // Failures the player reports later also land in loadError.
    connect(m_player.get(), &MpvPlayer::loadFailed, this, &VideoPlayerSession::setLoadError);
    // The library's duration may be zero; tick then takes the player's own once it knows it.
    m_duration = track->duration;
    m_currentTime = 0;
    m_timeObserver.start();
    emit playerChanged();
    emit stateChanged();
    if (m_videoOutput != QLatin1String("libmpv"))
        startPlaying();
}

void VideoPlayerSession::renderContextReady(const mpv_handle* handle)
{
    // Only the current player's handle counts, so a context from a player already released does
    // not start anything.
    if (m_player && m_player->handle().get() == handle)
        startPlaying();
}

void VideoPlayerSession::startPlaying()
{
    // The kept speed and loop are applied after the file is loaded, so a new player resumes them.
    m_player->load(m_path);
    m_player->play();
    m_player->setSpeed(m_rate);
    m_player->setLoop(m_loopStart, m_loopEnd);
}

void VideoPlayerSession::leave()
{
    // The observer stops even when there is no player to release.
    m_timeObserver.stop();
    if (!m_player)
        return;
    m_player->pause();
    m_player.reset();
    files::stopAccessingSecurityScopedResource(m_path);
    emit playerChanged();
    emit stateChanged();
}

void VideoPlayerSession::tick()
{
    if (!m_player)
        return;
    const std::optional<double> time = m_player->timePosition();
    // Without a position yet, the last known time stays and no signal is sent.
    if (!time)
        return;
    m_currentTime = *time;
    // libmpv wraps at B itself; a playhead already well past B (a seek there) is brought back here.
    if (m_loopEnd && *time > *m_loopEnd + kPastLoopEndSeconds)
        m_player->seek(m_loopStart.value_or(0.0));
    if (m_duration <= 0) {
        if (const std::optional<double> own = m_player->duration())
            m_duration = *own;
    }
    emit stateChanged();
}

void VideoPlayerSession::chooseSpeed(double speed)
{
    m_rate = float(speed);
    if (m_player) {
        // A chip also resumes a paused video.
        if (m_player->isPaused())
            m_player->play();
        m_player->setSpeed(m_rate);
    }
    emit stateChanged();
}

void VideoPlayerSession::setA()
{
    // A goes to the current time; a B at or before it is dropped, so with B at 20, setting A at 25
    // clears B.
    m_loopStart = m_currentTime;
    if (m_loopEnd && m_currentTime >= *m_loopEnd)
        m_loopEnd.reset();
    if (m_player)
        m_player->setLoop(m_loopStart, m_loopEnd);
    emit stateChanged();
}

void VideoPlayerSession::setB()
{
    // B needs an A before it; a B at or before A is ignored.
    if (!m_loopStart || m_currentTime <= *m_loopStart)
        return;
    m_loopEnd = m_currentTime;
    if (m_player) {
        m_player->setLoop(m_loopStart, m_loopEnd);
        // The playhead is already at B: the loop starts over now, as it would on reaching it.
        seek(*m_loopStart);
    }
    emit stateChanged();
}

void VideoPlayerSession::clearLoop()
{
    // The remembered turned-off loop is left as it is, so toggleLoop can still bring it back.
    m_loopStart.reset();
    m_loopEnd.reset();
    if (m_player)
        m_player->setLoop(std::nullopt, std::nullopt);
    emit stateChanged();
}

void VideoPlayerSession::togglePlayback()
{
    if (!m_player)
        return;
    // No stateChanged here; the player's pausedChanged carries the change.
    if (m_player->isPaused())
        m_player->play();
    else
        m_player->pause();
}

void VideoPlayerSession::seek(double seconds)
{
    if (!m_player)
        return;
    // Kept within 0 and the duration when that is known: with 60 s, 75 gives 60 and -3 gives 0.
    double target = std::max(0.0, seconds);
    if (m_duration > 0)
        target = std::min(target, m_duration);
    m_player->seek(target);
    // A command given before the next tick goes on from here.
    m_currentTime = target;
    emit stateChanged();
}

void VideoPlayerSession::play()
{
    if (m_player)
        m_player->play();
}

void VideoPlayerSession::pause()
{
    if (m_player)
        m_player->pause();
}

void VideoPlayerSession::seekBy(double seconds)
{
    // Counted from the last observed or sought time.
    seek(m_currentTime + seconds);
}

void VideoPlayerSession::stepSpeed(double step)
{
    // Rounding to the hundredth keeps steps from drifting: 1.0 plus 0.05 gives 1.05; 3.98 plus
    // 0.05 gives 4.03, which is clamped to 4.0.
    const double stepped = std::round((double(m_rate) + step) * 100) / 100;
    m_rate = float(std::clamp(stepped, kSpeeds.first(), kSpeeds.last()));
    if (m_player)
        m_player->setSpeed(m_rate);
    emit stateChanged();
}

void VideoPlayerSession::toggleLoop()
{
    // With both points set, the loop is cleared (which emits) and remembered for the next toggle.
    if (m_loopStart && m_loopEnd) {
        const std::pair<double, double> loop{*m_loopStart, *m_loopEnd};
        clearLoop();
        m_loopTurnedOff = loop;
        return;
    }
    // Only A, or nothing remembered: the toggle does nothing.
    if (!m_loopTurnedOff)
        return;
    m_loopStart = m_loopTurnedOff->first;
    m_loopEnd = m_loopTurnedOff->second;
    // The remembered loop is restored once; the next toggle turns it off again.
    m_loopTurnedOff.reset();
    if (m_player)
        m_player->setLoop(m_loopStart, m_loopEnd);
    emit stateChanged();
}

void VideoPlayerSession::restartLoop()
{
    seek(m_loopStart && m_loopEnd ? *m_loopStart : 0.0);
}

void VideoPlayerSession::setLoadError(const QString& description)
{
    m_loadError = description;
    // Emits on each call; an empty description clears the error.
    emit stateChanged();
}

void VideoPlayerSession::clearLoadError()
{
    setLoadError({});
}

} // namespace karvel
