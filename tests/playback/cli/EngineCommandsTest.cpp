/*
 * Runs the command-line program end to end. Each test writes an input file, starts the executable
 * at KARVEL_CLI_PATH as a child process and decodes what it wrote. The fixture writes a one-second
 * stereo float WAV at 44100 Hz. render runs the render command on inputPath into out.wav and
 * decodes the result, so a test that reassigns inputPath renders its own file. Most checks compare
 * samples bit for bit with the input; others measure tone frequency, click positions or lengths.
 * The refusal tests check the exit code and error text, and that no output file appears.
 */
#include "../dsp/SignalTools.h"
#include "MediaFixtures.h"
#include "TestEnvironment.h"
#include "playback/WavWriter.h"
#include "media/MediaServices.h"
#include "shared/Json.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace karvel::playback {
namespace {

// Outcome of one run: exitCode stays -1 when the process does not finish within two minutes,
// output keeps the raw standard output bytes for JSON parsing, and errors holds the decoded error
// text.
struct CliRun {
    int exitCode = -1;
    QByteArray output;
    QString errors;
};

CliRun runCli(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(KARVEL_CLI_PATH), arguments);
    CliRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

class RenderCommand : public ::testing::Test {
protected:
    static constexpr int kRate = 44100;

    void SetUp() override
    {
        folder = karvel::test::TestEnvironment::instance().makeFolder(QStringLiteral("render-command"));
        input.left.resize(kRate);
        input.right.resize(kRate);
        for (size_t i = 0; i < size_t(kRate); ++i) {
            input.left[i] = 0.4f * float(std::sin(double(i) * 0.031));
            // Left is a 0.4 sine; right is a 0.3 sine with a single 0.9 sample at frame 30000,
            // about 0.68 s in. That sample is the file's peak, and the peaks test looks for it.
            input.right[i] = i == 30000 ? 0.9f : 0.3f * float(std::sin(double(i) * 0.017 + 1.0));
        }
        inputPath = folder + QStringLiteral("/in.wav");
        writeStereoFloatWav(inputPath, input, kRate);
    }

    // Every call writes the same out.wav, so each render replaces the one before it; a failing run
    // is reported with its error text, but decoding still goes ahead.
    media::AudioBuffer render(const QStringList& options)
    {
        const QString out = folder + QStringLiteral("/out.wav");
        const CliRun run = runCli(QStringList{QStringLiteral("render"), inputPath, out} + options);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return media::decodeAudio(out);
    }

    QString folder;
    QString inputPath;
    dsp::StereoBuffer input;
};

TEST_F(RenderCommand, WritesExactlyTheSamplesOfTheBufferEffectsFromAToB)
{
    const size_t first = 11025;
    const size_t count = 22050;
    float peak = 0;
    for (size_t i = 0; i < size_t(kRate); ++i)
        peak = std::max({peak, std::fabs(input.left[i]), std::fabs(input.right[i])});
    // The normalise gain is 1 over the file's peak, capped at 20; here the peak is the 0.9 sample,
    // so the gain is about 1.111.
    const float gain = std::min(20.0f, 1.0f / peak);
    // Expected value per frame and channel. Vocal cancel puts half the left-minus-right difference
    // on both channels, and left or right only copies one side to both. In the reversed case,
    // frame i maps to kRate - 1 - i: the 0.25 to 0.75 s window is centred on the one-second file,
    // so mirroring the whole file is the same as playing the passage from B back to A.
    const struct {
        const char* name;
        QStringList options;
        std::function<float(size_t frame, int channel)> expected;
    } cases[]{
        {"plain", {}, [&](size_t i, int c) { return c == 0 ? input.left[i] : input.right[i]; }},
        {"vocal cancel", {QStringLiteral("--vocal-cancel")}, [&](size_t i, int) { return (input.left[i] - input.right[i]) * 0.5f; }},
        {"left only", {QStringLiteral("--channel"), QStringLiteral("left")}, [&](size_t i, int) { return input.left[i]; }},
        {"right only", {QStringLiteral("--channel"), QStringLiteral("right")}, [&](size_t i, int) { return input.right[i]; }},
        {"normalised", {QStringLiteral("--normalize")}, [&](size_t i, int c) { return (c == 0 ? input.left[i] : input.right[i]) * gain; }},
        {"reversed", {QStringLiteral("--reverse")},
         [&](size_t i, int c) { return c == 0 ? input.left[size_t(kRate) - 1 - i] : input.right[size_t(kRate) - 1 - i]; }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const media::AudioBuffer out =
            render(testCase.options + QStringList{QStringLiteral("--from"), QStringLiteral("0.25"), QStringLiteral("--to"), QStringLiteral("0.75")});
        ASSERT_EQ(out.channelCount(), 2);
        ASSERT_EQ(out.frameCount(), media::FrameCount(count));
        // Plain float equality: these effects must reproduce the expected arithmetic exactly.
        for (int c = 0; c < 2; ++c) {
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(out.channels[size_t(c)][i], testCase.expected(first + i, c)) << "frame " << i << " channel " << c;
        }
    }
}

// The times are the music's: reversed, the same passage is heard from B back to A.
TEST_F(RenderCommand, ReversedRenderPlaysThePassageFromBBackToA)
{
    const media::AudioBuffer out = render({QStringLiteral("--reverse"), QStringLiteral("--from"), QStringLiteral("0.1"),
                                           QStringLiteral("--to"), QStringLiteral("0.3")});
    // 0.1 s to 0.3 s covers frames 4410 to 13230. This window is off-centre, so output frame i
    // must be input frame 13229 - i, the passage's own mirror rather than the file's.
    const size_t first = 4410;
    const size_t end = 13230;
    ASSERT_EQ(out.channelCount(), 2);
    ASSERT_EQ(out.frameCount(), media::FrameCount(end - first));
    for (size_t i = 0; i < end - first; ++i) {
        ASSERT_EQ(out.channels[0][i], input.left[end - 1 - i]) << "frame " << i;
        ASSERT_EQ(out.channels[1][i], input.right[end - 1 - i]) << "frame " << i;
    }
}

// A short render of a long file decodes only the stretch it plays (and a margin for the
// stretcher); it must still be the very render of the whole file. The file's peak is exactly 1, so
// normalising (which needs the whole file, and so decodes all of it) changes no sample.
TEST_F(RenderCommand, ARenderFromAStretchOfALongFileEqualsTheRenderOfTheWholeFile)
{
    dsp::StereoBuffer longInput;
    // Eight seconds of audio: a slow second sine makes the left level vary, and the single 1.0 at
    // frame 100 is above every other sample, which are at most 0.4.
    for (int i = 0; i < 8 * kRate; ++i) {
        longInput.left.push_back(0.4f * float(std::sin(double(i) * 0.031) * std::sin(double(i) * 0.00013)));
        longInput.right.push_back(0.3f * float(std::sin(double(i) * 0.017 + 1.0)));
    }
    longInput.left[100] = 1.0f;
    inputPath = folder + QStringLiteral("/long.wav");
    writeStereoFloatWav(inputPath, longInput, kRate);
    // 4.2 s to 5.1 s: 0.9 s lying well inside the file.
    const QStringList stretch{QStringLiteral("--from"), QStringLiteral("4.2"), QStringLiteral("--to"), QStringLiteral("5.1")};
    const QStringList cases[]{
        {QStringLiteral("--speed"), QStringLiteral("1.5"), QStringLiteral("--pitch"), QStringLiteral("3")},
        {QStringLiteral("--reverse"), QStringLiteral("--speed"), QStringLiteral("0.75")},
        {QStringLiteral("--echo"), QStringLiteral("--reverb"), QStringLiteral("聖堂")},
    };
    for (const QStringList& options : cases) {
        SCOPED_TRACE(options.join(QLatin1Char(' ')).toStdString());
        const media::AudioBuffer fromStretch = render(options + stretch);
        const media::AudioBuffer fromWhole = render(options + stretch + QStringList{QStringLiteral("--normalize")});
        // At speed 1.5 the 0.9 s become 0.6 s, 26460 frames, above the half-second floor that
        // rules out an empty or cut-short render.
        EXPECT_GT(fromStretch.frameCount(), kRate / 2);
        EXPECT_TRUE(fromStretch.channels == fromWhole.channels);
    }
}

TEST_F(RenderCommand, SpeedStretchesAndPitchShiftsATone)
{
    dsp::StereoBuffer tone;
    for (int i = 0; i < 2 * kRate; ++i) {
        const float sample = 0.5f * float(std::sin(2.0 * std::numbers::pi * 440.0 * i / kRate));
        tone.left.push_back(sample);
        tone.right.push_back(sample);
    }
    inputPath = folder + QStringLiteral("/tone.wav");
    writeStereoFloatWav(inputPath, tone, kRate);
    // Half speed must double the length and keep 440 Hz; --pitch 12 must keep the length and
    // double the frequency.
    const struct {
        QStringList options;
        media::FrameCount frames;
        double frequency;
    } cases[]{{{QStringLiteral("--speed"), QStringLiteral("0.5")}, 4 * kRate, 440.0},
              {{QStringLiteral("--pitch"), QStringLiteral("12")}, 2 * kRate, 880.0}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.options.join(QLatin1Char(' ')).toStdString());
        const media::AudioBuffer out = render(testCase.options);
        EXPECT_EQ(out.frameCount(), testCase.frames);
        const auto& left = out.channels[0];
        double crossings = 0;
        // Only the middle half of the output is measured, away from its start and end. E.g. at
        // half speed that is frames 44100 to 132300, where 880 rising crossings over 88200 frames
        // give 440 Hz, to within 1 %.
        const size_t from = size_t(out.frameCount()) / 4;
        const size_t to = 3 * size_t(out.frameCount()) / 4;
        for (size_t i = from + 1; i < to; ++i)
            crossings += left[i - 1] < 0.0f && left[i] >= 0.0f ? 1 : 0;
        EXPECT_NEAR(crossings * kRate / double(to - from), testCase.frequency, testCase.frequency * 0.01);
    }
}

// The passage from 0.25 s to 0.5 s of the fixture; every pass of it is those very samples, after
// the fade in from a gap.
TEST_F(RenderCommand, ADrillRendersEveryPassOnItsFrameWithTheGapsAndCountInsBetween)
{
    const QString lyrics = folder + QStringLiteral("/song.lrc");
    {
        QFile file(lyrics);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[00:00.10]one\n[00:00.25]two\n[00:00.50]three\n");
    }
    const size_t first = 11025;
    const size_t passage = 11025;
    // The first 221 frames of each pass, about 5 ms, may hold the fade in and are not compared.
    const size_t fade = 221;
    const size_t halfSecond = 22050;
    const QStringList fromAToB{QStringLiteral("--from"), QStringLiteral("0.25"), QStringLiteral("--to"), QStringLiteral("0.5")};
    // passStarts lists the output frames where passes begin, clicks the expected onsets of
    // count-in clicks, and frames the total length. E.g. three passes with 0.5 s gaps start at 0,
    // 33075 and 66150 and end at 77175. With --echo-gap, every pass, the last one included, is
    // followed by silence as long as itself, so two passes end at 44100.
    const struct {
        const char* name;
        QStringList options;
        std::vector<size_t> passStarts;
        std::vector<size_t> clicks;
        size_t frames;
    } cases[]{
        {"three passes with a gap", fromAToB + QStringList{QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("--gap"), QStringLiteral("0.5")},
         {0, passage + halfSecond, 2 * passage + 2 * halfSecond}, {}, 3 * passage + 2 * halfSecond},
        {"echo gap after each pass", fromAToB + QStringList{QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--echo-gap")},
         {0, 2 * passage}, {}, 4 * passage},
        {"count-in at a set tempo before the first pass only",
         fromAToB + QStringList{QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--count-in"), QStringLiteral("3"),
                                QStringLiteral("--bpm"), QStringLiteral("120"), QStringLiteral("--count-in-first"), QStringLiteral("--gap"), QStringLiteral("0.5")},
         {3 * halfSecond, 3 * halfSecond + passage + halfSecond}, {0, halfSecond, 2 * halfSecond}, 3 * halfSecond + 2 * passage + halfSecond},
        {"count-in before every pass, not slowed with the set tempo",
         fromAToB + QStringList{QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--count-in"), QStringLiteral("1"),
                                QStringLiteral("--bpm"), QStringLiteral("120"), QStringLiteral("--gap"), QStringLiteral("0.5")},
         {halfSecond, 3 * halfSecond + passage}, {0, 2 * halfSecond + passage}, 3 * halfSecond + 2 * passage},
        {"the second lyric line", {QStringLiteral("--lrc"), lyrics, QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                   QStringLiteral("--gap"), QStringLiteral("0.5")},
         {0, passage + halfSecond}, {}, 2 * passage + halfSecond},
        {"reversed, from B back to A", fromAToB + QStringList{QStringLiteral("--reverse"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                                              QStringLiteral("--gap"), QStringLiteral("0.5")},
         {0, passage + halfSecond}, {}, 2 * passage + halfSecond},
    };
    // At 120 BPM a beat is 22050 frames. So three count-in clicks at 0, 22050 and 44100 put the
    // first pass at 66150, and with one click before every pass the second click comes half a
    // second after the first pass ends, at 55125.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const media::AudioBuffer out = render(testCase.options);
        ASSERT_EQ(out.frameCount(), media::FrameCount(testCase.frames));
        const bool reversed = testCase.options.contains(QStringLiteral("--reverse"));
        for (const size_t start : testCase.passStarts) {
            for (int c = 0; c < 2; ++c) {
                const std::vector<float>& source = c == 0 ? input.left : input.right;
                for (size_t j = fade; j < passage; ++j) {
                    // Reversed passes are read from the passage's end: pass frame j must equal
                    // source frame 22049 - j.
                    const size_t heard = reversed ? first + passage - 1 - j : first + j;
                    ASSERT_EQ(out.channels[size_t(c)][start + j], source[heard]) << "pass at " << start << " frame " << j;
                }
            }
        }
        std::vector<size_t> clicks;
        // Sounding stretches shorter than 2205 frames (0.05 s) count as clicks. Passes last 11025
        // frames, so only count-in clicks collect here, and the drills without a count-in must
        // yield none.
        for (const auto& stretch : dsp::test::soundingStretches(out.channels[0], 0.01f, 220)) {
            if (stretch.end - stretch.onset < 2205)
                clicks.push_back(size_t(stretch.onset));
        }
        EXPECT_EQ(clicks, testCase.clicks);
    }
}

// A song at 120 BPM (a click every half second): counted in at its tempo, heard at the speed set.
TEST_F(RenderCommand, ACountInGoesAtTheSongsTempoAtTheSpeedSet)
{
    dsp::StereoBuffer song;
    for (int i = 0; i < 10 * kRate; ++i) {
        // A 1500 Hz burst decaying with a 10 ms time constant, restarting every 22050 frames: 120
        // beats per minute.
        const double sinceBeat = double(i % (kRate / 2)) / kRate;
        const float sample = float(0.8 * std::exp(-sinceBeat / 0.01) * std::sin(2 * std::numbers::pi * 1500 * sinceBeat));
        song.left.push_back(sample);
        song.right.push_back(sample);
    }
    inputPath = folder + QStringLiteral("/beats.wav");
    writeStereoFloatWav(inputPath, song, kRate);
    const CliRun analysed = runCli({QStringLiteral("analyze"), inputPath, QStringLiteral("--json")});
    ASSERT_EQ(analysed.exitCode, 0) << analysed.errors.toStdString();
    // The render is checked against the tempo that the analyze command reports, which must be
    // within 2 BPM of 120.
    const double bpm = json::parse(analysed.output)["bpm"].get<double>();
    ASSERT_NEAR(bpm, 120, 2);

    const media::AudioBuffer out = render({QStringLiteral("--from"), QStringLiteral("2.05"), QStringLiteral("--to"), QStringLiteral("2.45"),
                                           QStringLiteral("--repeat"), QStringLiteral("1"), QStringLiteral("--count-in"), QStringLiteral("4"),
                                           QStringLiteral("--speed"), QStringLiteral("0.8")});
    // Count-in beats follow the song's tempo slowed by the speed: at exactly 120 BPM and speed
    // 0.8, a beat is 60 × 44100 / 96 = 27562.5 frames.
    const double interval = 60 * kRate / (bpm * 0.8);
    std::vector<float> countIn(out.channels[0].begin(), out.channels[0].begin() + std::ptrdiff_t(4 * interval));
    const auto clicks = dsp::test::soundingStretches(countIn, 0.01f, 220);
    // Exactly four clicks, each within a millisecond (44.1 frames) of its beat.
    ASSERT_EQ(clicks.size(), 4u);
    for (size_t i = 0; i < clicks.size(); ++i)
        EXPECT_NEAR(double(clicks[i].onset), double(i) * interval, kRate / 1000.0) << "click " << i;
    // The analysis prints its tempo to a hundredth.
    const double printedTempoError = 4 * interval * 0.005 / bpm;
    // The length is four beats plus the 0.4 s passage at speed 0.8: 110250 + 22050 = 132300 at 120
    // BPM. A tempo printed to 0.01 can be off by 0.005, which moves four beats by about 4.6 frames
    // at 120 BPM; that is allowed on top of 2 frames.
    EXPECT_NEAR(double(out.frameCount()), std::round(4 * interval) + std::ceil(0.4 * kRate / 0.8), printedTempoError + 2);
}

// A pass at 50 %, one at 75 % and the last at the speed as set, which is the passage itself again.
TEST_F(RenderCommand, ATrainerSpeedsUpPassByPass)
{
    const media::AudioBuffer out = render({QStringLiteral("--from"), QStringLiteral("0.25"), QStringLiteral("--to"), QStringLiteral("0.5"),
                                           QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("--gap"), QStringLiteral("0.5"),
                                           QStringLiteral("--trainer"), QStringLiteral("50,25,1,100")});
    const double passage = 11025;
    const double gap = 22050;
    // Planned start of the last pass: 22050 frames at 50 %, a 22050-frame gap, 14700 frames at 75
    // % and another gap, 80850 in all. The render then ends one unchanged passage later, at 91875.
    const double lastStart = passage / 0.5 + gap + std::ceil(passage / 0.75) + gap;
    EXPECT_NEAR(double(out.frameCount()), lastStart + passage, 2);
    const auto lastPassAt = [&](size_t start) {
        // From frame 221 on, past the fade, the last pass must equal the input's left channel from
        // 0.25 s exactly.
        for (size_t j = 221; j < size_t(passage); ++j) {
            if (out.channels[0][start + j] != input.left[11025 + j])
                return false;
        }
        return true;
    };
    bool found = false;
    // Any start within one frame of the plan is accepted.
    for (size_t start = size_t(lastStart) - 1; start <= size_t(lastStart) + 1; ++start)
        found = found || lastPassAt(start);
    EXPECT_TRUE(found) << "the last pass starts within a frame of its plan";
}

TEST_F(RenderCommand, RefusesDrillsThatCannotBe)
{
    const QString lyrics = folder + QStringLiteral("/two.lrc");
    {
        QFile file(lyrics);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[00:00.10]one\n[00:00.50]two\n");
    }
    // Prepends --repeat 2; the usage-text case with --gap alone shows a gap is refused without a
    // repeat.
    const auto drill = [](const QStringList& options) { return QStringList{QStringLiteral("--repeat"), QStringLiteral("2")} + options; };
    // Each refusal pairs its options with a text the error output must contain. The cases cover
    // integer, range and finiteness checks for repeat, gap (0 to 10), count-in (0 to 8), bpm and
    // the four trainer values, and a lyric line beyond the file's two timed lines. Four
    // combinations draw only the usage text: a gap without a repeat, a gap with --echo-gap, a
    // tempo without a count-in, and a lyric line together with --from.
    const struct {
        QStringList options;
        QString error;
    } refused[]{
        {{QStringLiteral("--repeat"), QStringLiteral("0")}, QStringLiteral("--repeat は 1 以上の整数にしてください。")},
        {{QStringLiteral("--repeat"), QStringLiteral("2.5")}, QStringLiteral("--repeat は 1 以上の整数にしてください。")},
        {{QStringLiteral("--repeat"), QStringLiteral("inf")}, QStringLiteral("--repeat の値は有限の数値にしてください。")},
        {drill({QStringLiteral("--gap"), QStringLiteral("-0.1")}), QStringLiteral("--gap は 0 から 10 の間で指定してください。")},
        {drill({QStringLiteral("--gap"), QStringLiteral("10.5")}), QStringLiteral("--gap は 0 から 10 の間で指定してください。")},
        {drill({QStringLiteral("--gap"), QStringLiteral("nan")}), QStringLiteral("--gap の値は有限の数値にしてください。")},
        {drill({QStringLiteral("--count-in"), QStringLiteral("9")}), QStringLiteral("--count-in は 0 から 8 までの整数にしてください。")},
        {drill({QStringLiteral("--count-in"), QStringLiteral("-1")}), QStringLiteral("--count-in は 0 から 8 までの整数にしてください。")},
        {drill({QStringLiteral("--count-in"), QStringLiteral("2"), QStringLiteral("--bpm"), QStringLiteral("0")}), QStringLiteral("--bpm は 0 より大きい数値にしてください。")},
        {drill({QStringLiteral("--trainer"), QStringLiteral("70,5,2")}), QStringLiteral("--trainer には 開始,増分,回数,目標 の 4 つの値をカンマ区切りで指定してください（例: 70,5,2,100）。")},
        {drill({QStringLiteral("--trainer"), QStringLiteral("70,5,x,100")}), QStringLiteral("--trainer の値「x」は数値ではありません。")},
        {drill({QStringLiteral("--trainer"), QStringLiteral("70,inf,2,100")}), QStringLiteral("--trainer の値「inf」は数値ではありません。")},
        {drill({QStringLiteral("--trainer"), QStringLiteral("90,5,2,80")}), QStringLiteral("--trainer の開始の速さは目標以下にしてください。")},
        {drill({QStringLiteral("--trainer"), QStringLiteral("70,0,2,100")}), QStringLiteral("--trainer の増分は 0 より大きくしてください。")},
        {drill({QStringLiteral("--trainer"), QStringLiteral("70,-5,2,100")}), QStringLiteral("--trainer の増分は 0 より大きくしてください。")},
        {drill({QStringLiteral("--trainer"), QStringLiteral("70,5,0,100")}), QStringLiteral("--trainer の回数（何回ごとに速くするか）は 1 以上の整数にしてください。")},
        {{QStringLiteral("--lrc"), lyrics, QStringLiteral("--line"), QStringLiteral("3")}, QStringLiteral("歌詞ファイル「%1」に 3 行目はありません（時刻のある行は 2 行です）。").arg(lyrics)},
        {{QStringLiteral("--lrc"), lyrics, QStringLiteral("--line"), QStringLiteral("0")}, QStringLiteral("--line は 1 以上の整数にしてください。")},
        {{QStringLiteral("--gap"), QStringLiteral("1")}, QStringLiteral("使い方: karvel-cli render")},
        {drill({QStringLiteral("--gap"), QStringLiteral("1"), QStringLiteral("--echo-gap")}), QStringLiteral("使い方: karvel-cli render")},
        {drill({QStringLiteral("--bpm"), QStringLiteral("100")}), QStringLiteral("使い方: karvel-cli render")},
        {{QStringLiteral("--lrc"), lyrics, QStringLiteral("--line"), QStringLiteral("1"), QStringLiteral("--from"), QStringLiteral("0.2")},
         QStringLiteral("使い方: karvel-cli render")},
    };
    for (const auto& testCase : refused) {
        SCOPED_TRACE(testCase.options.join(QLatin1Char(' ')).toStdString());
        const CliRun run = runCli(QStringList{QStringLiteral("render"), inputPath, folder + QStringLiteral("/no.wav")} + testCase.options);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(testCase.error)) << run.errors.toStdString();
        // A refused render must not leave an output file behind.
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/no.wav")));
    }
}

TEST_F(RenderCommand, RefusesSettingsTheEngineDoesNotHave)
{
    // Each of these must fail with some error text; the exact text is not checked.
    const QList<QStringList> refused{
        {QStringLiteral("--channel"), QStringLiteral("middle")},
        {QStringLiteral("--eq"), QStringLiteral("ロック")},
        {QStringLiteral("--eq-gains"), QStringLiteral("1,2,3")},
        {QStringLiteral("--eq"), QStringLiteral("フラット"), QStringLiteral("--eq-gains"), QStringLiteral("0,0,0,0,0,0,0,0,0,0")},
        {QStringLiteral("--reverb"), QStringLiteral("hall")},
        {QStringLiteral("--reverb-mix"), QStringLiteral("50")},
        {QStringLiteral("--echo-mix"), QStringLiteral("50")},
        {QStringLiteral("--speed"), QStringLiteral("nan")},
        {QStringLiteral("--from"), QStringLiteral("0.5"), QStringLiteral("--to"), QStringLiteral("0.2")},
    };
    for (const QStringList& options : refused) {
        SCOPED_TRACE(options.join(QLatin1Char(' ')).toStdString());
        const CliRun run = runCli(QStringList{QStringLiteral("render"), inputPath, folder + QStringLiteral("/no.wav")} + options);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(run.errors.isEmpty());
    }
    // Named reverb and EQ presets, a reverb mix and echo must still be accepted together.
    const CliRun accepted = runCli({QStringLiteral("render"), inputPath, folder + QStringLiteral("/yes.wav"),
                                    QStringLiteral("--reverb"), QStringLiteral("聖堂"), QStringLiteral("--reverb-mix"),
                                    QStringLiteral("30"), QStringLiteral("--echo"), QStringLiteral("--eq"),
                                    QStringLiteral("ボーカル強調")});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.errors.toStdString();
}

TEST_F(RenderCommand, SurroundIsMixedDownAsThePlayerMixesIt)
{
    inputPath = folder + QStringLiteral("/centre.wav");
    // A 0.5 s, 440 Hz sine placed only in the centre channel of a 5.1 float WAV.
    karvel::test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=440:sample_rate=44100:duration=0.5"), QStringLiteral("-af"),
                             QStringLiteral("pan=5.1|FC=c0"), QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), inputPath});
    // Index 2 is the centre channel in the 5.1 channel order.
    const std::vector<float> centre = media::decodeAudio(inputPath).channels[2];
    const media::AudioBuffer out = render({});
    ASSERT_EQ(out.channelCount(), 2);
    ASSERT_EQ(out.frameCount(), media::FrameCount(centre.size()));
    // Both output channels must carry the centre at 1/√2, about −3 dB, to within 1e-6.
    for (int c = 0; c < 2; ++c) {
        for (size_t i = 0; i < centre.size(); ++i)
            ASSERT_NEAR(out.channels[size_t(c)][i], 0.70710678f * centre[i], 1e-6f) << "frame " << i << " channel " << c;
    }
}

TEST_F(RenderCommand, RatesAboveWhatTheStretcherTakesAreConvertedAtLoad)
{
    inputPath = folder + QStringLiteral("/fast.wav");
    // Half a second at 384 kHz. With --speed 2 the render must succeed without an Unsupported
    // message, and come out at 192 kHz with about 48000 frames, allowing 1 %.
    karvel::test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=440:sample_rate=384000:duration=0.5"), QStringLiteral("-c:a"),
                             QStringLiteral("pcm_f32le"), inputPath});
    const QString out = folder + QStringLiteral("/fast-out.wav");
    const CliRun run = runCli({QStringLiteral("render"), inputPath, out, QStringLiteral("--speed"), QStringLiteral("2")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("Unsupported"))) << run.errors.toStdString();
    const media::AudioFileInfo rendered = media::probeAudio(out);
    EXPECT_EQ(rendered.sampleRate, 192000.0);
    EXPECT_NEAR(double(rendered.frameCount), 192000 * 0.25, 192000 * 0.01) << "half a second at twice the speed";
}

TEST_F(RenderCommand, FileWithoutSoundIsRefusedAsThePlayerRefusesIt)
{
    const QString empty = folder + QStringLiteral("/empty.wav");
    writeStereoFloatWav(empty, dsp::StereoBuffer{}, kRate);
    // The file has a header but no frames; the render must fail with the expected message text.
    ASSERT_EQ(media::probeAudio(empty).frameCount, 0);
    const CliRun run = runCli({QStringLiteral("render"), empty, folder + QStringLiteral("/none.wav")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("この音声ファイルは長すぎるため読み込めません。"))) << run.errors.toStdString();
}

TEST_F(RenderCommand, ExportSectionCopiesTheFramesAndPeaksPrintTheWaveform)
{
    const QString caf = folder + QStringLiteral("/section.caf");
    // 0.5 s to 0.75 s is 11025 frames starting at frame 22050; the exported right channel must
    // equal the input there exactly.
    const CliRun exported = runCli({QStringLiteral("export-section"), inputPath, caf, QStringLiteral("--from"),
                                    QStringLiteral("0.5"), QStringLiteral("--to"), QStringLiteral("0.75")});
    ASSERT_EQ(exported.exitCode, 0) << exported.errors.toStdString();
    const media::AudioBuffer section = media::decodeAudio(caf);
    ASSERT_EQ(section.frameCount(), 11025);
    EXPECT_TRUE(std::equal(section.channels[1].begin(), section.channels[1].end(), input.right.begin() + 22050));

    // Four peaks split the one-second file into quarters of 11025 frames; the third quarter holds
    // frame 30000, whose 0.9 is the largest magnitude there.
    const CliRun peaks = runCli({QStringLiteral("peaks"), inputPath, QStringLiteral("--count"), QStringLiteral("4")});
    ASSERT_EQ(peaks.exitCode, 0) << peaks.errors.toStdString();
    const json::Value values = json::parse(peaks.output);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[2].get<float>(), 0.9f) << "the click at frame 30000";
    // A range with --from after --to must make export-section exit with 1.
    EXPECT_EQ(runCli({QStringLiteral("export-section"), inputPath, caf, QStringLiteral("--from"), QStringLiteral("0.9"),
                      QStringLiteral("--to"), QStringLiteral("0.1")}).exitCode, 1);
}

} // namespace
} // namespace karvel::playback
