#include "library/Library.h"
#include "playlists/PlaylistStore.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace karvel;

namespace {

template <typename Record, typename Name>
bool allNamedAlike(const QList<Record>& records, Name name)
{
    return std::all_of(records.begin(), records.end(), [&](const Record& record) { return name(record) == name(records.first()); });
}

} // namespace

// Two processes saving the library and the playlists of one folder, each killed at any
// moment: every file is left whole, as one process last wrote it completely, never torn or
// mixed. 50 rounds of two kills; run with --gtest_repeat for a longer campaign.
TEST(StoreCrash, TwoWritersKilledAtAnyMomentLeaveWholeFiles)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("two-writers"));
    QRandomGenerator random(20261215);
    for (int round = 0; round < 50; ++round) {
        QProcess writers[2];
        for (QProcess& writer : writers)
            writer.start(QStringLiteral(SAVE_LOOP_PATH), {folder});
        for (QProcess& writer : writers)
            ASSERT_TRUE(writer.waitForReadyRead(20000)) << "round " << round;
        for (QProcess& writer : writers) {
            QThread::usleep(random.bounded(10000));
            ::kill(pid_t(writer.processId()), SIGKILL);
        }
        for (QProcess& writer : writers)
            ASSERT_TRUE(writer.waitForFinished(10000));

        const Library library(folder);
        ASSERT_EQ(library.tracks().size(), 300) << "round " << round;
        EXPECT_TRUE(allNamedAlike(library.tracks(), [](const Track& track) { return track.title; })) << "round " << round;
        EXPECT_EQ(library.deletedTrackIDs().size(), 50) << "round " << round;
        const PlaylistStore playlists(folder);
        ASSERT_EQ(playlists.playlists().size(), 20) << "round " << round;
        EXPECT_TRUE(allNamedAlike(playlists.playlists(), [](const Playlist& playlist) { return playlist.name; })) << "round " << round;
        EXPECT_EQ(playlists.deletedPlaylistIDs().size(), 20) << "round " << round;
    }
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.corrupt-*")}).isEmpty());
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}
