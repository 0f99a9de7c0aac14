/*
 * Tests AudioRecorder, the record command-line tool and RecordSheetController against a private
 * PulseAudio server started once for the suite. A generated 1 kHz tone is played with paplay into
 * the sink that the default input records. measureTone finds the loud stretch of a decoded
 * recording and measures its frequency from zero crossings and its level as mean power in
 * decibels, so a recording can be compared with the tone that was played. Other tests cover
 * discarding, a killed recording process, saving through the sheet, a library that cannot save,
 * and a source suspended mid-recording.
 */
#include "import/AudioRecorder.h"
#include "ui/import/RecordSheetController.h"
#include "library/Library.h"
#include "shared/FileServices.h"
#include "media/MediaServices.h"

#include "MediaFixtures.h"
#include "PulseServer.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <functional>

using namespace karvel;
using test::PulseServer;

namespace {

constexpr double toneFrequency = 1000;
constexpr double toneAmplitude = 0.5; // per channel after ffmpeg's mono-to-stereo mix: -3 dB

// Qt events are processed in 5 ms slices with 5 ms sleeps, so the recorder's signals are delivered
// while the test waits. The optional callback runs once per round.
void spinFor(int milliseconds, const std::function<void()>& each = {})
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (each)
            each();
        QThread::msleep(5);
    }
}

struct ToneMeasure {
    double frequency = 0;
    double decibels = -200;
    double loudSeconds = 0;
};

// The steady middle of the loud part of channel 0: frequency by zero crossings, RMS level.
ToneMeasure measureTone(const media::AudioBuffer& buffer)
{
    const std::vector<float>& samples = buffer.channels.at(0);
    // Windows are 10 ms long, for example 480 samples at 48000 Hz.
    const auto window = size_t(buffer.sampleRate / 100);
    size_t first = samples.size();
    size_t last = 0;
    // A window counts as loud when its peak exceeds 0.1. first is the start of the first loud
    // window and last is the end of the last one, so quiet gaps between them stay inside.
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        float peak = 0;
        for (size_t i = start; i < start + window; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        if (peak > 0.1f) {
            first = std::min(first, start);
            last = start + window;
        }
    }
    ToneMeasure measure;
    // With no loud window the defaults come back: frequency 0 and -200 dB.
    if (first >= last)
        return measure;
    measure.loudSeconds = double(last - first) / buffer.sampleRate;
    // Away from the fade-in of the encoder and the edges of the playback.
    const size_t from = first + size_t(0.3 * buffer.sampleRate);
    const size_t to = last - size_t(0.3 * buffer.sampleRate);
    if (from >= to)
        return measure;
    double sumOfSquares = 0;
    int crossings = 0;
    for (size_t i = from; i < to; ++i) {
        sumOfSquares += double(samples[i]) * samples[i];
        if (i > from && (samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    const double seconds = double(to - from) / buffer.sampleRate;
    // A sine crosses zero twice per cycle. For example, 4000 crossings over 2 s give 4000 / 2 / 2
    // = 1000 Hz.
    measure.frequency = crossings / 2.0 / seconds;
    // This is the mean square in decibels. A sine of amplitude 0.5 has a mean square of 0.125,
    // which is about -9.0 dB.
    measure.decibels = 10 * std::log10(sumOfSquares / double(to - from));
    return measure;
}

// One server for the suite: Qt keeps its connection to the first server it reaches.
class RecorderPulseTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new PulseServer;
        server->useInThisProcess();
        const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("recorder-tone"));
        // Five seconds of a 1 kHz stereo tone at 48 kHz, with amplitude 0.5.
        tone = test::makeTone(folder, QStringLiteral("tone.wav"),
                              {.seconds = 5.0, .frequency = toneFrequency, .sampleRate = 48000, .channels = 2, .amplitude = toneAmplitude});
        server->keepSinkBusy();
        // Until sound flows through the sink.
        QProcess warmUp;
        warmUp.setProcessEnvironment(server->environment());
        // parec reads raw audio from karvel_loop.
        warmUp.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("karvel_loop"), QStringLiteral("--raw")});
        QElapsedTimer waited;
        waited.start();
        qint64 received = 0;
        // Reading stops once 48000 bytes have arrived, 8 s have passed, or no data comes within
        // 500 ms.
        while (received < 48000 && waited.elapsed() < 8000 && warmUp.waitForReadyRead(500))
            received += warmUp.readAllStandardOutput().size();
        // The reader is killed and then waited for, so the process is reaped before the tests
        // start.
        warmUp.kill();
        warmUp.waitForFinished();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // Every test fails at once if the server is not running.
    void SetUp() override { ASSERT_TRUE(server->isRunning()) << "pulseaudio did not start"; }

    // Plays the tone into the sink that the default input records.
    static std::unique_ptr<QProcess> playTone()
    {
        auto player = std::make_unique<QProcess>();
        player->setProcessEnvironment(server->environment());
        player->start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("karvel_null"), tone});
        return player;
    }

    static inline PulseServer* server = nullptr;
    static inline QString tone;
};

} // namespace

TEST_F(RecorderPulseTest, RecordsTheToneAtItsFrequencyAndLevelAsStereoAacAt44100)
{
    AudioRecorder recorder;
    ASSERT_TRUE(recorder.requestPermission());
    recorder.start();
    ASSERT_TRUE(recorder.isRecording());
    // The tone starts once sound flows, so all of it lands in the recording.
    QElapsedTimer started;
    started.start();
    // Waiting for 0.3 s of recorded time makes sure capture is running before the tone starts. The
    // wait gives up after 5 s.
    while (recorder.elapsed() < 0.3 && started.elapsed() < 5000)
        spinFor(20);
    const auto player = playTone();
    float loudestMeter = 0;
    int meterChanges = 0;
    // The meter handler is connected after playback starts and records the loudest level and the
    // number of updates.
    QObject::connect(&recorder, &AudioRecorder::meterLevelChanged, [&] {
        ++meterChanges;
        loudestMeter = std::max(loudestMeter, recorder.meterLevel());
    });
    // 5.8 s covers the 5 s tone with some margin.
    spinFor(5800);
    player->waitForFinished();
    const std::optional<QString> url = recorder.stop();
    ASSERT_TRUE(url.has_value());
    EXPECT_FALSE(recorder.isRecording());
    // Stopping resets the meter to zero.
    EXPECT_EQ(recorder.meterLevel(), 0.0f);

    const media::AudioFileInfo info = media::probeAudio(*url);
    // The 48 kHz tone is recorded at 44100 Hz.
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_GT(recorder.elapsed(), 5.5);
    // The recorder's clock must agree with the file's duration within 0.1 s.
    EXPECT_NEAR(recorder.elapsed(), info.durationSeconds(), 0.1);
    const ToneMeasure measure = measureTone(media::decodeAudio(*url));
    // The reference level comes from the played file, measured the same way, so both go through
    // the same trimming.
    const double playedDecibels = measureTone(media::decodeAudio(tone)).decibels;
    // RecordProperty writes the frequency and level errors into the test report.
    RecordProperty("frequency_error_percent", std::to_string(100 * (measure.frequency / toneFrequency - 1)));
    RecordProperty("level_error_db", std::to_string(measure.decibels - playedDecibels));
    EXPECT_NEAR(measure.loudSeconds, 5.0, 0.3);
    EXPECT_NEAR(measure.frequency, toneFrequency, toneFrequency * 0.01);
    EXPECT_NEAR(measure.decibels, playedDecibels, 1.0);
    // The meter shows the same level: (p + 60) / 60, p the average power in dB.
    EXPECT_NEAR(loudestMeter, (playedDecibels + 60) / 60, 1.0 / 60);
    // At least 20 updates are required over the roughly 5.8 s of playback.
    EXPECT_GE(meterChanges, 20) << "the meter follows the sound ten times a second";
    files::removeFile(*url);
}

TEST_F(RecorderPulseTest, DiscardDeletesTheFile)
{
    // The temporary directory is listed first, so the listing after discarding can be compared
    // with it.
    const QStringList before = QDir(files::temporaryDirectory()).entryList(QDir::Files);
    AudioRecorder recorder;
    recorder.start();
    // The output URL exists as soon as recording starts, and value() throws if it is empty.
    const QString url = recorder.outputURL().value();
    spinFor(800);
    EXPECT_TRUE(QFile::exists(url));
    recorder.discard();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.outputURL().has_value());
    EXPECT_FALSE(QFile::exists(url));
    // Discarding must leave the temporary directory exactly as it was before recording.
    EXPECT_EQ(QDir(files::temporaryDirectory()).entryList(QDir::Files), before);
}

// The recording process is killed: the file still plays up to about its last second.
TEST_F(RecorderPulseTest, KilledRecordingLeavesAPlayableFile)
{
    const QString root = test::TestEnvironment::instance().makeFolder(QStringLiteral("recorder-killed"));
    QProcessEnvironment environment = server->environment();
    // TMPDIR sends the tool's recording into the test folder, where the loop below looks for the
    // .m4a.
    environment.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    // XDG_DATA_HOME places the tool's data under the test folder.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    QDir().mkpath(root + QStringLiteral("/tmp"));
    QProcess cli;
    cli.setProcessEnvironment(environment);
    // Thirty seconds is far longer than the test waits, so the kill always lands mid-recording.
    cli.start(QStringLiteral(KARVEL_CLI_PATH), {QStringLiteral("record"), QStringLiteral("--seconds"), QStringLiteral("30")});
    ASSERT_TRUE(cli.waitForStarted());

    QString recording;
    QElapsedTimer waited;
    waited.start();
    // The loop polls every 10 ms, for up to 10 s, for the first .m4a to appear.
    while (recording.isEmpty() && waited.elapsed() < 10000) {
        const QStringList found = QDir(root + QStringLiteral("/tmp")).entryList({QStringLiteral("*.m4a")}, QDir::Files);
        if (!found.isEmpty())
            recording = root + QStringLiteral("/tmp/") + found.first();
        QThread::msleep(10);
    }
    ASSERT_FALSE(recording.isEmpty()) << "no recording started";
    const auto player = playTone();
    // The file first grows when its first second of sound is written: from then on, every
    // second captured should reach the disk within about a second.
    const qint64 headerSize = QFileInfo(recording).size();
    waited.restart();
    // The loop waits for the file's first growth beyond its header.
    while (QFileInfo(recording).size() == headerSize && waited.elapsed() < 10000)
        QThread::msleep(5);
    ASSERT_GT(QFileInfo(recording).size(), headerSize) << "nothing was written";
    QElapsedTimer recorded;
    recorded.start();
    spinFor(3000);
    ::kill(pid_t(cli.processId()), SIGKILL);
    // One second is counted before the growth, plus the time since. For example, a 3000 ms spin
    // gives about 4.0 s, so the kept audio must last between 2.7 and 4.3 s.
    const double captured = 1.0 + double(recorded.elapsed()) / 1000;
    cli.waitForFinished();
    player->waitForFinished();

    const media::AudioBuffer decoded = media::decodeAudio(recording);
    const double seconds = double(decoded.frameCount()) / decoded.sampleRate;
    RecordProperty("seconds_kept_of_captured", std::to_string(seconds) + " of " + std::to_string(captured));
    EXPECT_GE(seconds, captured - 1.3);
    EXPECT_LE(seconds, captured + 0.3);
    EXPECT_NEAR(measureTone(decoded).frequency, toneFrequency, toneFrequency * 0.01);
}

TEST_F(RecorderPulseTest, CliRecordsFromTheDefaultInputAndAddsTheTrack)
{
    const QString root = test::TestEnvironment::instance().makeFolder(QStringLiteral("recorder-cli"));
    QProcessEnvironment environment = server->environment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    QProcess cli;
    cli.setProcessEnvironment(environment);
    // A one-second recording. The tool must exit with 0 and print the new track id, which is 36
    // characters of UUID text.
    cli.start(QStringLiteral(KARVEL_CLI_PATH), {QStringLiteral("record"), QStringLiteral("--seconds"), QStringLiteral("1")});
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QString id = QString::fromUtf8(cli.readAllStandardOutput()).trimmed();
    EXPECT_EQ(id.size(), 36);
    // One stored audio file must appear under the redirected data folder.
    EXPECT_EQ(QDir(root + QStringLiteral("/data/karvel/ImportedAudio")).entryList(QDir::Files).size(), 1);
}

// The sheet's button: record, then stop and save under "録音 <date and time>"; twice in one minute
// gives two tracks of the same title.
TEST_F(RecorderPulseTest, SheetButtonRecordsAndSavesIntoTheLibrary)
{
    Library library(test::TestEnvironment::instance().makeFolder(QStringLiteral("recorder-sheet")));
    for (int take = 0; take < 2; ++take) {
        // A new sheet is made for each take, with both takes going into the same library.
        RecordSheetController sheet;
        sheet.setLibrary(&library);
        QSignalSpy dismissed(&sheet, &RecordSheetController::dismissRequested);
        sheet.pressRecordButton();
        ASSERT_TRUE(sheet.isRecording()) << sheet.saveError().toStdString();
        EXPECT_FALSE(sheet.permissionDenied());
        spinFor(1200);
        const QDateTime stopped = QDateTime::currentDateTime();
        sheet.pressRecordButton();
        EXPECT_FALSE(sheet.isRecording());
        EXPECT_EQ(sheet.saveError(), QString());
        EXPECT_EQ(dismissed.count(), 1);
        ASSERT_EQ(library.count(), take + 1);
        const QString title = library.tracks().last().title;
        // Either the minute of stopped or the one before is accepted, since the 1.2 s of recording
        // before stopped is taken can straddle a minute boundary.
        EXPECT_TRUE(title == recordingTitle(stopped) || title == recordingTitle(stopped.addSecs(-60))) << title.toStdString();
        EXPECT_EQ(library.tracks().last().artist, std::nullopt);
        EXPECT_GT(library.tracks().last().duration, 0.5);
    }
    // After saving, no .m4a may remain in the temporary directory.
    EXPECT_TRUE(QDir(files::temporaryDirectory()).entryList({QStringLiteral("*.m4a")}, QDir::Files).isEmpty());
}

TEST_F(RecorderPulseTest, SheetStaysOpenWithTheErrorWhenTheLibraryCannotSave)
{
    Library library(test::TestEnvironment::instance().makeFolder(QStringLiteral("recorder-sheet-full")));
    // A folder where the library file goes: every save fails.
    QFile::remove(library.storeURL());
    QDir().mkpath(library.storeURL());
    RecordSheetController sheet;
    sheet.setLibrary(&library);
    QSignalSpy dismissed(&sheet, &RecordSheetController::dismissRequested);
    sheet.pressRecordButton();
    spinFor(600);
    sheet.pressRecordButton();
    // When saving fails, the sheet shows an error, stays open and adds no track.
    EXPECT_FALSE(sheet.saveError().isEmpty());
    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_EQ(library.count(), 0);
}

// The input stops delivering mid-recording (the server suspends it, as when a device is
// unplugged): the clock stops, and stopping keeps what was recorded until then.
TEST_F(RecorderPulseTest, InputThatGoesAwayKeepsTheRecordingSoFar)
{
    AudioRecorder recorder;
    QSignalSpy lost(&recorder, &AudioRecorder::inputLost);
    recorder.start();
    QElapsedTimer started;
    started.start();
    while (recorder.elapsed() < 1.0 && started.elapsed() < 5000)
        spinFor(20);
    const double beforeLoss = recorder.elapsed();
    QProcess suspend;
    suspend.setProcessEnvironment(server->environment());
    // pactl suspend-source with 1 suspends the source that the recorder reads from.
    suspend.start(QStringLiteral("pactl"), {QStringLiteral("suspend-source"), QStringLiteral("karvel_loop"), QStringLiteral("1")});
    ASSERT_TRUE(suspend.waitForFinished());
    ASSERT_EQ(suspend.exitCode(), 0) << suspend.readAllStandardError().toStdString();
    spinFor(1500);
    // The loss must be reported exactly once, and recording goes on.
    EXPECT_EQ(lost.count(), 1);
    EXPECT_TRUE(recorder.isRecording());
    const std::optional<QString> url = recorder.stop();
    ASSERT_TRUE(url.has_value());
    const double seconds = media::probeAudio(*url).durationSeconds();
    // The kept file must match the recorder's clock, which stops at the loss.
    EXPECT_NEAR(seconds, recorder.elapsed(), 0.1);
    EXPECT_GE(seconds, beforeLoss);
    // Resuming the source with 0 gives later tests input again.
    suspend.start(QStringLiteral("pactl"), {QStringLiteral("suspend-source"), QStringLiteral("karvel_loop"), QStringLiteral("0")});
    suspend.waitForFinished();
    // The file holds at least the time before the loss and less than half a second more.
    EXPECT_LT(seconds, beforeLoss + 0.5);
}
