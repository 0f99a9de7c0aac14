#include "library/FileServices.h"
#include "library/Library.h"
#include "shared/Uuid.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace karvel;
using test::TestEnvironment;

namespace {

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = TestEnvironment::instance().makeFolder(QStringLiteral("library-") + QString::fromLatin1(info->name()));
        m_media = m_folder + QStringLiteral("/media");
    }

    QString support() const { return m_folder + QStringLiteral("/support"); }
    QString tone(const QString& name, double seconds = 0.5) const
    {
        return test::makeTone(m_media, name, {.seconds = seconds, .sampleRate = 8000});
    }
    QStringList importedFiles(const Library& library) const { return QDir(library.importedAudioDir()).entryList(QDir::Files); }

    QString m_folder;
    QString m_media;
};

} // namespace

TEST_F(LibraryTest, ImportingTheSameFileTwiceMakesTwoTracksAndCopiesNothing)
{
    const QString file = tone(QStringLiteral("My Song.wav"), 1.0);
    Library library(support());
    library.importAudio(file);
    library.importAudio(file);

    ASSERT_EQ(library.tracks().size(), 2);
    const Track& first = library.tracks().at(0);
    EXPECT_NE(first.id, library.tracks().at(1).id);
    EXPECT_EQ(first.title, QStringLiteral("My Song"));
    EXPECT_EQ(first.fileExtension, QStringLiteral("wav"));
    EXPECT_EQ(first.kind, MediaKind::audio);
    EXPECT_FALSE(first.artist);
    EXPECT_DOUBLE_EQ(first.duration, 1.0);
    EXPECT_EQ(first.addedAt, first.modifiedAt);
    EXPECT_EQ(resolveMediaURL(first), QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(resolveMediaURL(library.tracks().at(1)), QFileInfo(file).absoluteFilePath());
    EXPECT_TRUE(importedFiles(library).isEmpty());

    EXPECT_EQ(Library(support()).tracks(), library.tracks());
}

TEST_F(LibraryTest, BadInputGivesAnErrorNamingTheFileAndChangesNothing)
{
    Library library(support());
    library.importAudio(tone(QStringLiteral("keep.wav")));
    const QByteArray before = test::readFile(library.storeURL());

    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    QByteArray truncated = test::readFile(test::makeTone(m_media, QStringLiteral("whole.mp3"), {.seconds = 1}));
    truncated.truncate(40);

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.wav", QByteArray()},
        {"notes.mp3", QByteArray("これは音声ではありません\n")},
        {"noise.flac", random},
        {"cut.mp3", truncated},
    };
    for (const auto& c : cases) {
        const QString path = test::writeFile(m_media + QLatin1Char('/') + QString::fromUtf8(c.name), c.bytes);
        try {
            library.importAudio(path);
            ADD_FAILURE() << c.name << " was imported";
        } catch (const Error& error) {
            EXPECT_TRUE(error.description().contains(QString::fromUtf8(c.name))) << error.what();
        }
    }
    EXPECT_THROW(library.importAudio(m_media + QStringLiteral("/missing.wav")), Error);
    EXPECT_EQ(library.tracks().size(), 1);
    EXPECT_EQ(test::readFile(library.storeURL()), before);
}

TEST_F(LibraryTest, AddAudioMovesTheFileUnderAFreshUppercaseName)
{
    const QString source = test::makeTone(m_media, QStringLiteral("take.m4a"), {.seconds = 0.5, .sampleRate = 44100});
    Library library(support());
    library.addAudio(source, QStringLiteral("録音 1"), QStringLiteral("私"));

    EXPECT_FALSE(QFileInfo::exists(source));
    const QStringList files = importedFiles(library);
    ASSERT_EQ(files.size(), 1);
    const QString stem = files.first().section(QLatin1Char('.'), 0, 0);
    EXPECT_EQ(files.first().section(QLatin1Char('.'), 1), QStringLiteral("m4a"));
    EXPECT_EQ(stem, stem.toUpper());
    ASSERT_TRUE(parseUuid(stem));

    ASSERT_EQ(library.tracks().size(), 1);
    const Track& track = library.tracks().first();
    EXPECT_NE(*parseUuid(stem), track.id);
    EXPECT_EQ(track.title, QStringLiteral("録音 1"));
    EXPECT_EQ(track.artist, QStringLiteral("私"));
    EXPECT_EQ(track.fileExtension, QStringLiteral("m4a"));
    EXPECT_NEAR(track.duration, 0.5, 0.05);
    EXPECT_EQ(resolveMediaURL(track), QDir(library.importedAudioDir()).filePath(files.first()));
}

TEST_F(LibraryTest, AddAudioOfANonAudioFileThrowsAndKeepsTheCopy)
{
    const QString source = test::writeFile(m_media + QStringLiteral("/text"), "plain text");
    Library library(support());
    EXPECT_THROW(library.addAudio(source, QStringLiteral("x"), std::nullopt), Error);
    EXPECT_TRUE(library.tracks().isEmpty());
    const QStringList files = importedFiles(library);
    ASSERT_EQ(files.size(), 1);
    EXPECT_FALSE(files.first().contains(QLatin1Char('.')));
}

TEST_F(LibraryTest, ImportVideoKeepsTracksWhoseLengthCannotBeRead)
{
    Library library(support());
    library.importVideo(test::makeVideo(m_media, QStringLiteral("clip.mp4"), 1.0));
    library.importVideo(test::writeFile(m_media + QStringLiteral("/broken.mov"), "not a movie"));

    ASSERT_EQ(library.tracks().size(), 2);
    EXPECT_EQ(library.tracks().at(0).kind, MediaKind::video);
    EXPECT_NEAR(library.tracks().at(0).duration, 1.0, 0.1);
    EXPECT_EQ(library.tracks().at(1).title, QStringLiteral("broken"));
    EXPECT_EQ(library.tracks().at(1).duration, 0.0);
    EXPECT_THROW(library.importVideo(m_media + QStringLiteral("/gone.mp4")), Error);
}

TEST_F(LibraryTest, EditsStampModifiedAtAndUnknownIdsWriteNothing)
{
    Library library(support());
    library.updateInfo(makeUuid(), QStringLiteral("x"), QStringLiteral("y"));
    library.updateLyrics(makeUuid(), QStringLiteral("[00:01]a"));
    EXPECT_FALSE(QFileInfo::exists(library.storeURL()));

    library.importAudio(tone(QStringLiteral("a.wav")));
    const Track before = library.tracks().first();
    QSignalSpy changed(&library, &Library::tracksChanged);
    library.updateInfo(before.id, QStringLiteral(" New / Title "), QString());
    const Track after = library.tracks().first();
    EXPECT_EQ(after.title, QStringLiteral(" New / Title "));
    EXPECT_FALSE(after.artist);
    EXPECT_GT(after.modifiedAt, before.modifiedAt);
    EXPECT_EQ(after.addedAt, before.addedAt);

    library.updateLyrics(before.id, QStringLiteral("[00:01.00]一"));
    library.updateLyrics(before.id, std::nullopt);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(Library(support()).tracks().first(), library.tracks().first());
}

TEST_F(LibraryTest, DeleteRecordsATombstoneEvenForUnknownIds)
{
    Library library(support());
    library.importAudio(tone(QStringLiteral("a.wav")));
    const QUuid id = library.tracks().first().id;
    const QUuid unknown = makeUuid();
    library.deleteTrack(id);
    library.deleteTrack(unknown);

    const Library reopened(support());
    EXPECT_TRUE(reopened.tracks().isEmpty());
    EXPECT_EQ(reopened.deletedTrackIDs(), (QSet<QUuid>{id, unknown}));
    EXPECT_TRUE(test::readFile(reopened.tombstoneURL()).contains(uuidText(id).toLatin1()));
}

TEST_F(LibraryTest, StoreDownloadedAudioNamesTheFileByTrackAndReplacesIt)
{
    Library library(support());
    library.importAudio(tone(QStringLiteral("a.wav")));
    Track track = library.tracks().first();
    track.bookmarkData.reset();
    track.fileExtension = QString();
    library.setTracks({track});

    library.storeDownloadedAudio(tone(QStringLiteral("download.mp3")), makeUuid());
    EXPECT_TRUE(importedFiles(library).isEmpty());

    const QString expectedName = uuidText(track.id) + QStringLiteral(".m4a");
    library.storeDownloadedAudio(tone(QStringLiteral("download.wav")), track.id);
    library.storeDownloadedAudio(tone(QStringLiteral("second.wav"), 1.0), track.id);
    EXPECT_EQ(importedFiles(library), QStringList{expectedName});
    const Track stored = library.tracks().first();
    EXPECT_EQ(resolveMediaURL(stored), QDir(library.importedAudioDir()).filePath(expectedName));
    EXPECT_EQ(stored.modifiedAt, track.modifiedAt);
    EXPECT_EQ(QFileInfo(resolveMediaURL(stored)).size(), QFileInfo(m_media + QStringLiteral("/second.wav")).size());
}

TEST_F(LibraryTest, ResolvingWithoutABookmarkGivesTheNotDownloadedText)
{
    Track track;
    try {
        resolveMediaURL(track);
        FAIL();
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.which(), LibraryError::audioNotDownloaded);
        EXPECT_EQ(error.description(), QStringLiteral("この曲の音源はまだこの端末にありません。iCloud同期の完了を待つか、曲を取り込み直してください。"));
    }
}
