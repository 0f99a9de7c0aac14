/*
 * Tests the music-collection scan. Each test builds its own folder tree of ffmpeg-made audio
 * files, runs scanMusicCollection over it with a JSON cache path, and checks which files become
 * songs, what tags they carry, and how the cache is reused, rewritten or rebuilt. Further tests
 * cover the Latin-1 tag decoder, word search through MusicCollection::matching, a background
 * refresh through a MusicCollection object, and file names whose bytes are not UTF-8. The fixture
 * names each folder after the running test, so a test's files and cache sit apart from those of
 * other tests.
 */
#include "import/MusicCollectionImport.h"
#include "import/MusicCollectionSong.h"
#include "import/MusicCollection.h"
#include "import/MusicCollectionScan.h"
#include "shared/FileServices.h"
#include "media/MediaServices.h"
#include "media/AudioTags.h"
#include "shared/EventLoopWait.h"
#include "shared/LocalPath.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <utime.h>

using namespace karvel;
using test::TestEnvironment;

namespace {

// An MP3 with only an ID3v1 tag, whose fields hold raw bytes that the format declares Latin-1.
QString makeId3v1Song(const QString& path, const QByteArray& title, const QByteArray& artist)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // ID3v2 writing is turned off, so the ID3v1 block appended below is the only tag a reader can
    // find in the file.
    test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=1"),
                     QStringLiteral("-write_id3v2"), QStringLiteral("0"), path});
    QByteArray tag("TAG");
    const auto field = [](QByteArray bytes, int size) { bytes.resize(size, '\0'); return bytes; };
    // The block is 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes: title, artist, album, year, comment
    // and a genre byte. The lambda pads each field with NULs to its width, or cuts it if longer,
    // so a title over 30 bytes would be truncated.
    tag += field(title, 30) + field(artist, 30) + field({}, 30) + field({}, 4) + field({}, 30) + QByteArray(1, char(255));
    QFile file(path);
    // Opening in append mode puts the block at the very end of the file, where ID3v1 is read from.
    file.open(QIODevice::Append);
    file.write(tag);
    return path;
}

class MusicCollectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // Using the test name keeps each test's tree and cache apart from the others.
        m_folder = TestEnvironment::instance().makeFolder(QStringLiteral("collection-") + QString::fromLatin1(info->name()));
        m_root = m_folder + QStringLiteral("/Music");
        // The cache lies outside m_root, so the scan of m_root cannot meet it as a file of the
        // collection.
        m_cache = m_folder + QStringLiteral("/cache/music-collection.json");
        QDir().mkpath(m_root);
    }

    QList<MusicCollectionSong> scan() const
    {
        // This flag is never set to true during the scan, so the scan has no reason to stop early.
        const std::atomic<bool> never{false};
        return scanMusicCollection(m_root, m_cache, never);
    }

    QString m_folder;
    QString m_root;
    QString m_cache;
};

} // namespace

TEST_F(MusicCollectionTest, FindsTaggedSongsInEverySubFolderOnce)
{
    test::makeTaggedTone(m_root + QStringLiteral("/Artist/Album/01.mp3"), {QStringLiteral("一曲目"), QStringLiteral("歌手"), QStringLiteral("盤")}, 2.0);
    test::makeTaggedTone(m_root + QStringLiteral("/loose.m4a"), {});
    test::writeFile(m_root + QStringLiteral("/cover.jpg"), "not audio");
    // A dot-named MP3 in the root must be left out even though its extension is an audio one.
    test::writeFile(m_root + QStringLiteral("/.hidden.mp3"), "hidden");
    // A link back up the tree would walk for ever if followed blindly.
    QFile::link(m_root, m_root + QStringLiteral("/Artist/loop"));

    const QList<MusicCollectionSong> songs = scan();

    // Exactly two songs are expected. The link loop, the hidden file and the JPEG add nothing, and
    // 01.mp3 must not appear a second time through Artist/loop.
    ASSERT_EQ(songs.size(), 2);
    // The expected order follows the paths, where "/Artist/…" sorts before "/loose.m4a".
    EXPECT_EQ(songs[0].path, m_root + QStringLiteral("/Artist/Album/01.mp3"));
    EXPECT_EQ(songs[0].title, QStringLiteral("一曲目"));
    EXPECT_EQ(songs[0].artist, QStringLiteral("歌手"));
    EXPECT_EQ(songs[0].album, QStringLiteral("盤"));
    EXPECT_NEAR(songs[0].duration, 2.0, 0.1);
    // The untagged file has no title. listedTitle then falls back to its file name without the
    // extension.
    EXPECT_EQ(songs[1].title, std::nullopt);
    EXPECT_EQ(listedTitle(songs[1]), QStringLiteral("loose"));
}

TEST_F(MusicCollectionTest, MissingFolderGivesNoSongs)
{
    const std::atomic<bool> never{false};
    // A root that does not exist gives an empty list, not an error.
    EXPECT_TRUE(scanMusicCollection(m_folder + QStringLiteral("/nowhere"), m_cache, never).isEmpty());
}

TEST_F(MusicCollectionTest, SecondScanTakesUnchangedFilesFromTheCache)
{
    const QString kept = test::makeTaggedTone(m_root + QStringLiteral("/kept.mp3"), {QStringLiteral("Kept")});
    const QString touched = test::makeTaggedTone(m_root + QStringLiteral("/touched.mp3"), {QStringLiteral("Touched")});
    const QString removed = test::makeTaggedTone(m_root + QStringLiteral("/removed.mp3"), {QStringLiteral("Removed")});
    ASSERT_EQ(scan().size(), 3);

    // Marks what the cache says, to tell a remembered song from one read again.
    QByteArray cache = test::readFile(m_cache);
    // The cached titles get a suffix. A title that comes back with the suffix was taken from the
    // cache, and one without it was read from the file again.
    cache.replace("\"Kept\"", "\"Kept (cached)\"").replace("\"Touched\"", "\"Touched (cached)\"");
    test::writeFile(m_cache, cache);
    // Giving touched.mp3 a much later modification time makes its cache entry stale, so its tag is
    // read afresh and "Touched" returns without the suffix.
    const utimbuf later{2'000'000'000, 2'000'000'000};
    ASSERT_EQ(::utime(QFile::encodeName(touched).constData(), &later), 0);
    QFile::remove(removed);
    test::makeTaggedTone(m_root + QStringLiteral("/added.mp3"), {QStringLiteral("Added")});

    QStringList titles;
    for (const MusicCollectionSong& song : scan())
        titles << song.title.value_or(QString());
    // Added, kept and touched come back in file-name order, and the removed file is gone.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Added"), QStringLiteral("Kept (cached)"), QStringLiteral("Touched")}));
    // The removed song's entry is also dropped from the cache written back by the second scan.
    EXPECT_FALSE(test::readFile(m_cache).contains("Removed"));
}

TEST_F(MusicCollectionTest, DamagedCacheIsReadAgainFromTheFiles)
{
    test::makeTaggedTone(m_root + QStringLiteral("/a.mp3"), {QStringLiteral("A")});
    // With a cache that is not valid JSON, the scan reads the files themselves and writes a new
    // cache.
    test::writeFile(m_cache, "{ not json");
    const QList<MusicCollectionSong> songs = scan();
    ASSERT_EQ(songs.size(), 1);
    EXPECT_EQ(songs[0].title, QStringLiteral("A"));
    // The rebuilt cache opens with a version field of 1.
    EXPECT_TRUE(test::readFile(m_cache).startsWith("{\"version\":1"));
}

TEST_F(MusicCollectionTest, UnreadableFileIsListedAsNotReadable)
{
    // Junk bytes with a .flac name are still listed, going by the extension, but are flagged as
    // not readable rather than skipped.
    test::writeFile(m_root + QStringLiteral("/broken.flac"), QByteArray(4000, 'x'));
    const QList<MusicCollectionSong> songs = scan();
    ASSERT_EQ(songs.size(), 1);
    EXPECT_FALSE(songs[0].isReadable);
}

TEST_F(MusicCollectionTest, Latin1TagsHoldingShiftJisOrUtf8AreReadAsSuch)
{
    // ID3v1 declares both fields Latin-1, yet the title bytes are expected to come back as the
    // Japanese text below and the artist as accented Latin text.
    const QString sjis = makeId3v1Song(m_root + QStringLiteral("/sjis.mp3"), QByteArray("\x82\xa0\x82\xa2\x82\xa4"),
                                       QByteArray("Beyonc\xe9"));
    const MusicCollectionSong song = readMusicCollectionSong(sjis);
    EXPECT_EQ(song.title, QStringLiteral("あいう"));
    EXPECT_EQ(song.artist, QStringLiteral("Beyoncé"));
}

TEST(Latin1TagDecoding, PicksTheEncodingTheBytesReadCleanlyIn)
{
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"plain", QStringLiteral("plain")},
        {"\xe6\x97\xa5\xe6\x9c\xac", QStringLiteral("日本")},          // UTF-8
        {"\x93\xfa\x96\x7b\x8c\xea", QStringLiteral("日本語")},          // Shift-JIS
        {"Caf\xe9", QStringLiteral("Café")},                             // Latin-1: a lead byte at the end
        {"\xc0 la carte", QStringLiteral("À la carte")},                 // Latin-1: no trail byte after
    };
    // The hex dump of the bytes labels any failing case. The two Latin-1 cases each hold a byte
    // that could start a multi-byte sequence but has no valid follower, which rules out the other
    // encodings.
    for (const auto& c : cases)
        EXPECT_EQ(media::decodeLatin1Tag(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

TEST(CollectionSearch, EveryWordMustMatchTitleArtistAlbumOrFileName)
{
    // The third song has no tags at all, so only its file name can match.
    const QList<MusicCollectionSong> songs{
        {QStringLiteral("/m/a.mp3"), QStringLiteral("Blue Sky"), QStringLiteral("Aoi"), QStringLiteral("Summer")},
        {QStringLiteral("/m/b.mp3"), QStringLiteral("夜に駆ける"), QStringLiteral("YOASOBI"), std::nullopt},
        {QStringLiteral("/m/untitled take.mp3"), std::nullopt, std::nullopt, std::nullopt},
    };
    const struct {
        QString query;
        QStringList paths;
    } cases[] = {
        {QString(), {QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3"), QStringLiteral("/m/untitled take.mp3")}},
        {QStringLiteral("blue"), {QStringLiteral("/m/a.mp3")}},
        {QStringLiteral("summer aoi"), {QStringLiteral("/m/a.mp3")}},
        {QStringLiteral("ｙｏａｓｏｂｉ"), {QStringLiteral("/m/b.mp3")}}, // full width folds
        {QStringLiteral("夜　駆ける"), {QStringLiteral("/m/b.mp3")}},    // ideographic space splits
        {QStringLiteral("take"), {QStringLiteral("/m/untitled take.mp3")}},
        {QStringLiteral("blue yoasobi"), {}},
    };
    for (const auto& c : cases) {
        QStringList found;
        for (const MusicCollectionSong& song : MusicCollection::matching(songs, c.query))
            found << song.path;
        EXPECT_EQ(found, c.paths) << c.query.toStdString();
    }
}

TEST_F(MusicCollectionTest, ScansOffTheMainThreadAndReportsTheSongs)
{
    test::makeTaggedTone(m_root + QStringLiteral("/a.mp3"), {QStringLiteral("A")});
    MusicCollection collection(m_root, m_cache);
    EXPECT_TRUE(collection.rootExists());
    // refresh returns before the scan ends. waitUntil then polls hasScanned for up to 20000 ms.
    collection.refresh();
    ASSERT_TRUE(waitUntil([&] { return collection.hasScanned(); }, 20000));
    ASSERT_EQ(collection.songs().size(), 1);
    EXPECT_EQ(collection.songs()[0].title, QStringLiteral("A"));
}

// Names written by other systems: Shift-JIS and Latin-1 bytes that are no UTF-8.
TEST_F(MusicCollectionTest, SongsWhoseNamesAreNoUtf8AreReadAndExportedByTheirBytes)
{
    const QByteArray folder = QFile::encodeName(m_root);
    // Both names are given as raw bytes, so they reach the file system exactly as written.
    const QByteArray names[] = {QByteArray("/\x89\xb9\x8a\x79.m4a"), QByteArray("/caf\xe9.m4a")};
    for (const QByteArray& name : names) {
        // Each file is first made under a plain name and then renamed at the byte level, because
        // the target name is not valid UTF-8.
        const QString made = test::makeTaggedTone(m_folder + QStringLiteral("/made.m4a"), {}, 1.0);
        ASSERT_EQ(::rename(QFile::encodeName(made).constData(), (folder + name).constData()), 0);
    }

    const QList<MusicCollectionSong> songs = scan();

    ASSERT_EQ(songs.size(), 2);
    for (const MusicCollectionSong& song : songs) {
        // localBytesOfPath turns the song path back into file-system bytes. These must equal one
        // of the two names made above.
        const QByteArray bytes = localBytesOfPath(song.path);
        EXPECT_TRUE(bytes == folder + names[0] || bytes == folder + names[1]) << bytes.constData();
        EXPECT_TRUE(song.isReadable);
        EXPECT_NEAR(song.duration, 1.0, 0.1);

        const ExportedSong exported = exportToLocalFile(song);
        // The tones carry no tags, so the exported title comes from the file name.
        EXPECT_EQ(exported.title, files::lastComponentWithoutExtension(song.path));
        EXPECT_NEAR(media::probeAudio(exported.url).durationSeconds(), 1.0, 0.05);
        files::removeFile(exported.url);
    }
    // The two undecodable names must not collapse into one path.
    EXPECT_NE(songs[0].path, songs[1].path);
}
