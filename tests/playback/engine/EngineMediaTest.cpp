/*
 * Integration tests that push PlaybackEngine and loadTrack through real files and the platform's
 * media decoder, along with fake decoders and the manual or null audio devices from the test
 * support. Files are written into per-test folders from TestEnvironment and loaded. Each track is
 * then rendered frame by frame through ManualAudioOutput, exported to disk and decoded again, or
 * played on NullAudioOutput's real clock. Memory and disk failures are provoked in a death-test
 * child whose resource limits are lowered, so the child's stderr carries the error text that
 * EXPECT_EXIT matches.
 */
#include "EngineTestSupport.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"
#include "playback/NullAudioOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace karvel::playback {
namespace {

using test::ManualAudioOutput;


// Bundles an output and a decoder into the engine's Dependencies; the engine owns the output
// afterwards, so callers that must drive the device take a raw pointer to it before the move.
std::unique_ptr<PlaybackEngine> makeEngine(std::unique_ptr<AudioOutput> output, AudioDecoder decoder)
{
    return std::make_unique<PlaybackEngine>(PlaybackEngine::Dependencies{std::move(output), std::move(decoder)});
}

// Builds a 44-byte WAV header for 16-bit stereo PCM at 44100 Hz whose data chunk declares zero
// bytes, so the file is well formed but holds no frames.
QByteArray wavHeaderWithoutFrames()
{
    QByteArray header("RIFF");
    // Appends a 32-bit value least significant byte first, the byte order RIFF uses.
    const auto le32 = [&](quint32 value) {
        for (int i = 0; i < 4; ++i)
            header.append(char((value >> (8 * i)) & 0xff));
    };
    const auto le16 = [&](quint16 value) {
        header.append(char(value & 0xff));
        header.append(char(value >> 8));
    };
    // The RIFF size counts the 36 header bytes after this field plus the data size, which is 0
    // here.
    le32(36);
    header.append("WAVEfmt ");
    le32(16);
    le16(1);
    le16(2);
    le32(44100);
    // Byte rate and block align follow from 2 channels of 2 bytes: 44100 × 4 bytes a second and 4
    // bytes a frame.
    le32(44100 * 4);
    le16(4);
    le16(16);
    header.append("data");
    // A data chunk of zero bytes is what leaves the track without frames.
    le32(0);
    return header;
}

// Starts a load and returns the Error it ends with: waitFor bounds the wait, then waitForFinished
// rethrows the exception the QFuture holds. A load that succeeds is recorded as a failure and
// yields an Error with empty text, so the caller's comparison fails as well.
Error loadError(PlaybackEngine& engine, const QString& path)
{
    QFuture<void> loading = engine.load(path);
    EXPECT_TRUE(test::waitFor(loading));
    try {
        loading.waitForFinished();
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE() << "the load succeeded";
    return Error(QString());
}

TEST(EngineWithFiles, EmptyAndNonAudioFilesFailWithTheirTexts)
{
    const QString folder = karvel::test::TestEnvironment::instance().makeFolder(QStringLiteral("engine-bad-files"));
    const QString empty = karvel::test::writeFile(folder + QStringLiteral("/empty.wav"), wavHeaderWithoutFrames());
    const QString text = karvel::test::writeFile(folder + QStringLiteral("/notes.mp3"), "just some words, no sound\n");
    // The text is taken from the reader itself, so the engine is checked for passing it through
    // unchanged rather than against a fixed string.
    QString readerText;
    try {
        media::decodeAudio(text);
    } catch (const Error& error) {
        readerText = error.description();
    }
    ASSERT_FALSE(readerText.isEmpty());

    auto engine = makeEngine(std::make_unique<ManualAudioOutput>(44100), decodeWithMediaServices);
    // A file with no frames gets the same text as a length refused before decoding (see the
    // TrackLoading test), not a decoder error.
    EXPECT_EQ(loadError(*engine, empty).description(), QStringLiteral("この音声ファイルは長すぎるため読み込めません。"));
    EXPECT_EQ(loadError(*engine, text).description(), readerText) << "the reader's own error, unchanged";
    // After both failures the engine still has no source, so duration and playing state keep their
    // empty values.
    EXPECT_FALSE(engine->hasSource());
    EXPECT_EQ(engine->duration(), 0.0);
    EXPECT_FALSE(engine->isPlaying());
}

// An 8-bit mono PCM WAV of `frames` frames left as a hole: it takes no room on disk, and only its
// length matters to the load.
QString writeSparsePcm(const QString& path, quint32 frames)
{
    QByteArray header("RIFF");
    const auto le = [&](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header.append(char((value >> (8 * i)) & 0xff));
    };
    // With one byte per frame (8-bit mono, block align 1) the data size equals the frame count,
    // and the RIFF size is that plus 36.
    le(frames + 36, 4);
    header.append("WAVEfmt ");
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(8000, 4);
    le(8000, 4);
    le(1, 2);
    le(8, 2);
    header.append("data");
    le(frames, 4);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header);
    // resize extends the file past the header without writing, so on file systems that support
    // holes the data declared by the header takes almost no disk space.
    file.resize(header.size() + qint64(frames));
    return path;
}

// Runs a load in a child process whose address space is capped a little above what it uses now, so
// a load that would take gigabytes fails there rather than on the machine; the child prints the text.
void expectLoadTextWithCappedMemory(const QString& path, const char* text)
{
#if defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP here only leaves this helper, so the calling test ends without the death check.
    GTEST_SKIP() << "the sanitiser reserves more address space than the cap allows";
#endif
    // The threadsafe style runs the test binary again for the child, so the limits below are set
    // in a fresh process and the parent keeps its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto load = [&] {
        QFile statm(QStringLiteral("/proc/self/statm"));
        statm.open(QIODevice::ReadOnly);
        // The first field of statm is the process's virtual size in pages; multiplied by the page
        // size it gives the bytes in use.
        const rlim_t used = rlim_t(statm.readAll().split(' ').first().toULongLong()) * rlim_t(::sysconf(_SC_PAGESIZE));
        // Soft and hard limits alike leave 512 MiB (512 << 20 bytes) of address space above that,
        // so a large allocation for the track fails inside the child.
        const rlimit cap{used + (rlim_t(512) << 20), used + (rlim_t(512) << 20)};
        ::setrlimit(RLIMIT_AS, &cap);
        try {
            // The rate callback hands back whatever rate it is offered.
            loadTrack(path, [](double rate) { return rate; }, decodeWithMediaServices, {});
            std::fputs("loaded", stderr);
        } catch (const Error& error) {
            // Either outcome is printed to stderr, which is what EXPECT_EXIT matches its text
            // against.
            std::fputs(error.what(), stderr);
        }
        std::fflush(stderr);
        // _Exit ends the child at once with code 0, skipping destructors and atexit handlers, so
        // only the printed text tells the outcomes apart.
        std::_Exit(0);
    };
    EXPECT_EXIT(load(), ::testing::ExitedWithCode(0), text);
}

TEST(EngineWithFiles, TrackTooBigForMemoryFailsWithTheBufferText)
{
    const QString folder = karvel::test::TestEnvironment::instance().makeFolder(QStringLiteral("engine-memory"));
    // 400 million frames as four-byte float samples would need 1.6 GB, far past the 512 MiB of
    // headroom.
    expectLoadTextWithCappedMemory(writeSparsePcm(folder + QStringLiteral("/long.wav"), 400'000'000),
                                   "音声バッファの確保に失敗しました。");
}

// Beyond the memory budget a track goes to a file; a disk that cannot hold it fails the load with
// the same text, at once, rather than killing the program when a sample is written.
TEST(EngineWithFiles, TrackTooBigForTheDiskFailsWithTheBufferText)
{
    // As in the helper above, the child is a fresh run of the test binary, so the limits stay out
    // of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString folder = karvel::test::TestEnvironment::instance().makeFolder(QStringLiteral("engine-disk"));
    const QString path = writeSparsePcm(folder + QStringLiteral("/long.wav"), 400'000'000);
    const auto load = [&] {
        // With SIGXFSZ ignored, a write past the file size limit fails with an error instead of
        // the signal ending the process, which lets the load report a text.
        std::signal(SIGXFSZ, SIG_IGN);
        // Files may grow to 64 MiB, far less than the track needs once it passes the 16 MiB given
        // to SampleStorage below.
        const rlimit cap{rlim_t(64) << 20, rlim_t(64) << 20};
        ::setrlimit(RLIMIT_FSIZE, &cap);
        try {
            loadTrack(path, [](double rate) { return rate; }, decodeWithMediaServices, {},
                      SampleStorage{std::size_t(16) << 20, (folder + QStringLiteral("/samples")).toStdString()});
            std::fputs("loaded", stderr);
        } catch (const Error& error) {
            std::fputs(error.what(), stderr);
        }
        std::fflush(stderr);
        std::_Exit(0);
    };
    EXPECT_EXIT(load(), ::testing::ExitedWithCode(0), "音声バッファの確保に失敗しました。");
}

TEST(EngineWithFiles, TrackIsConvertedToTheDeviceRateAndKeepsItsPitch)
{
    const QString folder = karvel::test::TestEnvironment::instance().makeFolder(QStringLiteral("engine-tone"));
    // Two seconds of a 440 Hz stereo tone at 44100 Hz, played on a device opened at 48000, so the
    // engine has to convert the rate.
    const QString tone = karvel::test::makeTone(folder, QStringLiteral("tone.wav"),
                                                {.seconds = 2.0, .frequency = 440, .sampleRate = 44100, .channels = 2});
    auto output = std::make_unique<ManualAudioOutput>(48000);
    ManualAudioOutput* device = output.get();
    auto engine = makeEngine(std::move(output), decodeWithMediaServices);
    ASSERT_TRUE(test::loadWhole(*engine, tone));
    EXPECT_EQ(engine->sampleRate(), 48000.0);
    // The slack is two device frames, 2.0 / 48000 seconds.
    EXPECT_NEAR(engine->duration(), 2.0, 2.0 / 48000);

    engine->play();
    const std::vector<float> heard = device->renderFrames(48000);
    double crossings = 0;
    // Counts rising zero crossings over frames 24000 to 47999, the second half of the rendered
    // second, which keeps the start of playback out of the count. Half a second of a 440 Hz tone
    // has about 220 of them, so crossings / 0.5 lands on 440 within 4 Hz only if the conversion
    // kept the pitch.
    for (size_t i = 24000; i < 48000; ++i)
        crossings += heard[i - 1] < 0.0f && heard[i] >= 0.0f ? 1 : 0;
    EXPECT_NEAR(crossings / 0.5, 440.0, 4.0);
}

TEST(EngineWithFiles, SurroundTrackIsMixedDownSoItsCentreIsHeard)
{
    const QString folder = karvel::test::TestEnvironment::instance().makeFolder(QStringLiteral("engine-surround"));
    const QString path = folder + QStringLiteral("/centre.wav");
    // pan=5.1|FC=c0 puts the generated sine in the front centre channel alone, written as 32-bit
    // float PCM, so every other channel is silent.
    karvel::test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("sine=frequency=440:sample_rate=48000:duration=0.5"), QStringLiteral("-af"),
                             QStringLiteral("pan=5.1|FC=c0"), QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), path});
    // Index 2 is the front centre in the usual 5.1 channel order (front left, front right, front
    // centre, ...), and it is the reference the heard audio is scaled from.
    const std::vector<float> centre = media::decodeAudio(path).channels[2];
    auto output = std::make_unique<ManualAudioOutput>(48000);
    ManualAudioOutput* device = output.get();
    auto engine = makeEngine(std::move(output), decodeWithMediaServices);
    ASSERT_TRUE(test::loadWhole(*engine, path));

    engine->play();
    const std::vector<float> heard = device->renderFrames(4800);
    // The first 480 frames, 10 ms at 48 kHz, are skipped to clear the start of playback; after
    // that each frame must be the centre scaled by 0.70710678, that is 1/√2, within 1e-6.
    for (size_t i = 480; i < heard.size(); ++i)
        ASSERT_NEAR(heard[i], 0.70710678f * centre[i], 1e-6f) << i;
}

TEST(EngineWithFiles, ADecoderThatCannotConvertIsConvertedAfterwards)
{
    test::FakeDecoder decoder;
    // The fake decoder hands back one second at 44100 Hz whatever rate it is asked for, so the
    // engine must convert it to the device's 48000 itself.
    decoder.add(QStringLiteral("cd"), [] { return test::rampBuffer(44100, 44100); });
    auto engine = makeEngine(std::make_unique<ManualAudioOutput>(48000), decoder.decoder());
    ASSERT_TRUE(test::loadWhole(*engine, QStringLiteral("cd")));
    EXPECT_EQ(engine->sampleRate(), 48000.0);
    // The conversion takes 44100 frames to 48000, but the duration stays exactly one second.
    EXPECT_EQ(engine->duration(), 1.0);
}

TEST(AudioOutputs, WithoutASoundServerTheNullDeviceTakesOver)
{
    // Pointing PULSE_SERVER at a socket that does not exist and unsetting KARVEL_AUDIO makes
    // createAudioOutput try the sound server and fail.
    qputenv("PULSE_SERVER", "unix:/nonexistent/karvel-test/native");
    qunsetenv("KARVEL_AUDIO");
    const std::unique_ptr<AudioOutput> output = createAudioOutput();
    EXPECT_NE(dynamic_cast<NullAudioOutput*>(output.get()), nullptr);
    // KARVEL_AUDIO is set to null again for the tests that run after this one in the same process.
    qputenv("KARVEL_AUDIO", "null");
}

TEST(EngineWithFiles, OutputThatOpensAnyRateKeepsTheTrackAsDecoded)
{
    const media::AudioBuffer track = test::rampBuffer(44100, 44100);
    test::FakeDecoder decoder;
    decoder.add(QStringLiteral("cd"), [track] { return track; });
    // The null device is created at 48000 yet opens at the track's 44100, so no conversion takes
    // place.
    auto output = std::make_unique<NullAudioOutput>(48000);
    NullAudioOutput* device = output.get();
    auto engine = makeEngine(std::move(output), decoder.decoder());
    ASSERT_TRUE(test::loadWhole(*engine, QStringLiteral("cd")));
    EXPECT_EQ(engine->sampleRate(), 44100.0);
    EXPECT_EQ(device->sampleRate(), 44100.0) << "the device follows the track";
    EXPECT_EQ(engine->duration(), 1.0);
    // 0.5 s to 1.0 s at 44100 Hz starts at frame 22050. The exported frames must equal the decoded
    // ones bit for bit, which any resampling would break.
    QFuture<QString> exporting = engine->exportSection(0.5, 1.0);
    ASSERT_TRUE(test::waitFor(exporting));
    const media::AudioBuffer section = media::decodeAudio(exporting.result());
    EXPECT_EQ(section.sampleRate, 44100.0);
    EXPECT_TRUE(std::equal(section.channels[0].begin(), section.channels[0].end(), track.channels[0].begin() + 22050));
}

TEST(EngineWithFiles, ExportedSectionHoldsTheLoadedFramesWhateverTheEffects)
{
    // Fifty seconds of stereo ramp at 44100 Hz, 2205000 frames a channel.
    const media::AudioBuffer track = test::rampBuffer(50 * 44100, 44100, 2);
    test::FakeDecoder decoder;
    decoder.add(QStringLiteral("long"), [track] { return track; });
    auto engine = makeEngine(std::make_unique<ManualAudioOutput>(44100), decoder.decoder());
    ASSERT_TRUE(test::loadWhole(*engine, QStringLiteral("long")));
    // Vocal cancel, reverse, half speed and an EQ preset are all switched on to show that none of
    // them reach the exported frames.
    engine->setVocalCancelEnabled(true);
    engine->setReversed(true);
    engine->setRate(0.5f);
    engine->applyPreset(EQPreset::presets()[4]);

    const struct {
        double start;
        double end;
        media::FrameCount first;
        media::FrameCount count;
    } cases[]{{30, 45, 1323000, 661500}, {49.5, 70, 2182950, 22050}, {-3, 0.001, 0, 44}};
    QStringList written;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.start);
        QFuture<QString> exporting = engine->exportSection(testCase.start, testCase.end);
        ASSERT_TRUE(test::waitFor(exporting));
        const QString path = exporting.result();
        written.append(path);
        // Exports go to the system temporary folder as .caf files.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_TRUE(path.endsWith(QLatin1String(".caf")));
        const media::AudioBuffer read = media::decodeAudio(path);
        EXPECT_EQ(read.sampleRate, 44100.0);
        ASSERT_EQ(read.frameCount(), testCase.count);
        for (int c = 0; c < 2; ++c) {
            EXPECT_TRUE(std::equal(read.channels[size_t(c)].begin(), read.channels[size_t(c)].end(),
                                   track.channels[size_t(c)].begin() + testCase.first))
                << "channel " << c;
        }
    }
    // Two exports must not share a name, so a later export does not overwrite an earlier file.
    EXPECT_NE(written[0], written[1]);

    // Each pair leaves nothing to export: the end before the start, the start equal to the end,
    // and a range wholly past the 50 s end that clamping turns empty.
    for (const auto& [start, end] : {std::pair{45.0, 30.0}, std::pair{10.0, 10.0}, std::pair{60.0, 70.0}}) {
        QFuture<QString> failing = engine->exportSection(start, end);
        ASSERT_TRUE(test::waitFor(failing));
        try {
            failing.waitForFinished();
            ADD_FAILURE() << start << " ... " << end;
        } catch (const PlaybackEngineError& error) {
            EXPECT_EQ(error.errorCase(), PlaybackEngineError::Case::emptySection) << start << " ... " << end;
            EXPECT_EQ(error.description(), QStringLiteral("書き出す区間が空です。B点をA点より後に設定し直してください。"));
        }
    }
}

TEST(EngineWithFiles, ExportWithoutATrackFails)
{
    // With no track loaded the export fails as bufferAllocationFailed, not as emptySection.
    auto engine = makeEngine(std::make_unique<ManualAudioOutput>(44100), test::FakeDecoder().decoder());
    QFuture<QString> failing = engine->exportSection(0, 1);
    try {
        failing.waitForFinished();
        ADD_FAILURE();
    } catch (const PlaybackEngineError& error) {
        EXPECT_EQ(error.errorCase(), PlaybackEngineError::Case::bufferAllocationFailed);
    }
}

// The waveform rule written out plainly, to check the summary against.
std::vector<float> scannedPeaks(const media::AudioBuffer& buffer, int count)
{
    // The bucket size is the integer n / count, or 1 when there are fewer frames than buckets.
    // Bucket i covers frames from i × size and holds the largest absolute sample in any channel.
    // Frames past count × size fall in no bucket: with n = 1000 and count = 90 the size is 11, and
    // frames 990 … 999 are dropped.
    const auto n = buffer.frameCount();
    const auto size = n >= count ? n / count : 1;
    std::vector<float> values;
    for (int i = 0; i < count; ++i) {
        const auto start = media::FrameCount(i) * size;
        float value = 0;
        // Clamping to n matters once the size is 1 and i runs past n; there the loop never runs
        // and the bucket stays 0.
        for (auto frame = start; frame < std::min(start + size, n); ++frame) {
            for (const auto& channel : buffer.channels)
                value = std::max(value, std::fabs(channel[size_t(frame)]));
        }
        values.push_back(value);
    }
    return values;
}

TEST(EngineWithFiles, PeaksFollowTheWaveformRule)
{
    // A fixed seed keeps the noise the same on every run; each sample is the product of two
    // uniform draws in −1 … 1.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    media::AudioBuffer noise{48000, {std::vector<float>(1234567), std::vector<float>(1234567)}};
    for (auto& channel : noise.channels)
        for (float& value : channel)
            value = sample(random) * sample(random);
    media::AudioBuffer shortTrack{48000, {std::vector<float>(45, 0.5f)}};
    media::AudioBuffer thousand{48000, {std::vector<float>(1000, 0.125f)}};
    // The one loud frame at 995 lies among the frames a 90-bucket summary drops (990 … 999), so
    // every bucket still reads 0.125.
    thousand.channels[0][995] = 1.0f;
    media::AudioBuffer square{48000, {std::vector<float>(9000)}};
    // The square wave changes sign every 50 frames, so its period of 100 frames equals the bucket
    // size 9000 / 90; each bucket sees both signs and peaks at 1.
    for (size_t i = 0; i < 9000; ++i)
        square.channels[0][i] = (i / 50) % 2 ? 1.0f : -1.0f;

    test::FakeDecoder decoder;
    decoder.add(QStringLiteral("noise"), [noise] { return noise; });
    decoder.add(QStringLiteral("short"), [shortTrack] { return shortTrack; });
    decoder.add(QStringLiteral("thousand"), [thousand] { return thousand; });
    decoder.add(QStringLiteral("square"), [square] { return square; });
    auto engine = makeEngine(std::make_unique<ManualAudioOutput>(48000), decoder.decoder());
    EXPECT_TRUE(engine->peaks(90).isEmpty());

    ASSERT_TRUE(test::loadWhole(*engine, QStringLiteral("noise")));
    // The counts run from one bucket up to more buckets than frames (1234600 > 1234567), covering
    // the size-1 path and the trailing empty buckets.
    for (const int count : {1, 7, 90, 1000, 65536, 1234567, 1234600}) {
        SCOPED_TRACE(count);
        const QList<float> peaks = engine->peaks(count);
        EXPECT_EQ(std::vector<float>(peaks.begin(), peaks.end()), scannedPeaks(noise, count));
    }
    EXPECT_TRUE(engine->peaks(0).isEmpty());
    EXPECT_TRUE(engine->peaks(-3).isEmpty());
    const QList<float> forward = engine->peaks(90);
    engine->setReversed(true);
    engine->setNormalized(true);
    // Peaks are taken from the loaded audio, so reversing and normalising leave them as they were.
    EXPECT_EQ(engine->peaks(90), forward) << "the picture ignores the buffer effects";

    ASSERT_TRUE(test::loadWhole(*engine, QStringLiteral("short")));
    const QList<float> shortPeaks = engine->peaks(90);
    ASSERT_EQ(shortPeaks.size(), 90);
    EXPECT_EQ(shortPeaks.mid(0, 45), QList<float>(45, 0.5f));
    EXPECT_EQ(shortPeaks.mid(45), QList<float>(45, 0.0f));

    ASSERT_TRUE(test::loadWhole(*engine, QStringLiteral("thousand")));
    EXPECT_EQ(engine->peaks(90), QList<float>(90, 0.125f)) << "frames 990 ... 999 belong to no bucket";

    ASSERT_TRUE(test::loadWhole(*engine, QStringLiteral("square")));
    EXPECT_EQ(engine->peaks(90), QList<float>(90, 1.0f));
}

TEST(EngineWithFiles, PlayingToTheEndOnARealClockFinishesExactlyOnce)
{
    test::FakeDecoder decoder;
    // 14400 frames at 48000 Hz is 0.3 s, well inside the 1.5 s the loop below waits.
    decoder.add(QStringLiteral("short"), [] { return test::rampBuffer(14400, 48000); });
    auto engine = makeEngine(std::make_unique<NullAudioOutput>(48000), decoder.decoder());
    ASSERT_TRUE(test::loadWhole(*engine, QStringLiteral("short")));
    int finished = 0;
    engine->onDidFinishPlaying = [&] { ++finished; };
    engine->play();
    QElapsedTimer timer;
    timer.start();
    // Events are processed in 10 ms slices with short sleeps, so anything the engine posts to the
    // event loop gets delivered while the null device's clock runs.
    while (timer.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(engine->isPlaying());
    // At the end the clock is pinned to the duration rather than left past it.
    EXPECT_EQ(engine->currentTime(), engine->duration());
}

} // namespace
} // namespace karvel::playback
