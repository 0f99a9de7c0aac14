#pragma once

#include "practice/DrillRecords.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <optional>

namespace karvel {

class PracticeMemory;

// Turns what the player reports (playing or not, a pass of a loop ended) into the practice log:
// seconds are counted to the millisecond while playing and split at midnight between the two
// days, and written at most every kWriteInterval while playing, and when playing stops or the
// song changes; never on every tick. Main thread only.
class PracticeLogger : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    static constexpr qint64 kWriteIntervalMs = 30'000;

    explicit PracticeLogger(PracticeMemory& memory, Clock clock = &QDateTime::currentDateTime, QObject* parent = nullptr);
    // Writes what is still pending.
    ~PracticeLogger() override;

    // The song whose practice follows; what the previous one had pending is written first.
    void setTrack(const QUuid& trackID);
    void setPlaying(bool playing);
    // A pass of the loop (none: the current A–B) ended at that speed, in percent.
    void passEnded(const std::optional<QUuid>& loopID, double speedPercent);
    // Counts the time played up to now, and writes when kWriteIntervalMs have passed since the
    // last write; the timer calls it while playing.
    void tick();
    // Writes what is pending now.
    void flush();

signals:
    // A write failed; what it held stays pending for the next one.
    void writeFailed(const QString& message);

private:
    struct Pending {
        qint64 milliseconds = 0;
        QList<LoopPractice> loops;
    };

    void countUntil(const QDateTime& now);

    PracticeMemory& m_memory;
    Clock m_clock;
    QTimer m_timer;
    QUuid m_trackID;
    bool m_playing = false;
    // Since when the time played is counted.
    QDateTime m_countedUntil;
    QDateTime m_lastWrite;
    QMap<QDate, Pending> m_pending;
};

} // namespace karvel
