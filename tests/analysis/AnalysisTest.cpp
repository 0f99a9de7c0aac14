#include "analysis/BarChords.h"
#include "analysis/BeatTracker.h"
#include "analysis/KeyEstimator.h"
#include "analysis/MusicalKey.h"
#include "analysis/SongAnalysis.h"
#include "analysis/SpectralPeaks.h"
#include "analysis/TuningEstimator.h"
#include "shared/Error.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

using namespace karvel;
using namespace karvel::analysis;

namespace karvel::analysis {

void PrintTo(const Triad& triad, std::ostream* out)
{
    *out << triad.root << (triad.minor ? "m" : "");
}

} // namespace karvel::analysis

namespace {

constexpr double rate = analysisRate;

double noteHz(double midiNote, double tuningCents = 0)
{
    return 440.0 * std::pow(2.0, (midiNote - 69 + tuningCents / 100) / 12);
}

// A note with four harmonics, as an instrument has, faded in and out over 10 ms.
void addNote(std::vector<float>& samples, double start, double seconds, double frequency, double amplitude)
{
    const std::size_t first = std::size_t(start * rate);
    const std::size_t count = std::min(std::size_t(seconds * rate), samples.size() - std::min(samples.size(), first));
    const double fade = 0.01 * rate;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        const double envelope = std::min({1.0, double(i) / fade, double(count - i) / fade});
        double value = 0;
        for (int harmonic = 1; harmonic <= 4; ++harmonic)
            value += std::sin(2 * std::numbers::pi * frequency * harmonic * t) / harmonic;
        samples[first + i] += float(amplitude * envelope * value);
    }
}

// A decaying burst of a high tone: a click on the beat.
void addClick(std::vector<float>& samples, double start, double amplitude)
{
    const std::size_t first = std::size_t(start * rate);
    for (std::size_t i = 0; i < std::size_t(0.03 * rate) && first + i < samples.size(); ++i) {
        const double t = double(i) / rate;
        samples[first + i] += float(amplitude * std::exp(-t * 120) * std::sin(2 * std::numbers::pi * 2000 * t));
    }
}

// Triads as (root note, minor?), one a bar.
struct Chord {
    int root;
    bool minor;
};

void addChord(std::vector<float>& samples, double start, double seconds, const Chord& chord)
{
    addNote(samples, start, seconds, noteHz(chord.root - 24), 0.12);
    for (const int step : {0, chord.minor ? 3 : 4, 7})
        addNote(samples, start, seconds, noteHz(chord.root + step), 0.06);
}

// Clicks on every beat, softer ones between them when `offbeat` is above 0, over chords that
// change at every bar: the bars show where the sound changes.
std::vector<float> clickTrack(double bpm, int beatsPerBar, double seconds, double offbeat = 0)
{
    std::vector<float> samples(std::size_t(seconds * rate));
    const std::vector<Chord> chords = {{60, false}, {65, false}, {67, false}, {69, true}};
    const double beat = 60 / bpm;
    for (int i = 0; i * beat < seconds; ++i) {
        addClick(samples, i * beat, 0.5);
        if (offbeat > 0)
            addClick(samples, (i + 0.5) * beat, offbeat);
        if (i % beatsPerBar == 0)
            addChord(samples, i * beat, beat * beatsPerBar, chords[std::size_t(i / beatsPerBar) % chords.size()]);
    }
    return samples;
}

double distanceToGrid(double time, double period)
{
    const double phase = std::fmod(time, period);
    return std::min(phase, period - phase);
}

// Slow songs with their eighth notes heard and fast ones are counted in their beats, not at the
// tempo the tracker prefers.
TEST(BeatTrackerTest, FollowsClicksAtTheirTempoAndFindsTheBarsWhereTheChordsChange)
{
    const struct {
        double bpm;
        int beatsPerBar;
        double offbeat;
    } cases[] = {{90, 4, 0}, {142, 4, 0}, {120, 3, 0}, {62, 4, 0.12}, {192, 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, " << c.beatsPerBar << " beats a bar");
        const BeatGrid grid = trackBeats(clickTrack(c.bpm, c.beatsPerBar, 24, c.offbeat), rate, c.beatsPerBar);
        EXPECT_NEAR(grid.bpm, c.bpm, c.bpm * 0.02);
        const double beat = 60 / c.bpm;
        int beatsAfterSettling = 0;
        for (const double time : grid.beats) {
            if (time < 2)
                continue;
            ++beatsAfterSettling;
            EXPECT_LT(distanceToGrid(time, beat), 0.04) << "beat at " << time;
        }
        EXPECT_GE(beatsAfterSettling, int((24 - 2) / beat) - 2);
        int onBarLines = 0;
        int downbeatsAfterSettling = 0;
        for (const double time : grid.downbeats) {
            if (time < 2)
                continue;
            ++downbeatsAfterSettling;
            onBarLines += distanceToGrid(time, beat * c.beatsPerBar) < 0.04;
        }
        EXPECT_GE(downbeatsAfterSettling, 3);
        EXPECT_GE(onBarLines, downbeatsAfterSettling * 8 / 10);
    }
}

// A slow 6/8 as it is often played: the bass and a loud click on each of the two beats of a bar,
// the chord on the two eighth notes after it, a soft click on every eighth. The tracker would
// rather follow the eighths.
TEST(BeatTrackerTest, CountsASlowSixEightInItsDottedQuarters)
{
    for (const double bpm : {56.0, 64.0, 72.0}) {
        SCOPED_TRACE(testing::Message() << bpm << " BPM");
        const double beat = 60 / bpm;
        const double eighth = beat / 3;
        std::vector<float> samples(std::size_t(30 * rate));
        const std::vector<Chord> chords = {{60, false}, {65, false}, {67, false}, {57, true}};
        for (int i = 0; i * eighth < 30; ++i) {
            const Chord& chord = chords[std::size_t(i / 6) % chords.size()];
            addClick(samples, i * eighth, i % 3 == 0 ? 0.5 : 0.15);
            if (i % 3 == 0) {
                addNote(samples, i * eighth, eighth, noteHz(chord.root - 24), 0.15);
            } else {
                for (const int step : {0, chord.minor ? 3 : 4, 7})
                    addNote(samples, i * eighth, eighth * 0.8, noteHz(chord.root + step), 0.05);
            }
        }
        const BeatGrid grid = trackBeats(samples, rate, 2, true);
        EXPECT_NEAR(grid.bpm, bpm, bpm * 0.02);
        int offTheBeat = 0;
        for (const double time : grid.beats)
            offTheBeat += time > 2 && distanceToGrid(time, beat) > 0.04;
        EXPECT_EQ(offTheBeat, 0);
    }
}

// A grid of whole bars of `beatsPerBar` beats at `bpm` from the first beat at 0 up to the last.
BeatGrid steadyGrid(double bpm, int beatsPerBar, int bars)
{
    BeatGrid grid{bpm, {}, {}};
    for (int beat = 0; beat < bars * beatsPerBar; ++beat) {
        grid.beats.push_back(beat * 60 / bpm);
        if (beat % beatsPerBar == 0)
            grid.downbeats.push_back(grid.beats.back());
    }
    return grid;
}

// One chord a second, bar after bar: 240 BPM in four.
std::vector<float> chordsByTheBar(const std::vector<Chord>& chords)
{
    std::vector<float> samples(std::size_t(double(chords.size()) * rate));
    for (std::size_t bar = 0; bar < chords.size(); ++bar)
        addChord(samples, double(bar), 1, chords[bar]);
    return samples;
}

SongChords chordsOf(const std::vector<float>& samples, const BeatGrid& grid)
{
    return estimateChords(withoutBassThirds(findSpectralPeaks(samples, rate)), 0, grid);
}

TEST(BarChordsTest, NamesTheTriadOfEachBar)
{
    const std::vector<Chord> chords = {{60, false}, {69, true}, {65, false}, {67, false}, {62, true}, {64, true}, {70, false}, {66, true}};
    const std::vector<Triad> expected = {{0, false}, {9, true}, {5, false}, {7, false}, {2, true}, {4, true}, {10, false}, {6, true}};
    const SongChords song = chordsOf(chordsByTheBar(chords), steadyGrid(240, 4, 8));
    EXPECT_EQ(song.bars, expected);
    EXPECT_EQ(song.ending, (Triad{6, true}));
}

// The fifth harmonic of the bass is a major third above its root: a minor triad over a bass rich
// in overtones still reads as minor.
TEST(BarChordsTest, HearsAMinorTriadOverABassWithStrongOvertones)
{
    std::vector<float> samples(std::size_t(4 * rate));
    for (int bar = 0; bar < 4; ++bar) {
        for (int harmonic = 1; harmonic <= 6; ++harmonic)
            addNote(samples, bar, 1, noteHz(45) * harmonic, 0.15);
        for (const int note : {57, 60, 64})
            addNote(samples, bar, 1, noteHz(note), 0.04);
    }
    EXPECT_EQ(chordsOf(samples, steadyGrid(240, 4, 4)).bars, std::vector<Triad>(4, Triad{9, true}));
}

// The tracker seldom hears a song's first beat: a first bar that misses only that beat is a bar
// of the song, one that misses more a pickup. The tracker's last downbeat, where the song stops
// and only its ringing follows, starts no bar.
TEST(BarChordsTest, CountsTheFirstBarUnlessMoreThanItsFirstBeatIsUnheardAndLeavesOutTheRinging)
{
    const std::vector<Chord> chords = {{65, false}, {67, false}, {60, false}, {60, false}, {57, true}};
    const struct {
        int beatsPerBar;
        int unheardBeats;
        bool firstBarCounted;
    } cases[] = {{4, 1, true}, {4, 2, false}, {3, 1, true}, {3, 2, false}, {2, 1, true}, {2, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.beatsPerBar << " beats a bar, " << c.unheardBeats << " unheard");
        // A bar a second.
        BeatGrid grid = steadyGrid(60.0 * c.beatsPerBar, c.beatsPerBar, 4);
        grid.beats.erase(grid.beats.begin(), grid.beats.begin() + c.unheardBeats);
        grid.downbeats.erase(grid.downbeats.begin());
        grid.beats.push_back(4);
        grid.downbeats.push_back(4);
        std::vector<Triad> expected = {{5, false}, {7, false}, {0, false}, {0, false}};
        if (!c.firstBarCounted)
            expected.erase(expected.begin());
        EXPECT_EQ(chordsOf(chordsByTheBar(chords), grid).bars, expected);
    }
}

// Downbeats a beat late mix two chords in every bar; the last two beats still hold the chord the
// song ends on.
TEST(BarChordsTest, TakesTheEndingFromTheLastTwoBeatsWhereverTheBarsFall)
{
    const std::vector<Chord> chords = {{69, true}, {62, true}, {67, false}, {65, false}, {69, true}};
    BeatGrid grid = steadyGrid(240, 4, 5);
    for (double& downbeat : grid.downbeats)
        downbeat += 0.25;
    grid.downbeats.pop_back();
    const SongChords song = chordsOf(chordsByTheBar(chords), grid);
    EXPECT_EQ(song.ending, (Triad{9, true}));
    EXPECT_EQ(estimateChords({}, 0, grid).ending, std::nullopt);
}

TEST(KeyEstimatorTest, NamesTheKeyFromItsNotesAndItsChords)
{
    const struct {
        const char* name;
        std::vector<Chord> chords;
        MusicalKey key;
    } cases[] = {
        {"E: I IV V I", {{64, false}, {69, false}, {71, false}, {64, false}}, {4, KeyMode::major}},
        {"c: i iv V i", {{60, true}, {65, true}, {67, false}, {60, true}}, {0, KeyMode::minor}},
        {"Bb: ii V I I", {{60, true}, {65, false}, {70, false}, {70, false}}, {10, KeyMode::major}},
        {"f#: i iv V i", {{66, true}, {71, true}, {61, false}, {66, true}}, {6, KeyMode::minor}},
        // Never a raised seventh: the notes of Eb major, told apart by the chord it opens and ends on.
        {"c: i VI III VII", {{60, true}, {68, false}, {63, false}, {70, false}}, {0, KeyMode::minor}},
        // The notes of D major, but C major's chords resolving to G.
        {"G: I IV V I", {{67, false}, {60, false}, {62, false}, {67, false}}, {7, KeyMode::major}},
        {"a: i VII VI V", {{69, true}, {67, false}, {65, false}, {64, false}}, {9, KeyMode::minor}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Chord> song;
        for (int bar = 0; bar < 8; ++bar)
            song.push_back(c.chords[std::size_t(bar) % c.chords.size()]);
        // Songs come to rest on their tonic.
        song.push_back({60 + c.key.tonic, c.key.mode == KeyMode::minor});
        const std::vector<float> samples = chordsByTheBar(song);
        const BeatGrid grid = steadyGrid(240, 4, int(song.size()));
        const std::vector<SpectralPeak> notes = withoutBassThirds(findSpectralPeaks(samples, rate));
        EXPECT_EQ(estimateKey(notes, 0, estimateChords(notes, 0, grid)), c.key);
    }
}

TEST(KeyEstimatorTest, GoesByTheNotesAloneWithoutBars)
{
    std::vector<Chord> song;
    for (int bar = 0; bar < 8; ++bar)
        song.push_back(std::vector<Chord>{{64, false}, {69, false}, {71, false}, {64, false}}[std::size_t(bar) % 4]);
    EXPECT_EQ(estimateKey(findSpectralPeaks(chordsByTheBar(song), rate), 0, {}), (MusicalKey{4, KeyMode::major}));
    EXPECT_EQ(estimateKey({}, 0, {}), std::nullopt);
}

TEST(TuningEstimatorTest, MeasuresHowFarTheNotesSitFromA440)
{
    for (const double a : {440.0, 442.0, 430.0, 451.0, 415.3}) {
        SCOPED_TRACE(testing::Message() << "A = " << a << " Hz");
        const double cents = 1200 * std::log2(a / 440);
        std::vector<float> samples(std::size_t(6 * rate));
        const int melody[] = {57, 60, 64, 62, 69, 67};
        for (int i = 0; i < 6; ++i)
            addNote(samples, i, 1, noteHz(melody[i], cents), 0.3);
        const double measured = estimateTuningCents(findSpectralPeaks(samples, rate));
        // A quarter tone flat of A = 440 is as near the grid as a quarter tone sharp: the offset folds.
        const double folded = cents - 100 * std::round(cents / 100);
        EXPECT_NEAR(measured, folded, 1.0);
    }
}

TEST(MusicalKeyTest, SpellsTheTonicAsTheKeySignatureDoes)
{
    const struct {
        MusicalKey key;
        const char* name;
    } cases[] = {{{3, KeyMode::major}, "Eb"}, {{1, KeyMode::minor}, "C#"}, {{1, KeyMode::major}, "Db"},
                 {{8, KeyMode::minor}, "G#"}, {{10, KeyMode::minor}, "Bb"}, {{6, KeyMode::major}, "F#"}};
    for (const auto& c : cases)
        EXPECT_EQ(tonicName(c.key).toStdString(), c.name);
}

class SongAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = test::TestEnvironment::instance().makeFolder(QString::fromLatin1(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    QString m_folder;
};

TEST_F(SongAnalysisTest, RefusesASilentOrTooShortFileNamingIt)
{
    const QString silent = test::makeTone(m_folder, QStringLiteral("silent.wav"), {.seconds = 10, .amplitude = 0});
    const QString brief = test::makeTone(m_folder, QStringLiteral("brief.wav"), {.seconds = 3});
    for (const QString& path : {silent, brief}) {
        try {
            analyzeSong(path);
            ADD_FAILURE() << "analysed " << path.toStdString();
        } catch (const Error& error) {
            EXPECT_TRUE(error.description().contains(path)) << error.description().toStdString();
        }
    }
}

TEST_F(SongAnalysisTest, DecodesAStereoFileToMonoAtTheAnalysisRate)
{
    // Clicks at 132 BPM, a bar of four a chord, at 44.1 kHz in both channels.
    const QString path = m_folder + QStringLiteral("/clicks.wav");
    test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("aevalsrc=0.5*exp(-120*mod(t\\,60/132))*sin(2*PI*2000*t)"
                                    "+0.2*sin(2*PI*261.63*pow(2\\,floor(mod(t*132/240\\,4))/12*2)*t):s=44100:d=15"),
                     QStringLiteral("-ac"), QStringLiteral("2"), path});
    const SongAnalysis song = analyzeSong(path);
    EXPECT_NEAR(song.grid.bpm, 132, 132 * 0.02);
    EXPECT_NEAR(song.tuningCents, 0, 3);
}

} // namespace
