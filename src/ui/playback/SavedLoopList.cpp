/*
 * Lists the song's saved loops from PracticeMemory as PracticeRowModel rows, with a parallel list
 * of start–end times in music time; reload rebuilds both when the store or the track changes. The
 * in-use row is the one whose times match the engine's loop, and it is re-found after reloads and
 * engine changes. Taking a loop converts its music times to the engine's time and sets A and B.
 * Saves, renames and deletes go to the store through saveChange.
 */
#include "ui/playback/SavedLoopList.h"

#include "ui/kit/StoreBinding.h"
#include "ui/playback/MusicTime.h"
#include "ui/playback/TransportEngine.h"
#include "practice/PracticeMemory.h"
#include "shared/FormatTime.h"

#include <cmath>

namespace karvel {

namespace {

// Times written to the store and read back, or set on the engine and read back, differ by less.
constexpr double kSameTime = 1e-3;

} // namespace

SavedLoopList::SavedLoopList(TransportEngine& engine, QObject* parent) : SavingController(parent), m_engine(engine) {}

bool SavedLoopList::canSave() const
{
    // This is also false when the engine's loop already matches a saved loop, so the same passage
    // is not saved twice.
    return m_memory && !m_trackID.isNull() && musicLoopPassage(m_engine).has_value() && m_rows.currentRow() < 0;
}

QList<double> SavedLoopList::bandFractions() const
{
    const double duration = m_engine.duration();
    QList<double> fractions;
    // Without a duration the list is empty, which avoids dividing by zero.
    if (duration <= 0)
        return fractions;
    fractions.reserve(m_times.size() * 2);
    for (const auto& [start, end] : m_times) {
        fractions.append(std::clamp(start / duration, 0.0, 1.0));
        fractions.append(std::clamp(end / duration, 0.0, 1.0));
    }
    return fractions;
}

std::optional<QUuid> SavedLoopList::inUseLoopID() const
{
    const int row = m_rows.currentRow();
    return row >= 0 ? std::optional(m_rows.rows()[row].id) : std::nullopt;
}

void SavedLoopList::setMemory(PracticeMemory* memory)
{
    // Reloads only when rebindStore reports that the store changed.
    if (rebindStore(m_memory, memory, this, &PracticeMemory::loopsChanged, &SavedLoopList::reload))
        reload();
}

void SavedLoopList::setTrack(const QUuid& trackID)
{
    if (trackID == m_trackID)
        return;
    m_trackID = trackID;
    reload();
}

void SavedLoopList::reload()
{
    QList<PracticeRow> rows;
    m_times.clear();
    if (m_memory && !m_trackID.isNull()) {
        for (const SavedLoop& loop : m_memory->loops(m_trackID)) {
            rows.append({loop.id, loop.name, formatTime(loop.start) + QStringLiteral(" – ") + formatTime(loop.end)});
            // m_times is filled in the same order as the rows, so a row index addresses both.
            m_times.append({loop.start, loop.end});
        }
    }
    m_rows.setRows(std::move(rows));
    refreshInUse();
    emit changed();
}

void SavedLoopList::refreshInUse()
{
    const auto passage = musicLoopPassage(m_engine);
    int inUse = -1;
    // The first saved loop whose start and end are both within kSameTime of the engine's passage
    // wins. With no engine passage, no row is in use.
    for (int row = 0; passage && row < m_times.size() && inUse < 0; ++row) {
        if (std::fabs(m_times[row].first - passage->first) < kSameTime && std::fabs(m_times[row].second - passage->second) < kSameTime)
            inUse = row;
    }
    m_rows.setCurrentRow(inUse);
}

void SavedLoopList::noteEngineChanged()
{
    refreshInUse();
    emit changed();
}

bool SavedLoopList::saveCurrent()
{
    const auto passage = musicLoopPassage(m_engine);
    if (!canSave() || !passage)
        return false;
    return saveChange([&] { m_memory->addLoop(m_trackID, passage->first, passage->second, m_engine.duration()); });
}

void SavedLoopList::takeRow(int row)
{
    const auto [start, end] = m_times[row];
    const QUuid loopID = m_rows.rows()[row].id;
    const double duration = m_engine.duration();
    const bool reversed = m_engine.isReversed();
    // Saved times are the music's, and musicTime maps them for the current direction. min and max
    // restore the order, because reversing swaps which end comes first.
    const double a = musicTime(start, duration, reversed);
    const double b = musicTime(end, duration, reversed);
    m_engine.setLoop(std::min(a, b), std::max(a, b));
    emit loopTaken(loopID);
    // loopTaken goes out before the in-use row and canSave are refreshed.
    noteEngineChanged();
}

bool SavedLoopList::takeLoop(const QUuid& loopID)
{
    const int row = m_rows.rowOf(loopID);
    if (row < 0)
        return false;
    takeRow(row);
    return true;
}

void SavedLoopList::apply(int row)
{
    if (row < 0 || row >= m_times.size())
        return;
    takeRow(row);
    // Jumps to the engine's loop start, which takeRow has just set.
    m_engine.seek(*m_engine.loopStart());
}

void SavedLoopList::rename(int row, const QString& name)
{
    if (row < 0 || row >= m_rows.count() || !m_memory)
        return;
    saveChange([&] { m_memory->renameLoop(m_rows.rows()[row].id, name); });
}

void SavedLoopList::remove(int row)
{
    if (row < 0 || row >= m_rows.count() || !m_memory)
        return;
    saveChange([&] { m_memory->deleteLoop(m_rows.rows()[row].id); });
}

void SavedLoopList::applyNext()
{
    const int count = m_rows.count();
    if (count == 0)
        return;
    const int current = m_rows.currentRow();
    // With three rows, no row in use gives row 0, and row 2 wraps to 0.
    apply(current < 0 ? 0 : (current + 1) % count);
}

void SavedLoopList::applyPrevious()
{
    const int count = m_rows.count();
    if (count == 0)
        return;
    const int current = m_rows.currentRow();
    // Adding count before the modulo keeps the result non-negative: current 0 of 3 gives (0 + 3 −
    // 1) % 3 = 2.
    apply(current < 0 ? count - 1 : (current + count - 1) % count);
}

} // namespace karvel
