/*
 * Exercises the media reading services against files generated on the fly. probeAudio and
 * decodeAudio must agree with each other and with the ffmpeg command-line decode, return exact
 * sample values, convert rate while decoding, downmix to stereo and accept Unicode paths. Bad,
 * empty, truncated and damaged inputs must raise Error whose description names the quoted file,
 * carries the shared cannot-read phrase and, where a row gives one, a specific cause. Progress
 * reporting and cancellation, containerDuration and silence on standard error are covered too,
 * each test building its inputs under folders made through TestEnvironment.
 */
#include "MediaFixtures.h"
#include "MediaTestSupport.h"
#include "TestEnvironment.h"

#include "media/MediaServices.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <cmath>
#include <random>
#include <unistd.h>

namespace karvel::test {
namespace {

using media::AudioBuffer;
using media::FrameCount;

// One row of AudioFormats: the gtest name suffix, the file name handed to makeTone, the tone to
// generate and the frame count the probe must report.
struct FormatCase {
    const char* name;
    const char* fileName;
    // Its sampleRate and channels are the values both probe and decode must report.
    ToneSpec tone;
    FrameCount exactFrames; // 0 where the codec's own framing decides the length
};

// Where exactFrames is set it equals the first tone value times the sample rate, e.g. 0.25 × 48000
// = 12000, 1.5 × 44100 = 66150 and 400 × 44100 = 17640000; the MP3, M4A and Ogg rows are checked
// only against the decode and the ffmpeg tool.
std::vector<FormatCase> formatCases()
{
    return {
        {"FloatWavStereo", "tone.wav", {1.0, 440, 44100, 2, 0.5}, 44100},
        {"FloatWavSixChannels", "surround.wav", {0.25, 440, 48000, 6, 0.5}, 12000},
        {"FlacMono48k", "mono.flac", {2.0, 1000, 48000, 1, 0.5}, 96000},
        {"FlacStereo", "stereo.flac", {1.5, 440, 44100, 2, 0.5}, 66150},
        {"Mp3Stereo", "stereo.mp3", {3.0, 440, 44100, 2, 0.5}, 0},
        {"Mp3Mono48k", "mono.mp3", {2.0, 440, 48000, 1, 0.5}, 0},
        {"M4aStereo", "stereo.m4a", {3.0, 440, 44100, 2, 0.5}, 0},
        {"M4aMono48k", "mono.m4a", {2.0, 440, 48000, 1, 0.5}, 0},
        {"OggVorbis", "tone.ogg", {2.0, 440, 44100, 2, 0.5}, 0},
        // Long enough for the sample memory to be faulted in beside the decoder.
        {"FlacLongStereo", "long.flac", {400.0, 440, 44100, 2, 0.5}, 17640000},
    };
}

class AudioFormats : public ::testing::TestWithParam<FormatCase> {};

// Probing must report the same rate, channel count and length as decoding, and every decoded
// sample must equal the ffmpeg tool's output exactly, with no tolerance.
TEST_P(AudioFormats, probeAndDecodeAgreeWithTheFfmpegTool)
{
    const FormatCase& format = GetParam();
    const QString path = makeTone(TestEnvironment::instance().makeFolder(QString::fromLatin1(format.name)), QString::fromLatin1(format.fileName), format.tone);

    const media::AudioFileInfo info = media::probeAudio(path);
    const AudioBuffer decoded = media::decodeAudio(path);
    const ToolDecode reference = decodeWithFfmpegTool(path);

    EXPECT_EQ(info.sampleRate, format.tone.sampleRate);
    EXPECT_EQ(info.channelCount, format.tone.channels);
    EXPECT_EQ(decoded.sampleRate, format.tone.sampleRate);
    ASSERT_EQ(decoded.channelCount(), format.tone.channels);
    // The probe's frame count is a promise about what decoding delivers, so the two must match
    // even where the codec decides the length.
    EXPECT_EQ(info.frameCount, decoded.frameCount());
    // ASSERT rather than EXPECT: the loop below indexes the reference by the decoded length, so a
    // shorter reference would be read out of range.
    ASSERT_EQ(decoded.frameCount(), reference.frameCount());
    if (format.exactFrames > 0) {
        EXPECT_EQ(info.frameCount, format.exactFrames);
    }

    for (int channel = 0; channel < decoded.channelCount(); ++channel) {
        for (FrameCount frame = 0; frame < decoded.frameCount(); ++frame) {
            // The tool's output is interleaved, so for stereo frame 3 of channel 1 sits at 3 × 2 +
            // 1 = 7; ASSERT stops at the first mismatch instead of reporting millions of them for
            // the long FLAC row.
            ASSERT_EQ(decoded.channels[channel][frame], reference.interleaved[frame * reference.channels + channel])
                << "channel " << channel << " frame " << frame;
        }
    }
}

// The name lambda makes each instance end in its row's name, e.g.
// MediaServices/AudioFormats.probeAndDecodeAgreeWithTheFfmpegTool/FlacStereo.
INSTANTIATE_TEST_SUITE_P(MediaServices, AudioFormats, ::testing::ValuesIn(formatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The values include exact ±1, a float denormal (1e-40), a tiny negative (-1e-30) and samples
// beyond ±1 (3.5, 2.0, -3.5), so any scaling, clipping or flushing on the float WAV path fails the
// test.
TEST(AudioReading, floatWavSamplesComeBackBitForBit)
{
    const std::vector<float> left{0.0f, -1.0f, 1.0f, 0.25f, -0.999f, 1e-7f, 1e-40f, 3.5f};
    const std::vector<float> right{0.5f, -0.5f, 0.125f, -1e-30f, 0.75f, -0.0625f, 2.0f, -3.5f};
    std::vector<float> interleaved;
    // Frames are stored as L0 R0 L1 R1 …, the order a WAV file holds them in.
    for (std::size_t frame = 0; frame < left.size(); ++frame)
        interleaved.insert(interleaved.end(), {left[frame], right[frame]});
    const QString path = writeFloatWav(TestEnvironment::instance().makeFolder(QStringLiteral("bitexact")) + QStringLiteral("/values.wav"), 32000, 2, interleaved);

    const AudioBuffer decoded = media::decodeAudio(path);

    EXPECT_EQ(decoded.sampleRate, 32000);
    ASSERT_EQ(decoded.channelCount(), 2);
    // Vector equality compares every float with ==, so any rounding in decoding fails.
    EXPECT_EQ(decoded.channels[0], left);
    EXPECT_EQ(decoded.channels[1], right);
    // Probing must count the same 8 frames that were written.
    EXPECT_EQ(media::probeAudio(path).frameCount, FrameCount(left.size()));
}

// Converting while decoding gives what converting the whole decode gives, at the same length.
TEST(AudioReading, decodingAtAChosenRateMatchesResamplingAfterwards)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("chosenRate"));
    // Runs once on a lossless and once on a lossy stream.
    for (const char* name : {"tone.flac", "tone.mp3"}) {
        SCOPED_TRACE(name);
        const QString path = makeTone(folder, QString::fromLatin1(name), {1.5, 440, 44100, 2, 0.5});
        double offered = 0;
        // The third argument is called with the stream's own rate and returns the rate to deliver;
        // the lambda records what it was offered and asks for 48000.
        const AudioBuffer converted = media::decodeAudio(path, {}, [&](double streamRate) {
            offered = streamRate;
            return 48000.0;
        });
        // The reference decodes at the stream's rate and then converts the whole buffer to 48000.
        const AudioBuffer reference = media::resample(media::decodeAudio(path), 48000);

        EXPECT_EQ(offered, 44100);
        EXPECT_EQ(converted.sampleRate, 48000);
        ASSERT_EQ(converted.channelCount(), 2);
        // Converting during the decode must not lose or add frames compared with converting
        // afterwards.
        ASSERT_EQ(converted.frameCount(), reference.frameCount());
        float largestDifference = 0;
        for (int channel = 0; channel < 2; ++channel) {
            for (std::size_t frame = 0; frame < reference.channels[channel].size(); ++frame)
                largestDifference = std::max(largestDifference, std::abs(converted.channels[channel][frame] - reference.channels[channel][frame]));
        }
        // Only 1e-3 agreement is required here, unlike the bit-exact checks elsewhere.
        EXPECT_LT(largestDifference, 1e-3f);
    }
    const QString path = makeTone(folder, QStringLiteral("own.wav"), {0.5, 440, 44100, 1, 0.5});
    // Returning the offered rate unchanged must give exactly the samples of a plain decode.
    EXPECT_EQ(media::decodeAudio(path, {}, [](double rate) { return rate; }).channels, media::decodeAudio(path).channels);
    // A NaN requested rate must be refused with Error rather than decoded.
    EXPECT_THROW(media::decodeAudio(path, {}, [](double) { return std::nan(""); }), Error);
}

TEST(AudioReading, pathsWithColonsAndJapaneseAreReadAsFiles)
{
    // The colon and the non-Latin characters sit in both the folder and the file name; 0.5 s at
    // 44100 Hz gives the expected 22050 frames.
    const QString path = makeTone(TestEnvironment::instance().makeFolder(QStringLiteral("名前")), QStringLiteral("曲: テスト.wav"), {0.5, 440, 44100, 1, 0.5});
    EXPECT_EQ(media::probeAudio(path).frameCount, 22050);
    EXPECT_EQ(media::decodeAudio(path).frameCount(), 22050);
}

// One row of BadInputs: the instance name, a builder for the bad input and the cause text the
// error must contain.
struct BadInput {
    const char* name;
    // Creates the bad input inside the given folder and returns the path to read; the MissingFile
    // builder creates nothing.
    std::function<QString(const QString& folder)> make;
    QString cause; // empty: any cause, as long as the file is named
};

// QByteArray::left returns the whole file when it holds fewer than count bytes.
QByteArray firstBytesOf(const QString& path, qsizetype count)
{
    return readFile(path).left(count);
}

std::vector<BadInput> badInputs()
{
    // The fixed seed makes the 20000 bytes identical on every run, so a failure can be repeated.
    const auto randomBytes = [] {
        std::mt19937 generator(7);
        QByteArray bytes(20000, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(generator() & 0xff);
        return bytes;
    };
    return {
        {"TextNamedMp3", [](const QString& folder) { return writeFile(folder + "/song.mp3", "これは音声ではありません\n"); },
         QStringLiteral("対応している音声・動画の形式ではありません")},
        {"RandomBytesNamedMp3", [=](const QString& folder) { return writeFile(folder + "/noise.mp3", randomBytes()); }, {}},
        {"EmptyFile", [](const QString& folder) { return writeFile(folder + "/empty.wav", {}); }, QStringLiteral("ファイルが空です")},
        {"MissingFile", [](const QString& folder) { return folder + "/missing.flac"; }, QStringLiteral("ファイルまたはフォルダが見つかりません")},
        {"Folder", [](const QString& folder) { QDir().mkpath(folder + "/album.mp3"); return folder + "/album.mp3"; },
         QStringLiteral("ファイルではなくフォルダです")},
        {"Mp3CutInsideItsFirstFrame",
         [](const QString& folder) {
             // A complete MP3 encode reduced to its first 100 bytes.
             const QString full = makeTone(folder, "full.mp3", {1.0, 440, 44100, 2, 0.5});
             return writeFile(folder + "/cut.mp3", firstBytesOf(full, 100));
         },
         {}},
        {"WavHeaderWithoutSamples",
         [](const QString& folder) {
             // A complete WAV encode reduced to its first 80 bytes.
             const QString full = makeTone(folder, "full.wav", {1.0, 440, 44100, 2, 0.5});
             return writeFile(folder + "/header.wav", firstBytesOf(full, 80));
         },
         {}},
        {"VideoWithoutSound",
         [](const QString& folder) {
             // A one-second MPEG-4 video with no audio stream.
             runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:d=1", "-c:v", "mpeg4", folder + "/silent-film.mp4"});
             return folder + "/silent-film.mp4";
         },
         QStringLiteral("音声が含まれていません")},
    };
}

class BadInputs : public ::testing::TestWithParam<BadInput> {};

// Runs read and requires it to throw Error whose description contains the file name as
// quotedFileName renders it and the shared cannot-read phrase, plus cause when cause is non-empty;
// returning normally is recorded as a failure, and exceptions of any other type escape to gtest.
void expectReadingError(const std::function<void()>& read, const QString& path, const QString& cause)
{
    try {
        read();
        ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const Error& error) {
        EXPECT_TRUE(error.description().contains(quotedFileName(path))) << error.what();
        EXPECT_TRUE(error.description().contains(QStringLiteral("読み込めませんでした"))) << error.what();
        if (!cause.isEmpty()) {
            EXPECT_TRUE(error.description().contains(cause)) << error.what();
        }
    }
}

// Probing and decoding must each fail, and in the same terms, for every bad input.
TEST_P(BadInputs, areErrorsThatNameTheFile)
{
    const BadInput& input = GetParam();
    // Each row gets its own folder named after it, so rows never share files.
    const QString path = input.make(TestEnvironment::instance().makeFolder(QStringLiteral("bad-") + QString::fromLatin1(input.name)));

    expectReadingError([&] { media::probeAudio(path); }, path, input.cause);
    expectReadingError([&] { media::decodeAudio(path); }, path, input.cause);
}

INSTANTIATE_TEST_SUITE_P(MediaServices, BadInputs, ::testing::ValuesIn(badInputs()),
                         [](const auto& info) { return std::string(info.param.name); });

// A tone on one named channel of a surround layout, the others silent.
QString makeToneOnOneChannel(const QString& folder, const QString& layout, const QString& channel)
{
    // For example folder/5.1-FC.wav.
    const QString path = folder + "/" + layout + "-" + channel + ".wav";
    // pan routes the mono sine c0 into the named channel of the layout and leaves every other
    // channel silent; float PCM keeps the levels exact enough for the 1e-6 comparison below.
    runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=0.5", "-af",
               "pan=" + layout + "|" + channel + "=c0", "-c:a", "pcm_f32le", path});
    return path;
}

// libswresample's standard matrix: centre and surrounds at -3 dB into their sides, LFE left out.
TEST(AudioReading, surroundIsMixedDownToStereoWhenAsked)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("downmix"));
    // 1/√2, the amplitude factor of -3 dB.
    constexpr float kMinus3dB = 0.70710678f;
    // toLeft and toRight are the gains expected from the one loud channel into each side of the
    // stereo mix.
    const struct {
        const char* layout;
        const char* channel;
        float toLeft;
        float toRight;
    } cases[]{
        {"5.1", "FC", kMinus3dB, kMinus3dB},
        {"5.1", "LFE", 0.0f, 0.0f},
        {"5.1", "BR", 0.0f, kMinus3dB},
        {"5.1(side)", "SL", kMinus3dB, 0.0f},
        {"5.1", "FL", 1.0f, 0.0f},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.layout) + " " + testCase.channel);
        const QString path = makeToneOnOneChannel(folder, QString::fromLatin1(testCase.layout), QString::fromLatin1(testCase.channel));
        const AudioBuffer whole = media::decodeAudio(path);
        // The empty second and third arguments leave progress and rate choice unset;
        // ChannelDelivery::atMostStereo requests the downmix.
        const AudioBuffer stereo = media::decodeAudio(path, {}, {}, media::ChannelDelivery::atMostStereo);
        ASSERT_GT(whole.channelCount(), 2) << "decoding keeps the stream's channels unless asked";
        ASSERT_EQ(stereo.channelCount(), 2);
        ASSERT_EQ(stereo.frameCount(), whole.frameCount());
        // Picks the channel with the largest magnitude at frame 100; all others are silent, so
        // this is the tone that the gains scale.
        const auto& tone = *std::max_element(whole.channels.begin(), whole.channels.end(), [](const auto& a, const auto& b) {
            return std::abs(a[100]) < std::abs(b[100]);
        });
        for (FrameCount i = 0; i < stereo.frameCount(); ++i) {
            // For FC each side must be 0.7071 × the tone sample within 1e-6; for LFE both sides
            // must stay near zero.
            ASSERT_NEAR(stereo.channels[0][size_t(i)], testCase.toLeft * tone[size_t(i)], 1e-6f) << i;
            ASSERT_NEAR(stereo.channels[1][size_t(i)], testCase.toRight * tone[size_t(i)], 1e-6f) << i;
        }
    }

    // Inputs with two channels or fewer must come back unchanged under atMostStereo.
    const QString stereoTone = makeTone(folder, QStringLiteral("stereo.wav"), {0.5, 440, 44100, 2, 0.5});
    const QString monoTone = makeTone(folder, QStringLiteral("mono.wav"), {0.5, 440, 44100, 1, 0.5});
    for (const QString& path : {stereoTone, monoTone}) {
        EXPECT_EQ(media::decodeAudio(path, {}, {}, media::ChannelDelivery::atMostStereo).channels,
                  media::decodeAudio(path).channels)
            << "two channels or fewer pass as they are";
    }
}

// Builds a 44-byte WAV header for 16-bit PCM whose data chunk is declared empty, with no sample
// bytes after it.
QByteArray wavHeaderWithoutFrames(quint16 channels, quint32 sampleRate)
{
    QByteArray header("RIFF");
    // Appends the lowest bytes of value, least significant first, as the little-endian WAV fields
    // need.
    const auto le = [&](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header.append(char((value >> (8 * i)) & 0xff));
    };
    // RIFF size 36 = 4 for WAVE + 24 for the fmt chunk with its own header + 8 for the data chunk
    // header.
    le(36, 4);
    header.append("WAVEfmt ");
    le(16, 4);
    // Format tag 1 is integer PCM.
    le(1, 2);
    le(channels, 2);
    le(sampleRate, 4);
    // Byte rate: for 44100 Hz stereo, 44100 × 2 × 2 = 176400.
    le(sampleRate * channels * 2, 4);
    // Block align: 2 bytes per sample times the channels, 4 for stereo.
    le(channels * 2u, 2);
    le(16, 2);
    header.append("data");
    // Data length 0: the header promises no frames.
    le(0, 4);
    return header;
}

// A valid container with no sound is readable audio of no length: the player, not the reader,
// decides what to say about it.
TEST(AudioReading, containerWithoutSoundProbesAsNoFrames)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("no-frames"));
    const struct {
        const char* name;
        QString path;
        double sampleRate;
        int channels;
    } cases[]{
        {"bare header", writeFile(folder + "/bare.wav", wavHeaderWithoutFrames(2, 44100)), 44100, 2},
        {"written by ffmpeg, with a LIST chunk",
         [&] {
             // Zero duration makes ffmpeg write a WAV holding headers only, including a LIST
             // chunk.
             runFfmpeg({"-f", "lavfi", "-i", "anullsrc=r=22050:cl=mono", "-t", "0", folder + "/ffmpeg.wav"});
             return folder + "/ffmpeg.wav";
         }(),
         22050, 1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const media::AudioFileInfo info = media::probeAudio(testCase.path);
        EXPECT_EQ(info.frameCount, 0);
        EXPECT_EQ(info.sampleRate, testCase.sampleRate);
        EXPECT_EQ(info.channelCount, testCase.channels);
        // Probing succeeds and reports the file as audio without frames, yet decoding it must
        // still throw an error naming the file.
        EXPECT_TRUE(media::isAudioWithoutFrames(testCase.path));
        expectReadingError([&] { media::decodeAudio(testCase.path); }, testCase.path, {});
    }
}

// One row of TruncatedFiles: extraArguments go to ffmpeg before the output path, and keptFraction
// is the share of the file's bytes kept after cutting.
struct TruncationCase {
    const char* name;
    const char* fileName;
    QStringList extraArguments;
    double keptFraction;
};

class TruncatedFiles : public ::testing::TestWithParam<TruncationCase> {};

// A cut-off file decodes as far as it goes, and probing promises exactly that much.
TEST_P(TruncatedFiles, probeAndDecodeAgreeOnWhatIsLeft)
{
    const TruncationCase& truncation = GetParam();
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("cut-") + QString::fromLatin1(truncation.name));
    const QString full = folder + "/full-" + truncation.fileName;
    // Four seconds of 440 Hz stereo at 44100 Hz, encoded by ffmpeg into the row's file name.
    runFfmpeg(QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:d=4", "-ac", "2"} + truncation.extraArguments + QStringList{full});
    const QByteArray bytes = readFile(full);
    // A 100000-byte file at 0.31 keeps 31000 bytes; the cast truncates any fractional byte.
    const QString cut = writeFile(folder + "/" + truncation.fileName, bytes.left(qsizetype(double(bytes.size()) * truncation.keptFraction)));

    // The complete file's length is the upper bound the cut file must stay below.
    const FrameCount fullLength = media::probeAudio(full).frameCount;
    const media::AudioFileInfo info = media::probeAudio(cut);
    const AudioBuffer decoded = media::decodeAudio(cut);

    EXPECT_EQ(info.frameCount, decoded.frameCount());
    // Something must remain readable after the cut, and probe and decode must agree on exactly how
    // much.
    EXPECT_GT(decoded.frameCount(), 0);
    EXPECT_LT(decoded.frameCount(), fullLength);
}

// M4aWithIndexFirst uses +faststart so the MP4 index precedes the samples and survives the cut.
INSTANTIATE_TEST_SUITE_P(MediaServices, TruncatedFiles,
                         ::testing::Values(TruncationCase{"Mp3Early", "cut.mp3", {}, 0.31}, TruncationCase{"Mp3Late", "cut.mp3", {}, 0.77},
                                           TruncationCase{"Flac", "cut.flac", {}, 0.43}, TruncationCase{"Wav", "cut.wav", {}, 0.5},
                                           TruncationCase{"M4aWithIndexFirst", "cut.m4a", {"-movflags", "+faststart"}, 0.6},
                                           TruncationCase{"AdtsAac", "cut.aac", {}, 0.55}, TruncationCase{"Ogg", "cut.ogg", {}, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// One row of DamagedFiles: encoding holds ffmpeg arguments placed before the output path.
struct DamageCase {
    const char* name;
    const char* fileName;
    QStringList encoding;
    qsizetype keptBytes; // negative: a fraction of the file, in thousandths
};

class DamagedFiles : public ::testing::TestWithParam<DamageCase> {};

// A known container cut so short that nothing can be read is damaged data, not a foreign format
// and not a disk fault.
TEST_P(DamagedFiles, sayTheDataIsDamagedOrCutShort)
{
    const DamageCase& damage = GetParam();
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("damaged-") + QString::fromLatin1(damage.name));
    const QString full = folder + "/full-" + damage.fileName;
    runFfmpeg(QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:d=4", "-ac", "2"} + damage.encoding + QStringList{full});
    const QByteArray bytes = readFile(full);
    // A negative keptBytes keeps size × -keptBytes / 1000 bytes, so -500 keeps half: a 60000-byte
    // file keeps 30000.
    const qsizetype kept = damage.keptBytes >= 0 ? damage.keptBytes : bytes.size() * -damage.keptBytes / 1000;
    const QString cut = writeFile(folder + "/" + damage.fileName, bytes.left(kept));
    // Only probing is checked, and it must give the damaged-or-cut cause rather than any other.
    expectReadingError([&] { media::probeAudio(cut); }, cut, QStringLiteral("音声データが壊れているか、途中で切れています"));
}

// Without +faststart the M4A index sits at the end of the file, so keeping half removes it.
INSTANTIATE_TEST_SUITE_P(MediaServices, DamagedFiles,
                         ::testing::Values(DamageCase{"FlacAfter64Bytes", "cut.flac", {}, 64},
                                           DamageCase{"M4aWithIndexLastHalved", "cut.m4a", {}, -500},
                                           DamageCase{"OggInItsHeaders", "cut.ogg", {}, 3000},
                                           DamageCase{"OggAfter100Bytes", "cut.ogg", {}, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameter is the file name passed to makeTone.
class DecodingProgress : public ::testing::TestWithParam<const char*> {};

// MP4 files keep their index at the end: progress must follow the samples, not the bytes read.
TEST_P(DecodingProgress, risesSteadilyToOneAndFalseCancels)
{
    // Twenty seconds gives the decode enough work to report progress at least ten times.
    const QString path = makeTone(TestEnvironment::instance().makeFolder(QStringLiteral("progress")), QString::fromLatin1(GetParam()), {20.0, 440, 44100, 2, 0.5});

    std::vector<double> fractions;
    // Returning true lets decoding continue.
    media::decodeAudio(path, [&](double fraction) {
        fractions.push_back(fraction);
        return true;
    });
    ASSERT_GE(fractions.size(), 10u);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
    // A value between 0.4 and 0.6 shows progress moves through the middle instead of jumping from
    // 0 to 1.
    EXPECT_TRUE(std::any_of(fractions.begin(), fractions.end(), [](double fraction) { return fraction > 0.4 && fraction < 0.6; }));

    int calls = 0;
    try {
        // First call: calls becomes 1 and 1 < 2 returns true; second call: calls becomes 2, so the
        // result is fraction <= 0.0, false once progress is past zero, which must cancel the
        // decode with an error.
        media::decodeAudio(path, [&](double fraction) { return ++calls < 2 || fraction <= 0.0; });
        FAIL() << "cancelling did not stop the decoding";
    } catch (const Error& error) {
        EXPECT_TRUE(error.description().contains(quotedFileName(path))) << error.what();
        EXPECT_TRUE(error.description().contains(QStringLiteral("中止"))) << error.what();
    }
    // Exactly two calls: none may follow the false return.
    EXPECT_EQ(calls, 2);
}

// gtest names allow only letters, digits and underscores, so long.flac becomes long_flac.
INSTANTIATE_TEST_SUITE_P(MediaServices, DecodingProgress, ::testing::Values("long.flac", "long.m4a"),
                         [](const auto& info) { return QString::fromLatin1(info.param).replace('.', '_').toStdString(); });

TEST(AudioReading, containerDurationCoversVideosAndIsEmptyForNonMedia)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("durations"));
    // A two-second video, whose duration is allowed 0.1 s of error while the WAV must be within
    // 0.001 s.
    const QString video = makeVideo(folder, QStringLiteral("clip.mp4"), 2.0);
    const QString audio = makeTone(folder, QStringLiteral("tone.wav"), {1.5, 440, 44100, 1, 0.5});
    // Plain text behind a media extension.
    const QString text = writeFile(folder + "/notes.mp4", "not a video");

    ASSERT_TRUE(media::containerDuration(video).has_value());
    EXPECT_NEAR(*media::containerDuration(video), 2.0, 0.1);
    ASSERT_TRUE(media::containerDuration(audio).has_value());
    EXPECT_NEAR(*media::containerDuration(audio), 1.5, 0.001);
    // Text and a missing path give an empty optional, not an exception.
    EXPECT_FALSE(media::containerDuration(text).has_value());
    EXPECT_FALSE(media::containerDuration(folder + "/missing.mp4").has_value());
}

// The application has no log: a damaged file must not make FFmpeg write to the terminal.
TEST(AudioReading, ffmpegPrintsNothingOnStandardError)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("quiet"));
    const QString full = makeTone(folder, QStringLiteral("full.mp3"), {2.0, 440, 44100, 2, 0.5});
    QByteArray damaged = readFile(full);
    // Overwrites every 997th byte from offset 2000 onward, leaving the first 2000 bytes as
    // encoded.
    for (qsizetype index = 2000; index < damaged.size(); index += 997)
        damaged[index] = char(0x5a);
    const QString broken = writeFile(folder + "/damaged.mp3", damaged);
    const QString captured = folder + "/stderr.txt";

    // Flushes earlier buffered output so it doesn't land in the capture file.
    std::fflush(stderr);
    // Keeps a copy of the real standard error so it can be restored afterwards.
    const int savedStderr = ::dup(STDERR_FILENO);
    // dup2 below points descriptor 2 at this file, so anything FFmpeg writes there is captured.
    const int capture = ::open(QFile::encodeName(captured).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(capture, STDERR_FILENO);
    // Errors from both calls are expected and ignored; only what reaches standard error matters.
    try {
        media::decodeAudio(broken);
    } catch (const Error&) {
    }
    try {
        media::probeAudio(writeFile(folder + "/text.mp3", "text"));
    } catch (const Error&) {
    }
    // Flushes anything written through stdio during the calls before descriptor 2 is restored.
    std::fflush(stderr);
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(capture);
    ::close(savedStderr);

    // Any byte in the capture fails the test.
    EXPECT_EQ(readFile(captured), QByteArray());
}

} // namespace
} // namespace karvel::test
