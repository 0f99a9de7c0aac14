/*
 * Mirrors the current track's markers from PracticeMemory as display rows and as music times that
 * share row indices; reload rebuilds both whenever the memory, the track or the memory's markers
 * change. Each edit goes to the memory through saveChange and is not applied here. Jumps convert
 * between music time and the engine's playing-direction time through musicTime, so they work the
 * same when the song plays reversed.
 */
#include "ui/playback/MarkerList.h"

#include "ui/kit/StoreBinding.h"
#include "ui/playback/MusicTime.h"
#include "ui/playback/TransportEngine.h"
#include "practice/PracticeMemory.h"
#include "shared/FormatTime.h"

#include <algorithm>

namespace karvel {

MarkerList::MarkerList(TransportEngine& engine, QObject* parent) : SavingController(parent), m_engine(engine) {}

bool MarkerList::canAdd() const
{
    // A duration of zero or less means no song is loaded, so there is no playhead to mark.
    return m_memory && !m_trackID.isNull() && m_engine.duration() > 0;
}

QList<double> MarkerList::fractions() const
{
    const double duration = m_engine.duration();
    QList<double> fractions;
    if (duration <= 0)
        return fractions;
    fractions.reserve(m_times.size());
    for (const double time : m_times)
        fractions.append(std::clamp(time / duration, 0.0, 1.0));
    return fractions;
}

void MarkerList::setMemory(PracticeMemory* memory)
{
    if (rebindStore(m_memory, memory, this, &PracticeMemory::markersChanged, &MarkerList::reload))
        reload();
}

void MarkerList::setTrack(const QUuid& trackID)
{
    if (trackID == m_trackID)
        return;
    m_trackID = trackID;
    reload();
}

void MarkerList::reload()
{
    QList<PracticeRow> rows;
    m_times.clear();
    if (m_memory && !m_trackID.isNull()) {
        for (const Marker& marker : m_memory->markers(m_trackID)) {
            // An unnamed marker is numbered by its row, so the third row reads "マーカー 3".
            const QString name = marker.name.isEmpty() ? QStringLiteral("マーカー %1").arg(rows.size() + 1) : marker.name;
            rows.append({marker.id, name, formatTime(marker.time)});
            m_times.append(marker.time);
        }
    }
    m_rows.setRows(std::move(rows));
    emit changed();
}

double MarkerList::musicNow() const
{
    return musicTime(m_engine.currentTime(), m_engine.duration(), m_engine.isReversed());
}

void MarkerList::addAtPlayhead()
{
    if (!canAdd())
        return;
    const double duration = m_engine.duration();
    // The clamp keeps a stored time inside [0, duration] even when the converted playhead falls
    // just outside it.
    saveChange([&] { m_memory->addMarker(m_trackID, std::clamp(musicNow(), 0.0, duration), duration); });
}

void MarkerList::jumpTo(int row)
{
    if (row < 0 || row >= m_times.size())
        return;
    // Stored times are music times, and musicTime is its own inverse. Reversed on a 200 s song, a
    // marker at 50 s seeks to 150.
    m_engine.seek(musicTime(m_times[row], m_engine.duration(), m_engine.isReversed()));
}

void MarkerList::jumpToNext()
{
    const double now = musicNow();
    // Takes the first marker strictly after the playhead in list order.
    const auto later = std::find_if(m_times.cbegin(), m_times.cend(), [now](double time) { return time > now; });
    if (later != m_times.cend())
        jumpTo(int(later - m_times.cbegin()));
}

void MarkerList::jumpToPrevious()
{
    // Just after a jump to 20 s, the playhead reads 20.3 s. The threshold becomes 19.8, so 20 is
    // skipped and the earlier marker is chosen.
    const double before = musicNow() - kJustPassed;
    const auto earlier = std::find_if(m_times.crbegin(), m_times.crend(), [before](double time) { return time < before; });
    // Converts the reverse iterator to a forward index. For times [10, 20, 30] with 20 found,
    // crend − it = 2, minus 1 gives row 1.
    if (earlier != m_times.crend())
        jumpTo(int(m_times.crend() - earlier) - 1);
}

void MarkerList::rename(int row, const QString& name)
{
    if (row < 0 || row >= m_rows.count() || !m_memory)
        return;
    // The id is read from the row model, which reload fills in the same order as m_times.
    saveChange([&] { m_memory->renameMarker(m_rows.rows()[row].id, name); });
}

void MarkerList::remove(int row)
{
    if (row < 0 || row >= m_rows.count() || !m_memory)
        return;
    saveChange([&] { m_memory->deleteMarker(m_rows.rows()[row].id); });
}

} // namespace karvel
