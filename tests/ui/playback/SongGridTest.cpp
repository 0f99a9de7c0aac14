/*
 * Checks the pure helpers behind the playback song grid against fixed numbers. These cover the
 * tempo and key texts, the key a pitch shift lands on, the pitch that cancels a track's tuning
 * against A440, loop passages snapped, moved and scaled on a beat grid, and the lines a waveform
 * grid draws. The loop tests share steadySong, a grid of evenly spaced beats and bars, so every
 * expected passage can be worked out by hand.
 */
#include "ui/playback/SongGrid.h"
#include "ui/playback/WaveformView.h"

#include <gtest/gtest.h>

namespace karvel {
namespace {

TEST(SongGridText, TempoKeyAndTheKeyThePitchShiftMakes)
{
    // 119.6 rounds to 120, and a tempo of 0 gives no text at all.
    EXPECT_EQ(tempoText(119.6), QStringLiteral("♩=120"));
    EXPECT_EQ(tempoText(0), QString());
    const struct {
        int tonic;
        bool minor;
        const char* name;
    } keys[] = {{3, false, "E♭メジャー"}, {1, true, "C♯マイナー"}, {11, false, "Bメジャー"}, {9, true, "Aマイナー"}};
    for (const auto& key : keys)
        EXPECT_EQ(keyName(key.tonic, key.minor), QString::fromUtf8(key.name)) << key.name;

    // Tonics count semitones from C, so E♭ is 3. Adding 2 gives 5, which is F. Taking away 4 gives
    // -1, which wraps to 11, B. For C minor, 0 + 13 wraps to 1, C♯.
    EXPECT_EQ(shiftedKeyText(3, false, 2), QStringLiteral("+2半音 → Fメジャー"));
    EXPECT_EQ(shiftedKeyText(3, false, -4), QStringLiteral("-4半音 → Bメジャー"));
    EXPECT_EQ(shiftedKeyText(0, true, 13), QStringLiteral("+13半音 → C♯マイナー"));
    // A shift of 0.3 is less than a semitone, so no key change is shown.
    EXPECT_EQ(shiftedKeyText(3, false, 0.3), QString()) << "a fine tuning is no shift";
}

TEST(SongGridText, A440CancelsTheTuningAndKeepsTheWholeSemitones)
{
    // With a tuning of 23 cents the pitch becomes -0.23 semitones. A pitch of 2 with -14.4 cents
    // keeps the whole 2 and becomes 2.14. A pitch of 1.77 already equals 2 - 0.23, so it stays.
    EXPECT_DOUBLE_EQ(pitchForA440(0, 23), -0.23);
    EXPECT_DOUBLE_EQ(pitchForA440(2, -14.4), 2.14);
    EXPECT_DOUBLE_EQ(pitchForA440(1.77, 23), 1.77) << "already aligned";
}

// Beats every 0.5 s from 1 s, a bar every four (bars at 1, 3, 5, 7 s).
TrackAnalysis steadySong()
{
    TrackAnalysis analysis;
    for (int i = 0; i < 16; ++i) {
        analysis.beats.push_back(1 + 0.5 * i);
        // downbeats stores indices into beats (0, 4, 8, 12), not times.
        if (i % 4 == 0)
            analysis.downbeats.push_back(i);
    }
    return analysis;
}

TEST(SongGridLoop, SnapsMovesHalvesAndDoublesOnTheGrid)
{
    const TrackAnalysis song = steadySong();
    // 1.2 snaps to the beat at 1.0 and 2.8 to the beat at 3.0.
    EXPECT_EQ(snappedToBeats({1.2, 2.8}, song.beats), (LoopPassage{1.0, 3.0}));
    // Both ends would snap to 2.0, so the end is pushed one beat on, to 2.5.
    EXPECT_EQ(snappedToBeats({1.9, 2.1}, song.beats), (LoopPassage{2.0, 2.5})) << "never shorter than a beat";

    // A bar lasts 2 s here, so both ends move by 2.
    EXPECT_EQ(movedByBars({3.0, 5.0}, song, 1, 10), (LoopPassage{5.0, 7.0}));
    // 3.25 is off the beat and keeps its offset: 3.25 - 2 = 1.25.
    EXPECT_EQ(movedByBars({3.25, 4.5}, song, -1, 10), (LoopPassage{1.25, 2.5}));
    EXPECT_EQ(movedByBars({1.0, 3.0}, song, -1, 10), std::nullopt) << "no bar before the first";
    // One bar on would end at 9, past the length of 8.5.
    EXPECT_EQ(movedByBars({5.0, 7.0}, song, 1, 8.5), std::nullopt) << "not past the end";

    // Halving and doubling keep the start and change the length: 2 s becomes 1 s or 4 s.
    EXPECT_EQ(scaled({1.0, 3.0}, song.beats, 0.5, 10), (LoopPassage{1.0, 2.0}));
    EXPECT_EQ(scaled({1.0, 3.0}, song.beats, 2, 10), (LoopPassage{1.0, 5.0}));
    // Half of a 0.5 s loop is shorter than one beat.
    EXPECT_EQ(scaled({1.0, 1.5}, song.beats, 0.5, 10), std::nullopt) << "a beat is the shortest";
}

TEST(Waveform, TheGridShowsBeatsWhereThereIsRoomAndNumbersTheBars)
{
    const QList<double> beats{0.1, 0.2, 0.3, 0.4, 0.5};
    const QList<int> bars{1, 0, 0, 2, 0};
    // At a width of 1000, x is the beat time times the width, so the third beat at 0.3 lands at
    // 300. A non-zero entry in bars marks a bar line and gives its number.
    const QList<WaveformGridLine> wide = waveformGridLines(beats, bars, 1000);
    ASSERT_EQ(wide.size(), 5);
    EXPECT_EQ(wide[0].barNumber, 1);
    EXPECT_TRUE(wide[3].isBar);
    EXPECT_EQ(wide[3].barNumber, 2);
    EXPECT_DOUBLE_EQ(wide[2].x, 300);

    // At a width of 30 the beats are only 3 px apart, so just the two bar lines are kept. The
    // second one, 9 px along, gets no number.
    const QList<WaveformGridLine> narrow = waveformGridLines(beats, bars, 30);
    ASSERT_EQ(narrow.size(), 2) << "beats 3 px apart: bars only";
    EXPECT_EQ(narrow[0].barNumber, 1);
    EXPECT_EQ(narrow[1].barNumber, 0) << "no room for a second number";
}

} // namespace
} // namespace karvel
