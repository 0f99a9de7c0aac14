/*
 * Tests the music collection import. exportToLocalFile turns a chosen song into an AAC .m4a in the
 * temporary folder with its title and artist worked out, or throws. musicCollectionImportItem
 * wraps a song for ImportQueue, and addExportedSong adds an export to a library. The fixture makes
 * one-second tones with optional tags plus a corrupt file, and records the temporary folder so
 * each test can check that exports and failures leave nothing behind. Cases cover tagged, untitled
 * and already-AAC sources, unreadable, vanished and non-regular files, both error texts, a mixed
 * run, and the same song imported twice.
 */
#include "import/MusicCollectionImport.h"
#include "shared/FileServices.h"
#include "library/Library.h"
#include "media/MediaServices.h"
#include "shared/EventLoopWait.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace karvel;
using test::TestEnvironment;

namespace {

// Asks ffprobe only for the codec name of the first audio stream, printed bare by csv=p=0. The
// result is an empty string if ffprobe prints nothing.
QString codecOf(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                                            QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), path});
    probe.waitForFinished();
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

// The exact user-facing text expected for the protected-or-unavailable case, shared by several
// tests below.
const QString protectedText = QStringLiteral(
    "この曲のファイルが読めないか、保護されているため読み込めません。ミュージックフォルダにある、再生できる曲を選んでください。");

class MusicCollectionImportTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_folder = TestEnvironment::instance().makeFolder(QStringLiteral("music-collection-") + QString::fromLatin1(info->name()));
        m_temporaryBefore = test::temporaryFileNames();
    }

    MusicCollectionSong song(const QString& fileName, std::optional<QString> title = std::nullopt, std::optional<QString> artist = std::nullopt) const
    {
        // The trailing 1.0 equals the tone's length in seconds; the fourth field is left unset.
        return {test::makeTone(m_folder, fileName, {.seconds = 1.0}), std::move(title), std::move(artist), std::nullopt, 1.0};
    }
    MusicCollectionSong corruptSong() const
    {
        // 6000 copies of one byte under an .mp3 name, given a title so the failure can only come
        // from the content.
        return {test::writeFile(m_folder + QStringLiteral("/corrupt.mp3"), QByteArray(6000, '\x5a')), QStringLiteral("壊れた曲")};
    }

    QString m_folder;
    QSet<QString> m_temporaryBefore;
};

} // namespace

TEST_F(MusicCollectionImportTest, ExportTellsTitleArtistAndMakesAacInTheTemporaryFolder)
{
    const struct {
        const char* fileName;
        std::optional<QString> title;
        std::optional<QString> artist;
        QString expectedTitle;
    } cases[] = {
        {"tagged.mp3", QStringLiteral("曲名"), QStringLiteral("歌手"), QStringLiteral("曲名")},
        {"untitled.flac", std::nullopt, std::nullopt, QStringLiteral("untitled")},
        {"already.m4a", QStringLiteral("AAC"), std::nullopt, QStringLiteral("AAC")},
    };
    // untitled.flac has no title, so its expected title is the file name without the extension.
    // already.m4a is still written out as a new .m4a in the temporary folder.
    for (const auto& c : cases) {
        const ExportedSong exported = exportToLocalFile(song(QString::fromLatin1(c.fileName), c.title, c.artist));
        EXPECT_EQ(QFileInfo(exported.url).absolutePath(), QFileInfo(files::temporaryDirectory()).absoluteFilePath());
        EXPECT_TRUE(exported.url.endsWith(QLatin1String(".m4a")));
        EXPECT_EQ(exported.title, c.expectedTitle);
        EXPECT_EQ(exported.artist, c.artist);
        EXPECT_EQ(codecOf(exported.url), QStringLiteral("aac")) << c.fileName;
        // A duration within 50 ms of the one-second source shows the conversion neither cut nor
        // padded the song noticeably.
        EXPECT_NEAR(media::probeAudio(exported.url).durationSeconds(), 1.0, 0.05) << c.fileName;
        // The exported file belongs to the caller, so each one is removed here.
        files::removeFile(exported.url);
    }
}

TEST_F(MusicCollectionImportTest, SongThatCannotBeDecodedOrIsGoneIsProtectedOrUnavailable)
{
    // Created and then deleted, so the path names a file that is gone.
    MusicCollectionSong vanished = song(QStringLiteral("vanished.mp3"), QStringLiteral("消えた曲"));
    QFile::remove(vanished.path);
    MusicCollectionSong unreadable = song(QStringLiteral("unreadable.mp3"));
    // This tone exists and decodes, so the isReadable flag alone must make it fail the same way as
    // a corrupt or missing file.
    unreadable.isReadable = false;
    for (const MusicCollectionSong& bad : {corruptSong(), vanished, unreadable}) {
        try {
            exportToLocalFile(bad);
            ADD_FAILURE() << "exported " << bad.path.toStdString();
        } catch (const MusicCollectionImportError& error) {
            // All three failures must give the same case and exactly the same text.
            EXPECT_EQ(error.errorCase(), MusicCollectionImportError::Case::protectedOrUnavailable);
            EXPECT_EQ(error.description(), protectedText);
        }
    }
    EXPECT_EQ(test::temporaryFileNames(), m_temporaryBefore);
}

TEST_F(MusicCollectionImportTest, WhatIsNoRegularFileIsRefusedByNameWithoutBeingOpened)
{
    const QString pipe = m_folder + QStringLiteral("/pipe.mp3");
    // A named pipe with an audio extension. Opening a FIFO for reading blocks until a writer
    // appears, so it has to be refused by its file type alone.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString folder = m_folder + QStringLiteral("/folder.flac");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& path : {pipe, folder}) {
        // readMusicCollectionSong must already mark both the pipe and the folder as unreadable.
        const MusicCollectionSong read = readMusicCollectionSong(path);
        EXPECT_FALSE(read.isReadable);
        try {
            exportToLocalFile({path, QStringLiteral("曲")});
            ADD_FAILURE() << "exported " << path.toStdString();
        } catch (const Error& error) {
            // The message names only the entry's file name, not its folder, and is caught as the
            // general Error type.
            EXPECT_EQ(error.description(), QStringLiteral("「%1」は通常のファイルではないため読み込めません。").arg(QFileInfo(path).fileName()));
        }
    }
    EXPECT_EQ(test::temporaryFileNames(), m_temporaryBefore);
}

TEST(MusicCollectionImportError, TextsOfBothCases)
{
    // exportFailed places the detail it is given after a fixed prefix.
    EXPECT_EQ(MusicCollectionImportError::exportFailed(QStringLiteral("unknown")).description(), QStringLiteral("書き出しに失敗しました: unknown"));
    EXPECT_EQ(MusicCollectionImportError::protectedOrUnavailable().description(), protectedText);
}

TEST_F(MusicCollectionImportTest, RunAddsEverySongItCanAndTellsEveryFailureAtTheEnd)
{
    Library library(m_folder + QStringLiteral("/support"));
    ImportQueue run(library);
    QSignalSpy finished(&run, &ImportQueue::finished);

    run.enqueue({musicCollectionImportItem(song(QStringLiteral("first.wav"), QStringLiteral("一"), QStringLiteral("歌手"))),
                 musicCollectionImportItem(corruptSong()), musicCollectionImportItem(song(QStringLiteral("third.mp3")))});
    EXPECT_TRUE(run.isRunning());
    EXPECT_EQ(run.totalCount(), 3);
    // waitUntil keeps processing events until the condition holds or 60 s pass.
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 60000));

    EXPECT_FALSE(run.isRunning());
    // Only the corrupt song fails, and its message is the protected text rather than one naming
    // the file.
    EXPECT_EQ(finished[0][0].toStringList(), QStringList{protectedText});
    ASSERT_EQ(library.count(), 2);
    EXPECT_EQ(library.tracks()[0].title, QStringLiteral("一"));
    EXPECT_EQ(library.tracks()[0].artist, QStringLiteral("歌手"));
    // The third song has no title or artist, so its title falls back to the file name and its
    // artist stays unset.
    EXPECT_EQ(library.tracks()[1].title, QStringLiteral("third"));
    EXPECT_EQ(library.tracks()[1].artist, std::nullopt);
    // The library keeps its own copy of each added song, two files for two tracks, while the
    // temporary exports are gone.
    EXPECT_EQ(QDir(library.importedAudioDir()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(test::temporaryFileNames(), m_temporaryBefore);
}

TEST_F(MusicCollectionImportTest, SameSongTwiceMakesTwoTracks)
{
    Library library(m_folder + QStringLiteral("/support"));
    const MusicCollectionSong picked = song(QStringLiteral("twice.wav"), QStringLiteral("二回"));
    for (int i = 0; i < 2; ++i)
        addExportedSong(library, exportToLocalFile(picked));
    ASSERT_EQ(library.count(), 2);
    EXPECT_NE(library.tracks()[0].id, library.tracks()[1].id);
}
