/*
 * Checks AudioExportSession, which writes the sound of an audio or video file into an .m4a holding
 * AAC. Sound in another codec is encoded, with the rate and channel count adjusted where the case
 * expects it. AAC sound is copied unchanged. run reports progress fractions to a callback, and a
 * false return from that callback cancels the export, as does cancel() from another thread.
 * Failures return a description that names the file in 「」 and leave no output file. Inputs are
 * made with ffmpeg helpers, and outputs are checked with ffprobe and media::decodeAudio.
 */
#include "MediaFixtures.h"
#include "MediaTestSupport.h"
#include "TestEnvironment.h"

#include "media/MediaServices.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <sys/resource.h>
#include <thread>

namespace karvel::test {
namespace {

using media::AudioExportSession;
using media::ExportResult;
using media::ExportStatus;

// csv=p=0 makes ffprobe print only the value. If ffprobe fails or times out after QProcess's
// default 30 s, the result is an empty string and the comparisons fail.
QString probeField(const QString& path, const QString& field)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), field,
                                              QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    ffprobe.waitForFinished();
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

void expectAacInM4a(const QString& path)
{
    EXPECT_EQ(probeField(path, QStringLiteral("stream=codec_name")), QStringLiteral("aac"));
    EXPECT_EQ(probeField(path, QStringLiteral("format_tags=major_brand")), QStringLiteral("M4A"));
}

// exportedRate and exportedChannels are what the output must have, which differ from the source in
// the last three cases.
struct EncodeCase {
    const char* name;
    const char* sourceName;
    ToneSpec tone;
    double exportedRate;
    int exportedChannels;
};

class ExportEncodes : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(ExportEncodes, soundOfOtherCodecsBecomesAac)
{
    const EncodeCase& encode = GetParam();
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("export-") + QString::fromLatin1(encode.name));
    const QString source = makeTone(folder, QString::fromLatin1(encode.sourceName), encode.tone);
    const QString output = folder + QStringLiteral("/out.m4a");

    std::vector<double> fractions;
    // Collects every fraction, and returning true lets the export continue.
    const ExportResult result = AudioExportSession(source, output).run([&](double fraction) {
        fractions.push_back(fraction);
        return true;
    });

    ASSERT_EQ(result.status, ExportStatus::completed) << (result.error ? result.error->what() : "");
    EXPECT_FALSE(result.error.has_value());
    expectAacInM4a(output);
    const media::AudioFileInfo info = media::probeAudio(output);
    EXPECT_EQ(info.sampleRate, encode.exportedRate);
    EXPECT_EQ(info.channelCount, encode.exportedChannels);
    // Duration may differ by 0.05 s. Frequency may differ by 1%, which for 440 Hz is ±4.4 Hz.
    EXPECT_NEAR(info.durationSeconds(), encode.tone.seconds, 0.05);
    const media::AudioBuffer decoded = media::decodeAudio(output);
    EXPECT_NEAR(toneFrequency(decoded.channels[0], decoded.sampleRate), encode.tone.frequency, encode.tone.frequency * 0.01);
    ASSERT_FALSE(fractions.empty());
    // Fractions must never decrease and must end at exactly 1.0.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
}

// A six-channel source comes out as stereo, 50000 Hz goes up to 64000, and 192000 goes down to
// 96000.
INSTANTIATE_TEST_SUITE_P(MediaServices, ExportEncodes,
                         ::testing::Values(EncodeCase{"Mp3Stereo", "song.mp3", {3.0, 440, 44100, 2, 0.5}, 44100, 2},
                                           EncodeCase{"WavMono22050", "voice.wav", {2.0, 300, 22050, 1, 0.5}, 22050, 1},
                                           EncodeCase{"SixChannelsBecomeStereo", "surround.wav", {1.0, 440, 48000, 6, 0.5}, 48000, 2},
                                           EncodeCase{"RateAacLacksGoesUp", "odd.flac", {1.0, 440, 50000, 2, 0.5}, 64000, 2},
                                           EncodeCase{"RateAboveAacGoesDown", "studio.flac", {1.0, 440, 192000, 2, 0.5}, 96000, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// AAC is copied, not encoded again: the exported file decodes to the very same samples.
TEST(AudioExportSession, aacSoundIsCopiedFromAudioAndVideoFiles)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("export-copy"));
    // Three AAC sources: an .m4a file, a raw .aac stream, and the sound track of an .mp4 video.
    const QStringList sources{makeTone(folder, QStringLiteral("song.m4a"), {2.0, 440, 44100, 2, 0.5}),
                              makeTone(folder, QStringLiteral("stream.aac"), {2.0, 440, 48000, 1, 0.5}), makeVideo(folder, QStringLiteral("clip.mp4"), 2.0)};

    for (const QString& source : sources) {
        const QString output = folder + QStringLiteral("/copy-of-") + QFileInfo(source).completeBaseName() + QStringLiteral(".m4a");
        const ExportResult result = AudioExportSession(source, output).run();

        ASSERT_EQ(result.status, ExportStatus::completed) << (result.error ? result.error->what() : "");
        expectAacInM4a(output);
        EXPECT_EQ(probeField(output, QStringLiteral("stream=codec_type")), QStringLiteral("audio"));
        // Identical decoded samples and frame counts show the sound was copied and not encoded
        // again.
        EXPECT_EQ(media::decodeAudio(output).channels, media::decodeAudio(source).channels) << source.toStdString();
        EXPECT_EQ(media::probeAudio(output).frameCount, media::probeAudio(source).frameCount);
    }
}

TEST(AudioExportSession, videoWithOtherSoundIsEncoded)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("export-video-mp3"));
    const QString video = folder + QStringLiteral("/clip.mkv");
    // An mkv whose sound is MP3, so the export has to encode it even though the input is a video.
    runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:d=2", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:d=2", "-c:v",
               "mpeg4", "-c:a", "libmp3lame", "-shortest", video});
    const QString output = folder + QStringLiteral("/sound.m4a");

    const ExportResult result = AudioExportSession(video, output).run();

    ASSERT_EQ(result.status, ExportStatus::completed) << (result.error ? result.error->what() : "");
    expectAacInM4a(output);
    EXPECT_NEAR(media::probeAudio(output).durationSeconds(), 2.0, 0.1);
}

// makeInput builds the input inside the test's folder and returns its path. namedFile must appear
// in 「」 in the description, and cause is a phrase the description must contain.
struct FailureCase {
    const char* name;
    std::function<QString(const QString& folder)> makeInput;
    QString outputName;
    QString namedFile;
    QString cause;
};

class ExportFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ExportFailures, failWithATextNamingTheFileAndLeaveNoOutput)
{
    const FailureCase& failure = GetParam();
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("export-fail-") + QString::fromLatin1(failure.name));
    const QString input = failure.makeInput(folder);
    const QString output = folder + QLatin1Char('/') + failure.outputName;

    const ExportResult result = AudioExportSession(input, output).run();

    EXPECT_EQ(result.status, ExportStatus::failed);
    ASSERT_TRUE(result.error.has_value());
    // The name is matched together with its 「」 brackets, so a bare mention of the file does not
    // pass.
    EXPECT_TRUE(result.error->description().contains(QStringLiteral("「%1」").arg(failure.namedFile))) << result.error->what();
    EXPECT_TRUE(result.error->description().contains(failure.cause)) << result.error->what();
    EXPECT_FALSE(QFileInfo::exists(output));
}

INSTANTIATE_TEST_SUITE_P(
    MediaServices, ExportFailures,
    ::testing::Values(
        FailureCase{"VideoWithoutSound",
                    [](const QString& folder) {
                        // A video made with no audio stream.
                        runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:d=1", "-c:v", "mpeg4", folder + "/silent-film.mp4"});
                        return folder + "/silent-film.mp4";
                    },
                    "out.m4a", "silent-film.mp4", QStringLiteral("音声が含まれていません")},
        FailureCase{"MissingInput", [](const QString& folder) { return folder + "/gone.mov"; }, "out.m4a", "gone.mov",
                    QStringLiteral("見つかりません")},
        FailureCase{"TextInput", [](const QString& folder) { return writeFile(folder + "/notes.mp4", "not a video"); }, "out.m4a", "notes.mp4",
                    QStringLiteral("形式ではありません")},
        FailureCase{"OutputFolderMissing", [](const QString& folder) { return makeTone(folder, "song.wav", {0.5, 440, 44100, 2, 0.5}); },
                    "missing-folder/out.m4a", "out.m4a", QStringLiteral("見つかりません")}),
    [](const auto& info) { return std::string(info.param.name); });

// Output and input are the same path, and the source bytes must be unchanged after the failure.
TEST(AudioExportSession, exportingOntoTheInputFailsAndKeepsIt)
{
    const QString source = makeTone(TestEnvironment::instance().makeFolder(QStringLiteral("export-onto-input")), QStringLiteral("song.m4a"), {1.0, 440, 44100, 2, 0.5});
    const QByteArray before = readFile(source);

    const ExportResult result = AudioExportSession(source, source).run();

    EXPECT_EQ(result.status, ExportStatus::failed);
    EXPECT_TRUE(result.error.has_value());
    EXPECT_EQ(readFile(source), before);
}

TEST(AudioExportSession, aFullDiskFailsAndLeavesNoOutput)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("export-full-disk"));
    const QString source = makeTone(folder, QStringLiteral("song.wav"), {20.0, 440, 44100, 2, 0.5});
    const QString output = folder + QStringLiteral("/out.m4a");
    // saved keeps the current limit so it can be restored after run.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the test
    // process.
    std::signal(SIGXFSZ, SIG_IGN);

    // The source is made first: the limit would stop ffmpeg too.
    const rlimit limited{64 * 1024, saved.rlim_max};
    // 64 * 1024 = 65536 bytes per written file. The limit is restored straight after run, so later
    // tests can write freely.
    setrlimit(RLIMIT_FSIZE, &limited);
    const ExportResult result = AudioExportSession(source, output).run();
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(result.status, ExportStatus::failed);
    ASSERT_TRUE(result.error.has_value());
    // The failure must name the source, song.wav.
    EXPECT_TRUE(result.error->description().contains(QStringLiteral("「song.wav」"))) << result.error->what();
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST(AudioExportSession, cancelFromAnotherThreadStopsAndRemovesThePartialFile)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("export-cancel"));
    const QString source = makeTone(folder, QStringLiteral("long.wav"), {30.0, 440, 44100, 2, 0.5});
    const QString output = folder + QStringLiteral("/out.m4a");
    AudioExportSession session(source, output);
    std::promise<void> halfway;
    std::promise<void> cancelled;
    bool outputExistedWhileRunning = false;

    ExportResult result;
    // At the first fraction above 0.3, the worker records whether the output already exists,
    // signals halfway, and blocks until the main thread has called cancel. It still returns true,
    // so the stop can come only from cancel().
    std::thread worker([&] {
        bool signalled = false;
        result = session.run([&](double fraction) {
            if (!signalled && fraction > 0.3) {
                signalled = true;
                outputExistedWhileRunning = QFileInfo::exists(output);
                halfway.set_value();
                cancelled.get_future().wait();
            }
            return true;
        });
    });
    halfway.get_future().wait();
    session.cancel();
    cancelled.set_value();
    worker.join();

    // The partial file existed while run was writing, and it is removed once the export is
    // cancelled.
    EXPECT_TRUE(outputExistedWhileRunning);
    EXPECT_EQ(result.status, ExportStatus::cancelled);
    EXPECT_FALSE(result.error.has_value());
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST(AudioExportSession, cancelledBeforeRunningOrByTheProgressCallbackWritesNothing)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("export-cancel-early"));
    const QString source = makeTone(folder, QStringLiteral("song.wav"), {5.0, 440, 44100, 2, 0.5});
    const QString output = folder + QStringLiteral("/out.m4a");

    // cancel() before run is honoured: run returns cancelled without writing the output.
    AudioExportSession cancelledFirst(source, output);
    cancelledFirst.cancel();
    EXPECT_EQ(cancelledFirst.run().status, ExportStatus::cancelled);
    EXPECT_FALSE(QFileInfo::exists(output));

    // Returning false once the fraction reaches 0.5 ends the export as cancelled, and the partial
    // output is removed.
    const ExportResult declined = AudioExportSession(source, output).run([](double fraction) { return fraction < 0.5; });
    EXPECT_EQ(declined.status, ExportStatus::cancelled);
    EXPECT_FALSE(QFileInfo::exists(output));
}

} // namespace
} // namespace karvel::test
