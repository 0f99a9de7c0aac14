/*
 * Accumulates practice time and loop passes per calendar day while a song plays, and hands them to
 * PracticeMemory::logPractice. setPlaying starts and stops a timer whose tick counts time and
 * writes once kWriteIntervalMs have passed. setTrack, stopping play and destruction each count up
 * to now and then flush. Pending totals live in a map keyed by date, so time crossing midnight and
 * passes of several loops wait together until written. A failed write leaves its entry in the map
 * for the next flush.
 */
#include "practice/PracticeLogger.h"

#include "practice/PracticeMemory.h"
#include "practice/PracticeRecords.h"
#include "shared/Error.h"

#include <algorithm>

namespace karvel {

PracticeLogger::PracticeLogger(PracticeMemory& memory, Clock clock, QObject* parent)
    : QObject(parent)
    , m_memory(memory)
    , m_clock(std::move(clock))
{
    // Several ticks per write: a timer may fire a little early, which must not skip a write.
    m_timer.setInterval(int(kWriteIntervalMs / 6));
    connect(&m_timer, &QTimer::timeout, this, &PracticeLogger::tick);
}

PracticeLogger::~PracticeLogger()
{
    // Time played up to now is counted before the last write, so destruction loses nothing.
    if (m_playing)
        countUntil(m_clock());
    flush();
}

void PracticeLogger::setTrack(const QUuid& trackID)
{
    if (trackID == m_trackID)
        return;
    // The old song's time is counted and written before the ID changes, so none of it lands on the
    // new song.
    if (m_playing)
        countUntil(m_clock());
    flush();
    // What could not be written belongs to the old song and is not put on the new one.
    m_pending.clear();
    m_trackID = trackID;
}

void PracticeLogger::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    const QDateTime now = m_clock();
    if (playing) {
        // Counting starts at now, so the time spent paused is never counted.
        m_countedUntil = now;
        m_lastWrite = now;
        m_timer.start();
    } else {
        countUntil(now);
        m_timer.stop();
    }
    m_playing = playing;
    if (!playing)
        flush();
}

void PracticeLogger::passEnded(const std::optional<QUuid>& loopID, double speedPercent)
{
    // A speed outside the player's range is rejected before anything is recorded.
    requireWithin(speedPercent, kMinimumSpeedPercent, kMaximumSpeedPercent, QStringLiteral("speedPercent"));
    const QDateTime now = m_clock();
    // A pass is filed under the day it ended; repeated passes of one loop add up and keep the
    // fastest speed.
    QList<LoopPractice>& loops = m_pending[now.date()].loops;
    for (LoopPractice& loop : loops) {
        if (loop.loopID == loopID) {
            ++loop.passes;
            loop.bestSpeedPercent = std::max(loop.bestSpeedPercent, speedPercent);
            return;
        }
    }
    loops.append({loopID, 1, speedPercent});
}

void PracticeLogger::tick()
{
    if (!m_playing)
        return;
    const QDateTime now = m_clock();
    countUntil(now);
    if (m_lastWrite.msecsTo(now) >= kWriteIntervalMs) {
        m_lastWrite = now;
        flush();
    }
}

void PracticeLogger::countUntil(const QDateTime& now)
{
    // A clock set back counts nothing rather than a negative time.
    while (m_countedUntil < now) {
        // Time is split at each midnight: counting from 23:59:30 to 00:00:20 adds 30000 ms to the
        // first day and 20000 ms to the next.
        const QDateTime midnight = m_countedUntil.date().addDays(1).startOfDay();
        const QDateTime end = std::min(now, midnight);
        m_pending[m_countedUntil.date()].milliseconds += m_countedUntil.msecsTo(end);
        m_countedUntil = end;
    }
    // Covers the clock set back, where the loop does not run: counting resumes from the new now.
    m_countedUntil = now;
}

void PracticeLogger::flush()
{
    // With no song there is nowhere to write, so pending time is dropped.
    if (m_trackID.isNull()) {
        m_pending.clear();
        return;
    }
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // Days with neither time nor passes are removed without a write.
        if (it->milliseconds == 0 && it->loops.isEmpty()) {
            it = m_pending.erase(it);
            continue;
        }
        try {
            // Pending milliseconds become seconds: 45000 ms is logged as 45.0.
            m_memory.logPractice(m_trackID, it.key(), double(it->milliseconds) / 1000, it->loops);
            it = m_pending.erase(it);
        } catch (const Error& error) {
            emit writeFailed(error.description());
            // The failed day stays pending and the remaining days are still tried.
            ++it;
        }
    }
}

} // namespace karvel
