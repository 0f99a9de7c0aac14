/*
 * Holds the player's queue as track ids re-read from the library on each call, with a current
 * index into the surviving tracks, and drives the transport engine through loading, stepping,
 * end-of-track handling and seeking. start hands the engine callbacks into this queue and loads or
 * resumes; suspend and finish clear them and stop the engine. Each asynchronous load carries a
 * generation number so only the latest completion updates state. Shuffle keeps its own
 * permutation, which playbackOrder returns in place of the natural order.
 */
#include "ui/playback/PlayerQueue.h"

#include "ui/playback/TransportEngine.h"
#include "shared/FileServices.h"
#include "library/Library.h"
#include "shared/Uuid.h"

#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <numeric>
#include <utility>

namespace karvel {

namespace {

// Seconds played after which previous restarts the current track instead of stepping back.
constexpr double kRestartThreshold = 3;
constexpr double kSeekStep = 5;

} // namespace

PlayerQueue::PlayerQueue(Library& library, TransportEngine& engine, PlaybackRequest request, QObject* parent)
    : QObject(parent), m_library(library), m_engine(engine), m_request(std::move(request)),
      m_currentIndex(m_request.startIndex)
{
    // Every track-derived property is recomputed from the library, so a library change is
    // announced as queueChanged.
    connect(&m_library, &Library::tracksChanged, this, &PlayerQueue::queueChanged);
}

QList<Track> PlayerQueue::queueTracks() const
{
    QList<Track> tracks;
    // Ids the library no longer knows are skipped, so indices count surviving tracks, not request
    // positions.
    for (const QUuid& id : m_request.trackIDs) {
        if (std::optional<Track> track = m_library.track(id))
            tracks.append(std::move(*track));
    }
    return tracks;
}

std::optional<Track> PlayerQueue::currentTrack() const
{
    const QList<Track> tracks = queueTracks();
    // When the current index is outside the surviving tracks, the request's starting index is
    // tried before giving up.
    if (m_currentIndex >= 0 && m_currentIndex < tracks.size())
        return tracks[m_currentIndex];
    if (m_request.startIndex >= 0 && m_request.startIndex < tracks.size())
        return tracks[m_request.startIndex];
    return std::nullopt;
}

QList<int> PlayerQueue::playbackOrder() const
{
    if (m_isShuffled)
        return m_shuffledOrder;
    QList<int> order(count());
    std::iota(order.begin(), order.end(), 0);
    return order;
}

QString PlayerQueue::title() const
{
    const std::optional<Track> track = currentTrack();
    return track ? track->title : QString();
}

QString PlayerQueue::artist() const
{
    const std::optional<Track> track = currentTrack();
    return track ? track->artist.value_or(QString()) : QString();
}

bool PlayerQueue::hasLyrics() const
{
    const std::optional<Track> track = currentTrack();
    return track && track->lyricsLRC.has_value();
}

QString PlayerQueue::lyricsLRC() const
{
    const std::optional<Track> track = currentTrack();
    return track ? track->lyricsLRC.value_or(QString()) : QString();
}

QString PlayerQueue::currentTrackIDText() const
{
    const std::optional<Track> track = currentTrack();
    return track ? uuidText(track->id) : QString();
}

QString PlayerQueue::positionText() const
{
    const int total = count();
    if (total < 2)
        return {};
    return QStringLiteral("%1 / %2曲").arg(m_currentIndex + 1).arg(total);
}

void PlayerQueue::start()
{
    // Callbacks hold a guarded pointer, so a call arriving after the queue is destroyed does
    // nothing.
    const QPointer<PlayerQueue> self(this);
    m_engine.setCallbacks({
        [self] { if (self) self->handlePlaybackFinished(); },
        [self] { if (self) self->playNext(); },
        [self] { if (self) self->playPrevious(); },
    });
    m_isSuspended = false;
    // A place saved by suspend is used once and cleared; otherwise the current track loads,
    // autoplaying only if the request asked for it.
    if (const std::optional<double> place = std::exchange(m_resumeAt, std::nullopt))
        m_engine.seek(*place);
    else
        loadCurrentTrack(m_request.autoplay);
}

void PlayerQueue::suspend()
{
    m_isSuspended = true;
    // A place is kept only once a track has loaded; suspending mid-load leaves none, so the next
    // start reloads.
    m_resumeAt = m_hasTrackInPlace ? std::optional<double>(m_engine.currentTime()) : std::nullopt;
    finish();
}

void PlayerQueue::finish()
{
    m_engine.setCallbacks({});
    m_engine.stop();
}

void PlayerQueue::loadCurrentTrack(bool autoplay)
{
    const QList<Track> tracks = queueTracks();
    if (m_currentIndex < 0 || m_currentIndex >= tracks.size())
        return;
    emit trackWillLoad();
    m_hasTrackInPlace = false;
    const Track track = tracks[m_currentIndex];
    // Each load gets a new generation; a completion with an older number is ignored, so skipping
    // quickly keeps only the last result.
    const quint64 generation = ++m_loadGeneration;

    QString path;
    try {
        path = resolveMediaURL(track);
    } catch (const Error& error) {
        setLoading(false);
        setLoadError(error.description());
        return;
    }
    // The flag travels into the completion, which ends access only if it began, even for a stale
    // load.
    const bool isAccessing = files::startAccessingSecurityScopedResource(path);
    setLoading(true);
    const QPointer<PlayerQueue> self(this);
    m_engine.load(path, [self, generation, track, path, isAccessing, autoplay](std::optional<QString> error) {
        if (isAccessing)
            files::stopAccessingSecurityScopedResource(path);
        if (!self || generation != self->m_loadGeneration)
            return;
        self->setLoading(false);
        if (error) {
            self->setLoadError(std::move(error));
            return;
        }
        self->m_hasTrackInPlace = true;
        self->m_engine.setNowPlaying(track.title, track.artist);
        emit self->trackLoaded();
        // A suspend during loading keeps an autoplay load from playing out of sight.
        if (autoplay && !self->m_isSuspended)
            self->m_engine.play();
    });
}

std::optional<int> PlayerQueue::positionInOrder() const
{
    const QList<int> order = playbackOrder();
    const qsizetype position = order.indexOf(m_currentIndex);
    if (position < 0)
        return std::nullopt;
    return int(position);
}

void PlayerQueue::moveTo(int index)
{
    // Signals fire only on a real change, but the track always reloads and autoplays, so moving to
    // the same index restarts it.
    if (index != m_currentIndex) {
        m_currentIndex = index;
        emit currentIndexChanged();
        emit queueChanged();
    }
    loadCurrentTrack(true);
}

void PlayerQueue::playNext()
{
    if (count() <= 1)
        return;
    const std::optional<int> position = positionInOrder();
    if (!position)
        return;
    const QList<int> order = playbackOrder();
    // Past the end the order wraps: in order [2, 0, 1] with index 1 current, next goes to index 2.
    moveTo(*position + 1 < order.size() ? order[*position + 1] : order.first());
}

void PlayerQueue::playPrevious()
{
    // More than three seconds in, or with fewer than two tracks, previous restarts the track.
    if (count() < 2 || m_engine.currentTime() > kRestartThreshold) {
        m_engine.seek(0);
        return;
    }
    const std::optional<int> position = positionInOrder();
    if (!position)
        return;
    const QList<int> order = playbackOrder();
    moveTo(*position > 0 ? order[*position - 1] : order.last());
}

void PlayerQueue::handlePlaybackFinished()
{
    const int total = count();
    // Repeat one, or repeat all over a single track, replays from the start without reloading.
    if (m_repeatMode == RepeatMode::one || (m_repeatMode == RepeatMode::all && total < 2)) {
        m_engine.seek(0);
        m_engine.play();
        return;
    }
    if (total < 2)
        return;
    const std::optional<int> position = positionInOrder();
    if (!position)
        return;
    const QList<int> order = playbackOrder();
    const bool isLast = *position + 1 >= order.size();
    // With repeat off the queue stops after the last entry; repeat all wraps to the first.
    if (isLast && m_repeatMode == RepeatMode::off)
        return;
    moveTo(isLast ? order.first() : order[*position + 1]);
}

void PlayerQueue::togglePlayback()
{
    if (m_engine.isPlaying())
        m_engine.pause();
    else
        m_engine.play();
}

void PlayerQueue::seekForward()
{
    const std::optional<Track> track = currentTrack();
    if (!track)
        return;
    // Capped at the library's duration: at 118 s of a 120 s track, forward seeks to 120, not 123.
    m_engine.seek(std::min(m_engine.currentTime() + kSeekStep, track->duration));
}

void PlayerQueue::seekBackward()
{
    m_engine.seek(std::max(m_engine.currentTime() - kSeekStep, 0.0));
}

void PlayerQueue::seek(double seconds)
{
    m_engine.seek(seconds);
}

void PlayerQueue::toggleShuffle()
{
    m_isShuffled = !m_isShuffled;
    // The current index goes first and the rest get a Fisher-Yates shuffle, so turning shuffle on
    // never interrupts playback; with five tracks and index 2 current, one order is [2, 4, 0, 3,
    // 1].
    if (m_isShuffled) {
        QList<int> rest;
        for (int index = 0; index < count(); ++index) {
            if (index != m_currentIndex)
                rest.append(index);
        }
        QRandomGenerator& random = *QRandomGenerator::system();
        for (qsizetype i = rest.size() - 1; i > 0; --i)
            std::swap(rest[i], rest[qsizetype(random.bounded(quint32(i + 1)))]);
        m_shuffledOrder = QList<int>{m_currentIndex} + rest;
    }
    emit isShuffledChanged();
}

void PlayerQueue::cycleRepeatMode()
{
    switch (m_repeatMode) {
    case RepeatMode::off:
        m_repeatMode = RepeatMode::all;
        break;
    case RepeatMode::all:
        m_repeatMode = RepeatMode::one;
        break;
    case RepeatMode::one:
        m_repeatMode = RepeatMode::off;
        break;
    }
    emit repeatModeChanged();
}

void PlayerQueue::clearLoadError()
{
    setLoadError(std::nullopt);
}

void PlayerQueue::setLoadError(std::optional<QString> error)
{
    // Both setters emit only on change, so an identical error or state doesn't re-notify bindings.
    if (m_loadError == error)
        return;
    m_loadError = std::move(error);
    emit loadErrorChanged();
}

void PlayerQueue::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

} // namespace karvel
