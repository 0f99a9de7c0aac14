#pragma once

#include "shared/Json.h"
#include "shared/Timestamp.h"
#include "store/RecordStore.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace karvel {

// The player's speed range, in percent.
inline constexpr double kMinimumSpeedPercent = 25;
inline constexpr double kMaximumSpeedPercent = 400;

// Raises the speed by stepPercent every everyPasses passes, from startPercent up to targetPercent.
struct SpeedTrainer {
    bool enabled = false;
    double startPercent = 70;
    double stepPercent = 5;
    int everyPasses = 2;
    double targetPercent = 100;

    bool operator==(const SpeedTrainer&) const = default;
};

// How a loop is drilled: one record per saved loop (drillOptionsIDFor) and one per song for the
// current A–B (songDrillOptionsIDFor).
struct DrillOptions {
    QUuid id;
    QUuid trackID;
    // The saved loop; none for the song's current A–B.
    std::optional<QUuid> loopID;
    // 0 plays the loop without end.
    int repeats = 0;
    // One of afterDrillKeys(): what follows the last repeat.
    QString after = QStringLiteral("stop");
    double gapSeconds = 0;
    // The gap sounds the loop's echo instead of silence.
    bool echoGap = false;
    int countInClicks = 0;
    bool countInFirstOnly = true;
    // 0 counts in at the song's tempo.
    double countInBpm = 0;
    SpeedTrainer trainer;
    Timestamp modifiedAt;

    bool operator==(const DrillOptions&) const = default;
};

struct RoutineStep {
    QUuid loopID;
    int repeats = 1;
    double speedPercent = 100;

    bool operator==(const RoutineStep&) const = default;
};

// Saved loops of one song played one after another.
struct Routine {
    QUuid id;
    QUuid trackID;
    QString name;
    QList<RoutineStep> steps;
    Timestamp modifiedAt;

    bool operator==(const Routine&) const = default;
};

// What one loop saw on one day: none for the song's current A–B.
struct LoopPractice {
    std::optional<QUuid> loopID;
    int passes = 0;
    // The fastest pass, in percent; 0 before the first.
    double bestSpeedPercent = 0;

    bool operator==(const LoopPractice&) const = default;
};

// The practice of one song on one day on one machine (practiceDayIDFor): each machine writes
// only its own, so the time two machines logged the same day adds up instead of one winning.
struct PracticeDay {
    QUuid id;
    QUuid trackID;
    QDate date;
    QUuid deviceID;
    double secondsPractised = 0;
    QList<LoopPractice> loops;
    Timestamp modifiedAt;

    bool operator==(const PracticeDay&) const = default;
};

QUuid drillOptionsIDFor(const QUuid& loopID);
QUuid songDrillOptionsIDFor(const QUuid& trackID);
QUuid practiceDayIDFor(const QUuid& trackID, const QDate& date, const QUuid& deviceID);

const QStringList& afterDrillKeys();

// The ranges the drill accepts.
inline constexpr double kMaximumGapSeconds = 10;
inline constexpr int kMaximumCountInClicks = 8;
inline constexpr double kMinimumCountInBpm = 20;
inline constexpr double kMaximumCountInBpm = 300;
inline constexpr double kSecondsPerDay = 86400;

// Each throws karvel::Error naming the first value outside what the player accepts.
void requireValidDrillOptions(const DrillOptions& options);
void requireValidRoutine(const Routine& routine);
void requireValidPracticeDay(const PracticeDay& day);

// drill-options.json, routines.json and practice-log.json, with their tombstones.
RecordFormat<DrillOptions> drillOptionsRecordFormat();
RecordFormat<Routine> routineRecordFormat();
RecordFormat<PracticeDay> practiceDayRecordFormat();

json::Ordered encodeDrillOptions(const DrillOptions& options);
json::Ordered encodeRoutine(const Routine& routine);
json::Ordered encodePracticeDay(const PracticeDay& day);

} // namespace karvel
