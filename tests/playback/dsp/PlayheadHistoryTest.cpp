/*
 * Tests PlayheadHistory. Marks are recorded as output frame, source position, speed and serial,
 * and positionAt answers with the newest mark at or before the asked frame, extrapolating the
 * position at that mark's speed. Its history is bounded: once many marks are recorded, the oldest
 * no longer answer.
 */
#include "playback/dsp/PlayheadHistory.h"

#include <gtest/gtest.h>

namespace karvel::dsp {
namespace {

TEST(PlayheadHistory, LooksUpTheMarkThatCoversAFrameAndExtrapolatesAtItsSpeed)
{
    PlayheadHistory history;
    // An empty history has no answer for any frame.
    EXPECT_FALSE(history.positionAt(0).has_value());
    history.record({0, 1000.0, 1.0, 1});
    history.record({512, 1512.0, 0.5, 1});
    // Position and serial change at frame 1024, as after a seek. Later frames extrapolate from
    // here, not from the earlier marks.
    history.record({1024, 200.0, 2.0, 2}); // a jump

    const struct {
        FramePosition frame;
        double position;
        std::uint64_t serial;
    } cases[]{{0, 1000.0, 1}, {100, 1100.0, 1}, {512, 1512.0, 1}, {612, 1562.0, 1}, {1023, 1767.5, 1}, {1034, 220.0, 2}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.frame);
        const auto mark = history.positionAt(testCase.frame);
        ASSERT_TRUE(mark.has_value());
        EXPECT_DOUBLE_EQ(mark->position, testCase.position);
        EXPECT_EQ(mark->serial, testCase.serial);
    }
}

TEST(PlayheadHistory, ForgetsMarksOlderThanItCanHold)
{
    PlayheadHistory history;
    for (FramePosition i = 0; i < 5000; ++i)
        history.record({i * 10, double(i), 0.1, 1});
    EXPECT_FALSE(history.positionAt(5).has_value());
    // The last mark is at frame 49990 with position 4999, so frame 49995 gives 4999 + 5 × 0.1 =
    // 4999.5; frame 5 predates the marks still held.
    EXPECT_DOUBLE_EQ(history.positionAt(49995)->position, 4999.5);
}

} // namespace
} // namespace karvel::dsp
