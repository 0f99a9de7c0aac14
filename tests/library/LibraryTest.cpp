/*
 * Tests Library through its public calls: importing and adding audio and video, edits, analysis,
 * fingerprints, deletion with tombstones, downloaded audio, failing saves, duplicate records and
 * several writers on one folder. Each test gets a fresh folder from the fixture. It builds media
 * files under m_media with the test helpers and opens libraries on support(). A second
 * Library(support()) reopened from disk shows what was really saved. Refused input is checked by
 * an Error whose description names the offending file.
 */
#include "shared/FileServices.h"
#include "library/Library.h"
#include "shared/Uuid.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include <sys/stat.h>

using namespace karvel;
using test::TestEnvironment;

namespace {

// Gives every test a folder of its own, so files and stores from one test never reach another.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the folder name, which keeps each test's files apart and easy
        // to find.
        m_folder = TestEnvironment::instance().makeFolder(QStringLiteral("library-") + QString::fromLatin1(info->name()));
        m_media = m_folder + QStringLiteral("/media");
    }

    // The store lives in a sibling of the media folder, so imported sources stay outside the
    // library's own folders.
    QString support() const { return m_folder + QStringLiteral("/support"); }
    QString tone(const QString& name, double seconds = 0.5) const
    {
        // An 8000 Hz tone keeps the generated files small; half a second is the default length.
        return test::makeTone(m_media, name, {.seconds = seconds, .sampleRate = 8000});
    }
    // Only regular files in importedAudioDir count, which are the copies the library wrote itself.
    QStringList importedFiles(const Library& library) const { return QDir(library.importedAudioDir()).entryList(QDir::Files); }

    QString m_folder;
    QString m_media;
};

} // namespace

// Importing refers to the file where it lies, so both tracks resolve to the source path and the
// copy folder stays empty. The title is the file name without its extension: "My Song.wav" gives
// "My Song".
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
    // A fresh track has never been edited, so both stamps are equal.
    EXPECT_EQ(first.addedAt, first.modifiedAt);
    EXPECT_EQ(resolveMediaURL(first), QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(resolveMediaURL(library.tracks().at(1)), QFileInfo(file).absoluteFilePath());
    EXPECT_TRUE(importedFiles(library).isEmpty());

    // Reopening compares the whole list, which proves both records reached disk.
    EXPECT_EQ(Library(support()).tracks(), library.tracks());
}

// Tags win when present and the file name stands in otherwise. A tag of only spaces counts as
// absent, so "blank.mp3" becomes "blank" with no artist. An artist tag alone still takes its title
// from the name.
TEST_F(LibraryTest, AnImportedFileIsTitledByItsTagsAndByItsNameWithoutThem)
{
    const struct {
        const char* file;
        test::SongTags tags;
        const char* title;
        std::optional<QString> artist;
    } cases[] = {
        {"staircase.mp3", {QStringLiteral("階段のうた"), QStringLiteral("テスト歌手")}, "階段のうた", QStringLiteral("テスト歌手")},
        {"titled.flac", {QStringLiteral("Only a Title")}, "Only a Title", std::nullopt},
        {"by artist.m4a", {{}, QStringLiteral("Someone")}, "by artist", QStringLiteral("Someone")},
        {"untagged.ogg", {}, "untagged", std::nullopt},
        {"blank.mp3", {QStringLiteral("  "), QStringLiteral("  ")}, "blank", std::nullopt},
    };
    Library library(support());
    for (const auto& c : cases) {
        const QString path = test::makeTaggedTone(m_media + QLatin1Char('/') + QString::fromUtf8(c.file), c.tags, 0.3);
        library.importAudio(path);
        // Each import appends, so the newest track is always the last one.
        const Track& track = library.tracks().constLast();
        EXPECT_EQ(track.title, QString::fromUtf8(c.title)) << c.file;
        EXPECT_EQ(track.artist, c.artist) << c.file;
    }
}

// Each bad file must throw an Error naming it and must leave the store file byte for byte as it
// was.
TEST_F(LibraryTest, BadInputGivesAnErrorNamingTheFileAndChangesNothing)
{
    Library library(support());
    library.importAudio(tone(QStringLiteral("keep.wav")));
    const QByteArray before = test::readFile(library.storeURL());

    // The noise comes from a fixed formula, so the same bytes are written on every run.
    QByteArray random(4096, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    // Only the first 40 bytes of a real mp3 are kept, a start with nothing after it.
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
    // A path that does not exist is refused as well.
    EXPECT_THROW(library.importAudio(m_media + QStringLiteral("/missing.wav")), Error);
    EXPECT_EQ(library.tracks().size(), 1);
    // Identical store bytes prove that no failing import saved anything.
    EXPECT_EQ(test::readFile(library.storeURL()), before);
}

// addAudio moves the source into importedAudioDir under a new uppercase UUID name and keeps the
// source's extension.
TEST_F(LibraryTest, AddAudioMovesTheFileUnderAFreshUppercaseName)
{
    const QString source = test::makeTone(m_media, QStringLiteral("take.m4a"), {.seconds = 0.5, .sampleRate = 44100});
    Library library(support());
    library.addAudio(source, QStringLiteral("録音 1"), QStringLiteral("私"));

    EXPECT_FALSE(QFileInfo::exists(source));
    const QStringList files = importedFiles(library);
    ASSERT_EQ(files.size(), 1);
    // The part before the first dot is the stem, and the part after it is the extension:
    // "<UUID>.m4a" splits into the UUID and "m4a".
    const QString stem = files.first().section(QLatin1Char('.'), 0, 0);
    EXPECT_EQ(files.first().section(QLatin1Char('.'), 1), QStringLiteral("m4a"));
    EXPECT_EQ(stem, stem.toUpper());
    ASSERT_TRUE(parseUuid(stem));

    ASSERT_EQ(library.tracks().size(), 1);
    const Track& track = library.tracks().first();
    // The file's UUID is drawn separately, so it differs from the track id.
    EXPECT_NE(*parseUuid(stem), track.id);
    EXPECT_EQ(track.title, QStringLiteral("録音 1"));
    EXPECT_EQ(track.artist, QStringLiteral("私"));
    EXPECT_EQ(track.fileExtension, QStringLiteral("m4a"));
    EXPECT_NEAR(track.duration, 0.5, 0.05);
    EXPECT_EQ(resolveMediaURL(track), QDir(library.importedAudioDir()).filePath(files.first()));
}

namespace {

// What cannot be played, as the file system or the media service tells it, by the file's name.
struct UnplayableCase {
    // The text the error description is expected to contain.
    const char* name;
    // Builds the case under the given folder and returns its path.
    std::function<QString(const QString& folder)> make;
};

// Six kinds of refusal: a file with no extension, an empty wav, a folder with an audio extension,
// a FIFO, a video without sound and a cut-off mp4.
std::vector<UnplayableCase> unplayableFiles()
{
    return {
        {"text", [](const QString& folder) { return test::writeFile(folder + QStringLiteral("/text"), "plain text"); }},
        {"empty.wav", [](const QString& folder) { return test::writeFile(folder + QStringLiteral("/empty.wav"), {}); }},
        {"folder.mp3", [](const QString& folder) {
             QDir().mkpath(folder + QStringLiteral("/folder.mp3"));
             return folder + QStringLiteral("/folder.mp3");
         }},
        {"pipe.wav", [](const QString& folder) {
             // Nobody ever writes to it: an import that opens it waits for ever.
             QDir().mkpath(folder);
             const QString path = folder + QStringLiteral("/pipe.wav");
             // EXPECT is used rather than ASSERT because gtest's ASSERT needs a void return, and
             // this lambda returns a path.
             EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
             return path;
         }},
        {"soundless.mp4", [](const QString& folder) {
             QDir().mkpath(folder);
             const QString path = folder + QStringLiteral("/soundless.mp4");
             // The lavfi test source makes a video stream only, so the file has no sound at all.
             test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=size=96x64:rate=10:d=0.5"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"), path});
             return path;
         }},
        {"damaged.mp4", [](const QString& folder) {
             QByteArray movie = test::readFile(test::makeVideo(folder + QStringLiteral("/whole"), QStringLiteral("whole.mp4"), 1.0));
             // Keeping only the first third leaves a file that starts like a movie but cannot be
             // read to the end.
             movie.truncate(movie.size() / 3);
             return test::writeFile(folder + QStringLiteral("/damaged.mp4"), movie);
         }},
    };
}

} // namespace

// Each refused source must still exist, and no track or copy may appear.
TEST_F(LibraryTest, AddAudioRefusesWhatIsNotSoundAndLeavesTheFileWhereItWas)
{
    Library library(support());
    for (const UnplayableCase& c : unplayableFiles()) {
        const QString source = c.make(m_media);
        try {
            library.addAudio(source, QStringLiteral("x"), std::nullopt);
            ADD_FAILURE() << c.name << " was added";
        } catch (const Error& error) {
            EXPECT_TRUE(error.description().contains(QString::fromUtf8(c.name))) << error.what();
        }
        // A refusal must never remove or move the source.
        EXPECT_TRUE(QFileInfo::exists(source)) << c.name;
    }
    EXPECT_TRUE(library.tracks().isEmpty());
    EXPECT_TRUE(importedFiles(library).isEmpty());
}

// A folder standing where the store file goes makes the save fail. addAudio must then leave the
// source in place and no copy behind.
TEST_F(LibraryTest, AddAudioThatCannotBeSavedLeavesTheFileWhereItWasAndNoCopy)
{
    const QString source = tone(QStringLiteral("take.wav"));
    Library library(support());
    ASSERT_TRUE(QDir().mkpath(library.storeURL()));
    EXPECT_THROW(library.addAudio(source, QStringLiteral("x"), std::nullopt), Error);
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_TRUE(importedFiles(library).isEmpty());
}

// readImportedFile is checked for both media kinds, and importVideo on top of that. One good clip
// is imported first, so a count of 1 shows that no failure added a track.
TEST_F(LibraryTest, ImportRefusesWhatCannotBePlayedNamingTheFile)
{
    Library library(support());
    library.importVideo(test::makeVideo(m_media, QStringLiteral("clip.mp4"), 1.0));
    for (const UnplayableCase& c : unplayableFiles()) {
        const QString path = c.make(m_media);
        for (const MediaKind kind : {MediaKind::audio, MediaKind::video}) {
            try {
                readImportedFile(path, kind);
                ADD_FAILURE() << c.name << " was read";
            } catch (const Error& error) {
                EXPECT_TRUE(error.description().contains(QString::fromUtf8(c.name))) << error.what();
            }
        }
        EXPECT_THROW(library.importVideo(path), Error) << c.name;
    }
    EXPECT_THROW(library.importVideo(m_media + QStringLiteral("/gone.mp4")), Error);
    ASSERT_EQ(library.tracks().size(), 1);
    EXPECT_EQ(library.tracks().at(0).kind, MediaKind::video);
    EXPECT_NEAR(library.tracks().at(0).duration, 1.0, 0.1);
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
    // The title is kept as given, spaces and slash included; an empty artist string becomes no
    // artist.
    library.updateInfo(before.id, QStringLiteral(" New / Title "), QString());
    const Track after = library.tracks().first();
    EXPECT_EQ(after.title, QStringLiteral(" New / Title "));
    EXPECT_FALSE(after.artist);
    EXPECT_GT(after.modifiedAt, before.modifiedAt);
    EXPECT_EQ(after.addedAt, before.addedAt);

    library.updateLyrics(before.id, QStringLiteral("[00:01.00]一"));
    library.updateLyrics(before.id, std::nullopt);
    // One signal each for the info edit and the two lyric edits.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(Library(support()).tracks().first(), library.tracks().first());
}

TEST_F(LibraryTest, AnalysisAndMeterAreKeptAndGoStaleWithTheAudioOrTheMeter)
{
    // An analysis is tied to the AnalysedAudio it was made from. Repeating the same analysis, or
    // giving an unknown id, emits no signal.
    Library library(support());
    library.importAudio(tone(QStringLiteral("a.wav")));
    const Track before = library.tracks().first();
    const AnalysedAudio audio{4096, before.duration};
    EXPECT_FALSE(hasCurrentAnalysis(before, audio));

    const TrackAnalysis analysis{96, {0.25, 0.875}, {0}, 7, false, 3.5, TrackMeter::fourFour, audio};
    QSignalSpy changed(&library, &Library::tracksChanged);
    library.updateAnalysis(before.id, analysis);
    library.updateAnalysis(before.id, analysis);
    library.updateAnalysis(makeUuid(), analysis);
    EXPECT_EQ(changed.count(), 1);
    const Track analysed = Library(support()).tracks().first();
    EXPECT_EQ(analysed.analysis, analysis);
    EXPECT_GT(analysed.modifiedAt, before.modifiedAt);
    EXPECT_TRUE(hasCurrentAnalysis(analysed, audio));
    // A different first value of AnalysedAudio makes the stored analysis stale.
    EXPECT_FALSE(hasCurrentAnalysis(analysed, {4097, before.duration}));

    // Setting the meter it already has changes nothing and emits no signal.
    library.updateMeter(before.id, TrackMeter::fourFour);
    EXPECT_EQ(changed.count(), 1);
    library.updateMeter(before.id, TrackMeter::sixEight);
    const Track counted = Library(support()).tracks().first();
    EXPECT_EQ(counted.meter, TrackMeter::sixEight);
    // A new meter makes the analysis stale, even though the audio is the same.
    EXPECT_FALSE(hasCurrentAnalysis(counted, audio));
}

// U+0000 in a title, an artist or lyrics would stop every later sync push: it is never kept.
TEST_F(LibraryTest, EveryImportTellsItsSongOnceSaved)
{
    // trackImported fires once for each of the three import paths, in track order, and only after
    // the save. The handler opens a fresh Library to prove the track is already on disk. Edits and
    // deletes never emit it.
    Library library(support());
    QList<QUuid> told;
    QObject::connect(&library, &Library::trackImported, [&](const QUuid& id) {
        EXPECT_TRUE(Library(support()).track(id).has_value());
        told.append(id);
    });
    library.importAudio(tone(QStringLiteral("a.wav")));
    library.addAudio(tone(QStringLiteral("b.wav")), QStringLiteral("b"), std::nullopt);
    library.addImported(readImportedFile(tone(QStringLiteral("c.wav")), MediaKind::audio));
    ASSERT_EQ(told.size(), 3);
    for (qsizetype i = 0; i < told.size(); ++i)
        EXPECT_EQ(told[i], library.tracks().at(i).id);
    library.updateInfo(told[0], QStringLiteral("x"), std::nullopt);
    library.deleteTrack(told[1]);
    EXPECT_EQ(told.size(), 3);
}

TEST_F(LibraryTest, AFingerprintIsKeptWithoutStampingTheSong)
{
    Library library(support());
    library.importAudio(tone(QStringLiteral("a.wav")));
    const Track before = library.tracks().first();
    library.setFingerprint(makeUuid(), QStringLiteral("1.AQAAA.AAB_"));
    library.setFingerprint(before.id, QStringLiteral("1.AQAAA.AAB_"));
    const Track after = Library(support()).tracks().first();
    EXPECT_EQ(after.fingerprint, QStringLiteral("1.AQAAA.AAB_"));
    EXPECT_EQ(after.modifiedAt, before.modifiedAt);
    EXPECT_EQ(library.tracks().size(), 1);
}

TEST_F(LibraryTest, TextIsKeptWithoutNul)
{
    const QString nul(QChar(u'\0'));
    Library library(support());
    library.addAudio(tone(QStringLiteral("take.wav")), QStringLiteral("録") + nul + QStringLiteral("音"), QStringLiteral("私") + nul);
    Track track = library.tracks().first();
    EXPECT_EQ(track.title, QStringLiteral("録音"));
    EXPECT_EQ(track.artist, QStringLiteral("私"));

    library.updateInfo(track.id, nul + QStringLiteral("題"), QStringLiteral("歌") + nul + QStringLiteral("手"));
    library.updateLyrics(track.id, QStringLiteral("[00:01.00]一") + nul);
    track = library.tracks().first();
    EXPECT_EQ(track.title, QStringLiteral("題"));
    EXPECT_EQ(track.artist, QStringLiteral("歌手"));
    EXPECT_EQ(track.lyricsLRC, QStringLiteral("[00:01.00]一"));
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

TEST_F(LibraryTest, DeletingATrackRemovesOnlyAudioTheLibraryWroteItself)
{
    Library library(support());
    const QString users = tone(QStringLiteral("mine.wav"));
    library.importAudio(users);
    library.addAudio(tone(QStringLiteral("take.wav")), QStringLiteral("録音"), std::nullopt);
    library.addAudio(tone(QStringLiteral("shared.wav")), QStringLiteral("共有"), std::nullopt);
    ASSERT_EQ(importedFiles(library).size(), 2);
    const QString sharedPath = resolveMediaURL(library.tracks().at(2));
    // A second track on the same file, as a duplicated record leaves it.
    Track twin = library.tracks().at(2);
    twin.id = makeUuid();
    // setTracks takes the list as given, which lets two records point at one file.
    library.setTracks(library.tracks() + QList<Track>{twin});

    // Deleting the first three records leaves the user's file. It removes the unshared copy and
    // keeps the shared one while the twin still refers to it.
    library.deleteTrack(library.tracks().at(0).id);
    library.deleteTrack(library.tracks().at(0).id);
    library.deleteTrack(library.tracks().at(0).id);

    EXPECT_TRUE(QFileInfo::exists(users));
    EXPECT_EQ(importedFiles(library), QStringList{QFileInfo(sharedPath).fileName()});
    library.deleteTrack(twin.id);
    EXPECT_TRUE(importedFiles(library).isEmpty());
    // Four tombstones: one for each deleted id.
    EXPECT_EQ(Library(support()).deletedTrackIDs().size(), 4);
}

TEST_F(LibraryTest, StoreDownloadedAudioNamesTheFileByTrackAndReplacesIt)
{
    Library library(support());
    library.importAudio(tone(QStringLiteral("a.wav")));
    Track track = library.tracks().first();
    track.bookmarkData.reset();
    track.fileExtension = QString();
    library.setTracks({track});

    // An id no track has writes no file.
    library.storeDownloadedAudio(tone(QStringLiteral("download.mp3")), makeUuid());
    EXPECT_TRUE(importedFiles(library).isEmpty());

    // The stored file is named by the track's UUID text with ".m4a", whatever the downloaded
    // file's extension.
    const QString expectedName = uuidText(track.id) + QStringLiteral(".m4a");
    library.storeDownloadedAudio(tone(QStringLiteral("download.wav")), track.id);
    library.storeDownloadedAudio(tone(QStringLiteral("second.wav"), 1.0), track.id);
    EXPECT_EQ(importedFiles(library), QStringList{expectedName});
    const Track stored = library.tracks().first();
    EXPECT_EQ(resolveMediaURL(stored), QDir(library.importedAudioDir()).filePath(expectedName));
    // Storing audio does not count as an edit, so modifiedAt stays as it was.
    EXPECT_EQ(stored.modifiedAt, track.modifiedAt);
    // The size matches the second download, which shows that it replaced the first.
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
        EXPECT_EQ(error.description(), QStringLiteral("この曲の音源はまだこの端末にありません。同期サーバーとの同期が終わるのを待つか、曲を取り込み直してください。"));
    }
}

TEST_F(LibraryTest, AStoreFileThatIsNoRegularFileLoadsEmptyAndIsNeverReplaced)
{
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"fifo", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); }},
        {"folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside"))); }},
    };
    const QString song = tone(QStringLiteral("a.wav"));
    for (const auto& c : cases) {
        // Each case gets its own fresh folder, so a leftover from the other case cannot interfere.
        const QString folder = TestEnvironment::instance().makeFolder(QString::fromLatin1(c.name));
        c.make(folder + QStringLiteral("/library.json"));
        Library library(folder);
        EXPECT_TRUE(library.tracks().isEmpty()) << c.name;
        try {
            library.importAudio(song);
            ADD_FAILURE() << c.name << ": the save was reported as done";
        } catch (const Error& error) {
            EXPECT_TRUE(error.description().contains(QStringLiteral("library.json"))) << error.what();
        }
        EXPECT_TRUE(library.tracks().isEmpty()) << c.name;
        EXPECT_FALSE(QFileInfo(library.storeURL()).isFile()) << c.name;
    }
}

TEST_F(LibraryTest, AFailedSaveThrowsAndLeavesTheStoreAsTheFilesHoldIt)
{
    Library library(support());
    library.importAudio(tone(QStringLiteral("a.wav")));
    const Track kept = library.tracks().first();

    QFile::remove(library.tombstoneURL());
    ASSERT_TRUE(QDir().mkpath(library.tombstoneURL() + QStringLiteral("/inside")));
    Library reopened(support());
    EXPECT_THROW(reopened.updateInfo(kept.id, QStringLiteral("new"), std::nullopt), Error);
    EXPECT_THROW(reopened.deleteTrack(kept.id), Error);
    EXPECT_EQ(reopened.tracks(), QList<Track>{kept});
    EXPECT_EQ(Library(support()).tracks(), QList<Track>{kept});

    QDir(library.tombstoneURL()).removeRecursively();
    // A folder now replaces the store file. The failing update leaves the library holding what the
    // files hold, which is nothing, and that shows up as one tracksChanged.
    QFile::remove(library.storeURL());
    ASSERT_TRUE(QDir().mkpath(library.storeURL()));
    QSignalSpy changed(&library, &Library::tracksChanged);
    EXPECT_THROW(library.updateInfo(kept.id, QStringLiteral("lost"), std::nullopt), Error);
    EXPECT_TRUE(library.tracks().isEmpty());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(LibraryTest, DuplicateIdsKeepTheFirstRecordAndTheFileIsCopiedAside)
{
    const QByteArray one = R"({"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","title":"first","duration":1,"addedAt":5})";
    const QByteArray two = R"({"id":"0a1b2c3d-4e5f-4061-8a9b-abcdef012345","title":"second","duration":2,"addedAt":6})";
    const QByteArray other = R"({"id":"1A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","title":"other","duration":3,"addedAt":7})";
    const QByteArray tracks = "[" + one + "," + other + "," + two + "]";
    const QByteArray tombstones = R"(["1A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","2A1B2C3D-4E5F-4061-8A9B-ABCDEF012345"])";
    test::writeFile(support() + QStringLiteral("/library.json"), tracks);
    test::writeFile(support() + QStringLiteral("/library-tombstones.json"), tombstones);

    Library library(support());
    ASSERT_EQ(library.count(), 2);
    EXPECT_EQ(library.tracks().at(0).title, QStringLiteral("first"));
    EXPECT_EQ(library.tracks().at(1).title, QStringLiteral("other"));
    // The live track wins over its tombstone; the other tombstone stays.
    EXPECT_EQ(library.deletedTrackIDs(), QSet<QUuid>{*parseUuid(QStringLiteral("2A1B2C3D-4E5F-4061-8A9B-ABCDEF012345"))});

    // Saving sets both original files aside under ".corrupt-" names with their bytes unchanged,
    // then writes the cleaned state.
    library.save();
    const QStringList aside = QDir(support()).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 2);
    EXPECT_EQ(test::readFile(support() + QLatin1Char('/') + aside.filter(QStringLiteral("library.json")).value(0)), tracks);
    EXPECT_EQ(test::readFile(support() + QLatin1Char('/') + aside.filter(QStringLiteral("tombstones")).value(0)), tombstones);
    EXPECT_EQ(Library(support()).tracks(), library.tracks());
}

TEST_F(LibraryTest, EachChangeIsMadeToWhatAnotherWriterLeft)
{
    Library first(support());
    Library second(support());
    first.importAudio(tone(QStringLiteral("a.wav")));
    QSignalSpy changed(&second, &Library::tracksChanged);
    second.importAudio(tone(QStringLiteral("b.wav")));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(second.count(), 2);
    first.deleteTrack(second.tracks().at(1).id);
    second.modify([](Library::State& state) { state.tracks.first().title = QStringLiteral("merged"); });

    const Library reopened(support());
    ASSERT_EQ(reopened.count(), 1);
    EXPECT_EQ(reopened.tracks().first().title, QStringLiteral("merged"));
    EXPECT_EQ(reopened.deletedTrackIDs().size(), 1);
    // The first library's memory already held one track after its own delete. reloadIfChanged then
    // picks up the merged title from disk.
    EXPECT_EQ(first.count(), 1);
    first.reloadIfChanged();
    EXPECT_EQ(first.tracks(), reopened.tracks());
}

TEST_F(LibraryTest, AWatchingLibraryFollowsAnotherWriterBySignal)
{
    Library watching(support());
    watching.watchFiles();
    QSignalSpy changed(&watching, &Library::tracksChanged);
    Library(support()).importAudio(tone(QStringLiteral("a.wav")));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(watching.count(), 1);
}
