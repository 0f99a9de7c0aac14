/*
 * Tests PlaylistStore in a fresh folder per test: trimming names on create, the rules for adding
 * and removing tracks, deletion tombstones, and which playlists.json contents are read or refused.
 * Each test changes a store, then checks both the in-memory playlists and the bytes on disk. Many
 * tests also open a second store on the same folder to show the change was saved, not just held in
 * memory.
 */
#include "playlists/PlaylistStore.h"
#include "shared/Uuid.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

using namespace karvel;
using test::TestEnvironment;

namespace {

// Gives every test its own folder and a way to read the file the store writes there.
class PlaylistStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Naming the folder after the running test keeps each test's playlists.json apart from
        // every other test's.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = TestEnvironment::instance().makeFolder(QStringLiteral("playlists-") + QString::fromLatin1(info->name()));
    }
    // Reads the file straight from disk, so assertions see what was saved rather than what the
    // store holds.
    QByteArray storeBytes() const { return test::readFile(m_folder + QStringLiteral("/playlists.json")); }

    QString m_folder;
};

} // namespace

TEST_F(PlaylistStoreTest, CreateTrimsAndIgnoresBlankNames)
{
    PlaylistStore store(m_folder);
    // Spaces, a newline and an ideographic space trim to nothing, so no playlist is made and no
    // file is written.
    store.createPlaylist(QStringLiteral("  \n\u3000"));
    EXPECT_EQ(store.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(store.storeURL()));

    // Only the outer spaces go; the slash and the text inside stay as given.
    store.createPlaylist(QStringLiteral("  練習/曲  "));
    ASSERT_EQ(store.count(), 1);
    const Playlist& created = store.playlists().first();
    EXPECT_EQ(created.name, QStringLiteral("練習/曲"));
    EXPECT_TRUE(created.trackIDs.isEmpty());
    EXPECT_EQ(created.createdAt, created.modifiedAt);

    // The saved array keeps the key order id, name, trackIDs, createdAt, and writes the slash in
    // the name escaped as \/.
    const QByteArray prefix = "[{\"id\":\"" + uuidText(created.id).toUtf8() + "\",\"name\":\"練習\\/曲\",\"trackIDs\":[],\"createdAt\":";
    EXPECT_TRUE(storeBytes().startsWith(prefix)) << storeBytes().toStdString();
    EXPECT_TRUE(storeBytes().contains("\"modifiedAt\":"));
    // A second store reads back equal playlists, so the first save was complete.
    EXPECT_EQ(PlaylistStore(m_folder).playlists(), store.playlists());
}

TEST_F(PlaylistStoreTest, MembershipRules)
{
    PlaylistStore store(m_folder);
    store.createPlaylist(QStringLiteral("p"));
    const QUuid playlistID = store.playlists().first().id;
    const QUuid a = makeUuid();
    const QUuid b = makeUuid();

    store.addTrack(a, playlistID);
    store.addTrack(b, playlistID);
    const Playlist afterAdds = store.playlists().first();
    EXPECT_EQ(afterAdds.trackIDs, (QList<QUuid>{a, b}));

    const QByteArray bytes = storeBytes();
    // Adding a track that is already a member changes nothing: same record, same modifiedAt, and
    // the file is not rewritten.
    store.addTrack(a, playlistID);
    EXPECT_EQ(store.playlists().first(), afterAdds);
    EXPECT_EQ(storeBytes(), bytes);

    // The 2 ms pause makes the next timestamp strictly later than the one taken after the adds.
    QThread::msleep(2);
    // Removing a non-member still stamps modifiedAt and rewrites the file, unlike the duplicate
    // add above; the members stay a, b.
    store.removeTrack(makeUuid(), playlistID);
    EXPECT_GT(store.playlists().first().modifiedAt, afterAdds.modifiedAt);
    EXPECT_EQ(store.playlists().first().trackIDs, afterAdds.trackIDs);
    EXPECT_NE(storeBytes(), bytes);

    store.removeTrack(a, playlistID);
    // Removing a keeps b, as read back from disk.
    EXPECT_EQ(PlaylistStore(m_folder).playlists().first().trackIDs, QList<QUuid>{b});

    const QByteArray beforeUnknown = storeBytes();
    // An unknown playlist id is ignored by both add and remove, and the file stays byte for byte
    // the same.
    store.addTrack(a, makeUuid());
    store.removeTrack(a, makeUuid());
    EXPECT_EQ(storeBytes(), beforeUnknown);
}

TEST_F(PlaylistStoreTest, DeleteRecordsTombstones)
{
    PlaylistStore store(m_folder);
    store.createPlaylist(QStringLiteral("only"));
    const QUuid id = store.playlists().first().id;
    const QUuid unknown = makeUuid();
    store.deletePlaylist(id);
    // An id the store never held is still recorded as deleted.
    store.deletePlaylist(unknown);

    const PlaylistStore reopened(m_folder);
    EXPECT_EQ(reopened.count(), 0);
    // The file holds only an empty array, yet the reopened store knows both deleted ids, so
    // tombstones are kept outside playlists.json.
    EXPECT_EQ(storeBytes(), QByteArray("[]"));
    EXPECT_EQ(reopened.deletedPlaylistIDs(), (QSet<QUuid>{id, unknown}));
}

TEST_F(PlaylistStoreTest, ReadingRules)
{
    // The first record has no modifiedAt and a lowercase track id; the second has a null
    // modifiedAt and an extra key x. Both load, with modifiedAt taken from createdAt (100.5 and
    // 7).
    const QByteArray withoutModifiedAt = R"([{"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","name":"n","trackIDs":["1a1b2c3d-4e5f-4061-8a9b-abcdef012345"],"createdAt":100.5},)"
                                         R"({"id":"2A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","name":"m","trackIDs":[],"createdAt":7,"modifiedAt":null,"x":1}])";
    test::writeFile(m_folder + QStringLiteral("/playlists.json"), withoutModifiedAt);
    PlaylistStore store(m_folder);
    ASSERT_EQ(store.count(), 2);
    EXPECT_EQ(store.playlists().at(0).modifiedAt.referenceSeconds, 100.5);
    EXPECT_EQ(store.playlists().at(1).modifiedAt.referenceSeconds, 7);
    // Saving writes the filled-in modifiedAt and the track id in upper case.
    store.save();
    EXPECT_TRUE(storeBytes().contains(R"("createdAt":100.5,"modifiedAt":100.5})"));
    EXPECT_TRUE(storeBytes().contains(R"("trackIDs":["1A1B2C3D-4E5F-4061-8A9B-ABCDEF012345"])"));

    // Each case breaks one record: a short track id, a missing trackIDs, a number in trackIDs, a
    // string createdAt.
    const QByteArray bad[] = {
        R"([{"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","name":"n","trackIDs":["1A1B2C3D-4E5F"],"createdAt":1}])",
        R"([{"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","name":"n","createdAt":1}])",
        R"([{"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","name":"n","trackIDs":[3],"createdAt":1}])",
        R"([{"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","name":"n","trackIDs":[],"createdAt":"1"}])",
    };
    for (const QByteArray& bytes : bad) {
        const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("bad-playlists"));
        test::writeFile(folder + QStringLiteral("/playlists.json"), bytes);
        // A refused file loads as an empty store, with no exception.
        PlaylistStore broken(folder);
        EXPECT_EQ(broken.count(), 0) << bytes.toStdString();
        // After a change makes the store save, exactly one playlists.json.corrupt-* file holds the
        // refused bytes unchanged, so nothing unread is overwritten.
        broken.createPlaylist(QStringLiteral("new"));
        const QStringList aside = QDir(folder).entryList({QStringLiteral("playlists.json.corrupt-*")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(test::readFile(folder + QLatin1Char('/') + aside.first()), bytes);
    }
}
