/*
 * Tests taking the sound out of video files and adding it to the library as audio tracks.
 * TransferableVideo::importing copies a picked file into the temporary directory under a UUID
 * name. extractPickedVideo writes a movie's sound as an .m4a, addExtractedAudio turns that file
 * into a track titled from a date and time, and ImportQueue runs items from videoExtractionItem
 * one after another. The fixture records the temporary-file names at set-up, so each success,
 * failure or cancellation can be checked for leftover intermediate files.
 */
#include "import/AudioExtraction.h"
#include "import/TransferableVideo.h"
#include "import/VideoExtraction.h"
#include "shared/FileServices.h"
#include "library/Library.h"
#include "media/MediaServices.h"
#include "shared/Uuid.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace karvel;
using test::TestEnvironment;

namespace {

class VideoExtractionTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // Parameterized test names contain '/', which would otherwise turn into a nested folder.
        m_folder = TestEnvironment::instance().makeFolder(QStringLiteral("extract-") + QString::fromLatin1(info->name()).replace(QLatin1Char('/'), QLatin1Char('-')));
        m_library = std::make_unique<Library>(m_folder + QStringLiteral("/support"));
        // Tests that make their input after set-up take this snapshot again, so only files from
        // the call under test are compared.
        m_temporaryBefore = test::temporaryFileNames();
    }

    QStringList importedFiles() const { return QDir(m_library->importedAudioDir()).entryList(QDir::Files); }
    // Three checks: no new temporary files, no tracks, and no files in the imported-audio folder.
    void expectNothingLeftBehind() const
    {
        EXPECT_EQ(test::temporaryFileNames(), m_temporaryBefore);
        EXPECT_EQ(m_library->count(), 0);
        EXPECT_TRUE(importedFiles().isEmpty()) << importedFiles().join(u' ').toStdString();
    }

    QString m_folder;
    std::unique_ptr<Library> m_library;
    QSet<QString> m_temporaryBefore;
};

QString makeMovie(const QString& folder, const QString& name, double seconds, const QString& audioCodec)
{
    const QString path = folder + QLatin1Char('/') + name;
    // The picture is a 96x64 test pattern at 10 frames per second, lasting the given number of
    // seconds.
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=96x64:rate=10:d=%1").arg(seconds)};
    // An empty codec gives a movie with no sound stream. Otherwise a 440 Hz, 48 kHz sine of the
    // same length is added.
    if (!audioCodec.isEmpty())
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=48000:d=%1").arg(seconds) << QStringLiteral("-c:a") << audioCodec;
    test::runFfmpeg(args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-f")
                         << (name.endsWith(QLatin1String(".mkv")) ? QStringLiteral("matroska") : QStringLiteral("mp4")) << path);
    return path;
}

QList<ImportItem> extractions(const QStringList& movies)
{
    QList<ImportItem> items;
    for (const QString& movie : movies)
        items.append(videoExtractionItem(movie));
    return items;
}

} // namespace

TEST_F(VideoExtractionTest, APickedMovieIsCopiedUnderAFreshNameKeepingItsExtension)
{
    const QString movie = makeMovie(m_folder, QStringLiteral("clip.mp4"), 0.5, QStringLiteral("aac"));
    const QString bare = m_folder + QStringLiteral("/clip");
    // A copy with no extension checks the naming fallback.
    QFile::copy(movie, bare);

    // A picked file keeps its own extension, and one without an extension gets "mov".
    for (const auto& [picked, extension] : {std::pair{movie, QStringLiteral("mp4")}, std::pair{bare, QStringLiteral("mov")}}) {
        const TransferableVideo video = TransferableVideo::importing(picked);
        const QFileInfo copy(video.url);
        EXPECT_EQ(copy.absolutePath(), QFileInfo(files::temporaryDirectory()).absoluteFilePath());
        EXPECT_EQ(copy.suffix(), extension);
        // The base name must parse as a UUID and print back identically, so it is canonical UUID
        // text.
        const auto id = parseUuid(copy.completeBaseName());
        ASSERT_TRUE(id.has_value()) << copy.fileName().toStdString();
        EXPECT_EQ(uuidText(*id), copy.completeBaseName());
        // The copy must hold exactly the picked bytes.
        EXPECT_EQ(test::readFile(video.url), test::readFile(picked));
        QFile::remove(video.url);
    }
}

// name becomes the test-name suffix, and audioCodec is the ffmpeg encoder for the movie's sound.
struct SoundCase {
    const char* name;
    const char* fileName;
    const char* audioCodec;
};

class ExtractedSound : public VideoExtractionTest, public testing::WithParamInterface<SoundCase> {};

TEST_P(ExtractedSound, JoinsTheLibraryAsAnAudioTrackAndLeavesNoTemporaryFile)
{
    const SoundCase& c = GetParam();
    const QString movie = makeMovie(m_folder, QString::fromLatin1(c.fileName), 2.0, QString::fromLatin1(c.audioCodec));
    const QByteArray movieBytes = test::readFile(movie);
    // A fixed time lets the track title be compared with extractedAudioTitle of the same value.
    const QDateTime when(QDate(2024, 3, 9), QTime(14, 5));

    const QString extracted = extractPickedVideo(movie);
    // Whatever the movie's sound codec, the extracted file is an .m4a.
    EXPECT_EQ(QFileInfo(extracted).suffix(), QStringLiteral("m4a"));
    const QUuid id = addExtractedAudio(*m_library, extracted, when);

    ASSERT_EQ(m_library->count(), 1);
    const Track& track = m_library->tracks().first();
    EXPECT_EQ(track.id, id);
    EXPECT_EQ(track.kind, MediaKind::audio);
    EXPECT_EQ(track.title, extractedAudioTitle(when));
    EXPECT_FALSE(track.artist.has_value());
    EXPECT_EQ(track.fileExtension, QStringLiteral("m4a"));
    EXPECT_NEAR(track.duration, 2.0, 0.1);
    const media::AudioFileInfo info = media::probeAudio(resolveMediaURL(track));
    // The movie's 48000 Hz sample rate is kept.
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(test::temporaryFileNames(), m_temporaryBefore);
    // Extraction must not change the picked movie.
    EXPECT_EQ(test::readFile(movie), movieBytes);
}

INSTANTIATE_TEST_SUITE_P(Movies, ExtractedSound,
    testing::Values(SoundCase{"aacSoundIsCopied", "aac.mp4", "aac"},
                    SoundCase{"opusSoundIsEncoded", "opus.mkv", "libopus"},
                    SoundCase{"mp3SoundIsEncoded", "mp3.mp4", "libmp3lame"}),
    [](const testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

TEST_F(VideoExtractionTest, TheTitleIsTheLiteralAndTheAbbreviatedDateAndTime)
{
    // The default locale switches to Japanese only for building the title and is restored before
    // checking, so later tests see the system locale.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const QString title = extractedAudioTitle(QDateTime(QDate(2024, 3, 9), QTime(14, 5)));
    QLocale::setDefault(QLocale::system());
    EXPECT_EQ(title, QStringLiteral("動画から抽出 2024年3月9日 14:05"));
}

TEST_F(VideoExtractionTest, TwoExtractionsOfOneMovieMakeTwoTracksWithTheirOwnFiles)
{
    const QString movie = makeMovie(m_folder, QStringLiteral("twice.mp4"), 0.5, QStringLiteral("aac"));
    const QDateTime when = QDateTime::currentDateTime();
    // The same movie extracted twice at the same time must still give two ids and two stored
    // files.
    addExtractedAudio(*m_library, extractPickedVideo(movie), when);
    addExtractedAudio(*m_library, extractPickedVideo(movie), when);

    ASSERT_EQ(m_library->count(), 2);
    EXPECT_NE(m_library->tracks()[0].id, m_library->tracks()[1].id);
    EXPECT_EQ(importedFiles().size(), 2);
}

// make builds the faulty input inside the given folder, and expectedCause is text the error
// description must contain.
struct BadMovie {
    const char* name;
    std::function<QString(const QString& folder)> make;
    const char* expectedCause;
};

class BadMovieTest : public VideoExtractionTest, public testing::WithParamInterface<BadMovie> {};

TEST_P(BadMovieTest, FailsWithTheReasonNamingThePickedFileAndLeavesNothing)
{
    const BadMovie& c = GetParam();
    const QString movie = c.make(m_folder);
    // The snapshot is taken again after making the input, so the input itself is not counted as
    // left behind.
    m_temporaryBefore = test::temporaryFileNames();

    try {
        extractPickedVideo(movie);
        ADD_FAILURE() << "extraction succeeded";
    } catch (const Error& error) {
        const QString text = error.description();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.expectedCause))) << error.what();
        // The description must also name the picked file inside 「」 brackets.
        EXPECT_TRUE(text.contains(QStringLiteral("「%1」").arg(QFileInfo(movie).fileName()))) << error.what();
    }
    expectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadMovieTest,
    testing::Values(
        BadMovie{"noSoundTrack", [](const QString& folder) { return makeMovie(folder, QStringLiteral("silent.mp4"), 0.5, {}); },
                 "音声の抽出に失敗しました: 「silent.mp4」の音声を書き出せませんでした。音声が含まれていません。"},
        BadMovie{"truncatedMovie",
                 [](const QString& folder) {
                     const QString path = makeMovie(folder, QStringLiteral("cut.mp4"), 2.0, QStringLiteral("aac"));
                     const QByteArray bytes = test::readFile(path);
                     // Keeping only the first half of the bytes cuts the movie off midway.
                     return test::writeFile(path, bytes.left(bytes.size() / 2));
                 },
                 "音声の抽出に失敗しました: 「cut.mp4」の音声を書き出せませんでした。"},
        BadMovie{"randomBytesNamedMp4",
                 [](const QString& folder) {
                     // Fills 4096 bytes with a repeatable pattern, each byte below 251, and gives
                     // it an .mp4 name.
                     QByteArray noise(4096, '\0');
                     for (int i = 0; i < noise.size(); ++i)
                         noise[i] = char((i * 7919 + 13) % 251);
                     return test::writeFile(folder + QStringLiteral("/noise.mp4"), noise);
                 },
                 "音声の抽出に失敗しました: 「noise.mp4」の音声を書き出せませんでした。"},
        BadMovie{"emptyFile", [](const QString& folder) { return test::writeFile(folder + QStringLiteral("/empty.mp4"), {}); },
                 "音声の抽出に失敗しました: 「empty.mp4」の音声を書き出せませんでした。"},
        // Nobody writes to it: reading it would wait for ever.
        BadMovie{"fifo",
                 [](const QString& folder) {
                     const QString path = folder + QStringLiteral("/pipe.mp4");
                     // A FIFO with no writer must be refused as not a regular file before any read
                     // is tried.
                     EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
                     return path;
                 },
                 "「pipe.mp4」は通常のファイルではないため読み込めません。"},
        BadMovie{"folder",
                 [](const QString& folder) {
                     // A folder with a movie extension must also be refused as not a regular file.
                     QDir().mkpath(folder + QStringLiteral("/folder.mov"));
                     return folder + QStringLiteral("/folder.mov");
                 },
                 "「folder.mov」は通常のファイルではないため読み込めません。"},
        BadMovie{"vanishedFile", [](const QString& folder) { return folder + QStringLiteral("/gone.mp4"); }, "をコピーできませんでした"}),
    [](const testing::TestParamInfo<BadMovie>& info) { return std::string(info.param.name); });

TEST_F(VideoExtractionTest, AnExportStoppedWithoutAnErrorSaysUnknownAndWritesNothing)
{
    const QString movie = makeMovie(m_folder, QStringLiteral("stopped.mp4"), 1.0, QStringLiteral("aac"));
    m_temporaryBefore = test::temporaryFileNames();
    try {
        // The callback returns false on every call, stopping the export without an error of its
        // own, so the description ends in "unknown".
        extractAudio(movie, [](double) { return false; });
        ADD_FAILURE() << "extraction succeeded";
    } catch (const AudioExtractionError& error) {
        EXPECT_EQ(error.errorCase(), AudioExtractionError::Case::exportFailed);
        EXPECT_EQ(error.description(), QStringLiteral("音声の抽出に失敗しました: unknown"));
    }
    expectNothingLeftBehind();
}

TEST(AudioExtractionError, CarriesTheFixedTexts)
{
    EXPECT_EQ(AudioExtractionError::sessionCreationFailed().description(), QStringLiteral("書き出しセッションの作成に失敗しました。"));
    EXPECT_EQ(AudioExtractionError::exportFailed(QStringLiteral("unexpected status")).description(),
              QStringLiteral("音声の抽出に失敗しました: unexpected status"));
}

TEST_F(VideoExtractionTest, ARunAddsEachPickedMovieInOrder)
{
    const QStringList movies{makeMovie(m_folder, QStringLiteral("one.mp4"), 0.5, QStringLiteral("aac")),
                             makeMovie(m_folder, QStringLiteral("two.mkv"), 1.0, QStringLiteral("libopus"))};
    // trackAdded reports each added track, and finished carries the list of failure texts, which
    // is empty when everything succeeds.
    ImportQueue run(*m_library);
    QSignalSpy added(&run, &ImportQueue::trackAdded);
    QSignalSpy finished(&run, &ImportQueue::finished);
    run.enqueue(extractions(movies));
    EXPECT_TRUE(run.isRunning());
    // The run goes on in the background, and the test waits up to 30 s for finished.
    ASSERT_TRUE(finished.wait(30000));

    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(finished.first().first().toStringList(), QStringList());
    ASSERT_EQ(m_library->count(), 2);
    ASSERT_EQ(added.size(), 2);
    // trackAdded carries the track id as text, and the second signal belongs to the .mkv movie.
    EXPECT_EQ(added[1].first().toString(), uuidText(m_library->tracks()[1].id));
    EXPECT_NEAR(m_library->tracks()[1].duration, 1.0, 0.1);
    EXPECT_EQ(test::temporaryFileNames(), m_temporaryBefore);
}

TEST_F(VideoExtractionTest, ARunGoesOnPastEachFailureAndTellsThemAllAtTheEnd)
{
    const QStringList movies{makeMovie(m_folder, QStringLiteral("good.mp4"), 0.5, QStringLiteral("aac")),
                             makeMovie(m_folder, QStringLiteral("mute.mp4"), 0.5, {}),
                             makeMovie(m_folder, QStringLiteral("after.mp4"), 0.5, QStringLiteral("aac")),
                             makeMovie(m_folder, QStringLiteral("silent.mkv"), 0.5, {})};
    ImportQueue run(*m_library);
    QSignalSpy finished(&run, &ImportQueue::finished);
    run.enqueue(extractions(movies));
    ASSERT_TRUE(finished.wait(30000));

    // Failures are listed in queue order, and the good movies after a failure are still added.
    const QStringList failures = finished.first().first().toStringList();
    ASSERT_EQ(failures.size(), 2) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(failures[0].contains(QStringLiteral("「mute.mp4」"))) << failures[0].toStdString();
    EXPECT_TRUE(failures[1].contains(QStringLiteral("「silent.mkv」"))) << failures[1].toStdString();
    EXPECT_EQ(m_library->count(), 2);
    EXPECT_EQ(importedFiles().size(), 2);
    EXPECT_EQ(test::temporaryFileNames(), m_temporaryBefore);
}

TEST_F(VideoExtractionTest, CancellingOrClosingDuringAnExtractionLeavesNothingBehind)
{
    const QString movie = makeMovie(m_folder, QStringLiteral("long.mkv"), 30.0, QStringLiteral("libopus"));
    m_temporaryBefore = test::temporaryFileNames();
    {
        ImportQueue run(*m_library);
        QSignalSpy finished(&run, &ImportQueue::finished);
        // Cancelling straight after enqueueing two copies of a 30 s movie must still emit
        // finished, with no failures.
        run.enqueue(extractions({movie, movie}));
        run.cancel();
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_EQ(finished.first().first().toStringList(), QStringList());
        EXPECT_FALSE(run.isRunning());
    }
    expectNothingLeftBehind();
    {
        // Destroying the queue while its extraction runs must also remove every intermediate file.
        ImportQueue closing(*m_library);
        closing.enqueue(extractions({movie}));
    }
    expectNothingLeftBehind();
}
