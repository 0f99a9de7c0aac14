/*
 * Tests for the practice logger. A fixture gives it a clock the test sets by hand and a real
 * PracticeMemory folder to write into. Each test plays seconds, reports loop passes and stops. It
 * then reads the day totals back to check seconds, passes and how often the store was written.
 */
#include "practice/PracticeLogger.h"
#include "practice/PracticeMemory.h"
#include "shared/Error.h"
#include "shared/Uuid.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace karvel;

namespace {

// A logger on a clock the test moves.
struct LoggerOnClock {
    // The logger's clock reads `now` through `this`, so `now` and `song` must stay declared above
    // `logger`. Members are built in declaration order, and the clock must never read an unset
    // time.
    explicit LoggerOnClock(const char* name, QDateTime start)
        : folder(test::TestEnvironment::instance().makeFolder(QString::fromLatin1(name)))
        , memory(folder)
        , now(std::move(start))
        , logger(memory, [this] { return now; })
    {
        logger.setTrack(song);
    }

    // Moves the clock one second at a time, ticking as the player's timer would.
    void play(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            now = now.addSecs(1);
            logger.tick();
        }
    }

    QList<PracticeMemory::PracticeTotal> days() const { return memory.practiceDays(song, now.date(), 30); }

    QString folder;
    PracticeMemory memory;
    QDateTime now;
    QUuid song = makeUuid();
    PracticeLogger logger;
};

} // namespace

TEST(PracticeLogger, TenMinutesOfLoopPracticeLogSixHundredSecondsAndEveryPass)
{
    LoggerOnClock run("logger-ten-minutes", QDateTime(QDate(2026, 12, 14), QTime(20, 0)));
    const QUuid verse = makeUuid();
    run.logger.setPlaying(true);
    // After 29 one-second ticks nothing is stored yet. The 30th tick writes a day of 30 seconds,
    // and the next 29 ticks leave that record's modification time as it was.
    run.play(29);
    EXPECT_TRUE(run.memory.practiceLogStore().records().isEmpty()) << "not written on every tick";
    run.play(1);
    ASSERT_EQ(run.days().size(), 1);
    EXPECT_EQ(run.days().first().seconds, 30);
    const Timestamp firstWrite = run.memory.practiceLogStore().records().first().modifiedAt;
    run.play(29);
    EXPECT_EQ(run.memory.practiceLogStore().records().first().modifiedAt, firstWrite);

    for (int pass = 0; pass < 47; ++pass) {
        run.play(11);
        // Lengths are 70 for passes 0 to 4, then 75, and so on. Pass 46 gives 70 + 9 × 5 = 115,
        // both the last and the largest, so the day expects 47 passes and 115.
        run.logger.passEnded(verse, 70 + pass / 5 * 5);
    }
    // 600 − 59 − 517 = 24 seconds brings played time to exactly 600. The 999 ms before stopping
    // count; the hour after stopping does not.
    run.play(600 - 59 - 47 * 11);
    run.now = run.now.addMSecs(999);
    run.logger.setPlaying(false);
    run.now = run.now.addSecs(3600);
    run.logger.tick();
    run.logger.passEnded(std::nullopt, 100);
    run.logger.flush();

    const auto days = PracticeMemory(run.folder).practiceDays(run.song, run.now.date(), 1);
    ASSERT_EQ(days.size(), 1);
    EXPECT_NEAR(days.first().seconds, 600.999, 1e-9) << "stopped time not counted";
    // The pass reported after stopping, with no loop, is still kept as its own entry.
    EXPECT_EQ(days.first().loops, (QList<LoopPractice>{{verse, 47, 115}, {std::nullopt, 1, 100}}));
    EXPECT_EQ(run.memory.practiceLogStore().records().size(), 1);
}

TEST(PracticeLogger, TimeAcrossMidnightIsSplitBetweenTheTwoDays)
{
    const QDate sunday(2026, 12, 13);
    // From 23:55:00.500, 330 seconds run to 00:00:30.500: 299.5 seconds fall on Sunday and 30.5 on
    // Monday. Each pass lands on the day it ended.
    LoggerOnClock run("logger-midnight", QDateTime(sunday, QTime(23, 55, 0, 500)));
    const QUuid verse = makeUuid();
    run.logger.setPlaying(true);
    run.play(200);
    run.logger.passEnded(verse, 80);
    run.play(130);
    run.logger.passEnded(verse, 90);
    run.logger.setPlaying(false);

    const auto days = run.days();
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(days[0], (PracticeMemory::PracticeTotal{sunday, 299.5, {{verse, 1, 80}}}));
    EXPECT_EQ(days[1], (PracticeMemory::PracticeTotal{sunday.addDays(1), 30.5, {{verse, 1, 90}}}));
}

TEST(PracticeLogger, ASongChangeWritesTheOldSongsTimeToIt)
{
    LoggerOnClock run("logger-song-change", QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    const QUuid next = makeUuid();
    run.logger.setPlaying(true);
    run.play(12);
    run.logger.passEnded(std::nullopt, 100);
    // Switching songs stores the 12 seconds and the pass under the first song; the next 5 seconds
    // go to the new one.
    run.logger.setTrack(next);
    run.play(5);
    run.logger.setPlaying(false);
    // This pass, after the switch and the stop, throws Error and adds no loop to either song.
    EXPECT_THROW(run.logger.passEnded(std::nullopt, 24), Error);

    EXPECT_EQ(run.days().first().seconds, 12);
    EXPECT_EQ(run.days().first().loops.size(), 1);
    const auto nextDays = run.memory.practiceDays(next, run.now.date(), 1);
    ASSERT_EQ(nextDays.size(), 1);
    EXPECT_EQ(nextDays.first().seconds, 5);
    EXPECT_TRUE(nextDays.first().loops.isEmpty());
}
