// karvel-cli run with write faults injected into its file operations (WriteFaults.cpp):
// every fault is reported, the files stay as they were, and nothing is printed as saved.
#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "shared/Error.h"
#include "shared/Uuid.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>

using namespace karvel;

namespace {

// Both streams are kept apart and trimmed. That way a printed ID compares directly, and a failure
// must show up in err while out stays empty.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The four store files are compared byte for byte before and after each faulty run.
const char* const kStoreFiles[] = {"library.json", "library-tombstones.json", "playlists.json", "playlists-tombstones.json"};

class WriteFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets one folder named after it, so the tests share no store, settings or
        // server file.
        m_root = test::TestEnvironment::instance().makeFolder(QStringLiteral("faults-") + QString::fromLatin1(info->name()));
        // A short tone to import; its bytes also serve to check the synced copy in the download
        // test.
        m_song = test::makeTone(m_root + QStringLiteral("/media"), QStringLiteral("song.wav"), {.seconds = 0.2, .sampleRate = 8000});
    }

    // The fault hits every path containing `faultPath`; no fault when `fault` is empty.
    // `machine` names another of the user's machines: data, settings and caches of its own.
    CliRun cli(const QStringList& arguments, const QString& fault = {}, const QString& faultPath = {},
               const QString& machine = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Data always goes under the test folder. Config and cache are redirected only when a
        // machine is named, so single-machine runs keep the inherited ones.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root + machine + QStringLiteral("/data"));
        if (!machine.isEmpty()) {
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + machine + QStringLiteral("/config"));
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_root + machine + QStringLiteral("/cache"));
        }
        if (!fault.isEmpty()) {
            // These are set only when a fault is asked for. A run with an empty fault is therefore
            // an ordinary run, which shows that the same command succeeds.
            environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(WRITE_FAULTS_PATH));
            environment.insert(QStringLiteral("KARVEL_FAULT"), fault);
            environment.insert(QStringLiteral("KARVEL_FAULT_PATH"), faultPath);
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KARVEL_CLI_PATH), arguments);
        process.waitForFinished(60000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError()).trimmed()};
    }

    QString support() const { return m_root + QStringLiteral("/data/karvel"); }

    QMap<QString, QByteArray> storeFiles() const
    {
        QMap<QString, QByteArray> files;
        for (const char* name : kStoreFiles)
            files.insert(QString::fromLatin1(name), test::readFile(support() + QLatin1Char('/') + QString::fromLatin1(name)));
        return files;
    }

    QString m_root;
    QString m_song;
};

} // namespace

TEST_F(WriteFaultTest, EveryFaultIsReportedAndLeavesTheFilesAsTheyWere)
{
    // The first import and playlist create the store files, and the assertion below requires all
    // four to be non-empty before they serve as the baseline.
    ASSERT_EQ(cli({QStringLiteral("library"), QStringLiteral("import"), m_song}).exitCode, 0);
    const QString playlistID = cli({QStringLiteral("playlist"), QStringLiteral("create"), QStringLiteral("朝練")}).out;
    ASSERT_TRUE(parseUuid(playlistID));
    const QMap<QString, QByteArray> before = storeFiles();
    for (const QByteArray& bytes : before)
        ASSERT_FALSE(bytes.isEmpty());

    // Each injected fault is paired with the errno whose description the error message must carry;
    // for example, a failed write reports ENOSPC.
    const struct {
        const char* fault;
        int errorNumber;
    } faults[] = {
        {"write", ENOSPC},
        {"fsync", EIO},
        {"rename", EIO},
        {"readonly", EACCES},
    };
    // The file each command is expected to name when every write in the store folder fails. For
    // all four commands it is a tombstone file, which fits tombstones being written before
    // records.
    const struct {
        QStringList arguments;
        const char* file;
    } commands[] = {
        {{QStringLiteral("library"), QStringLiteral("import"), m_song}, "library-tombstones.json"},
        {{QStringLiteral("library"), QStringLiteral("delete"), uuidText(makeUuid())}, "library-tombstones.json"},
        {{QStringLiteral("playlist"), QStringLiteral("create"), QStringLiteral("夜練")}, "playlists-tombstones.json"},
        {{QStringLiteral("playlist"), QStringLiteral("delete"), playlistID}, "playlists-tombstones.json"},
    };
    for (const auto& fault : faults) {
        for (const auto& command : commands) {
            const QString file = QString::fromLatin1(command.file);
            const std::string name = std::string(fault.fault) + " / " + command.arguments.join(u' ').toStdString();
            // The fault path is the store folder with a trailing slash, so every file saved there
            // is hit, whichever one the command writes first.
            const CliRun run = cli(command.arguments, QString::fromLatin1(fault.fault), support() + QLatin1Char('/'));
            EXPECT_EQ(run.exitCode, 1) << name;
            EXPECT_TRUE(run.out.isEmpty()) << name << ": " << run.out.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("「%1」を保存できませんでした").arg(file))) << name << ": " << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(describeErrno(fault.errorNumber))) << name << ": " << run.err.toStdString();
            EXPECT_EQ(storeFiles(), before) << name;
            // No leftover .tmp file may remain. Hidden files are counted too, so a dot-named
            // temporary file is found as well.
            EXPECT_TRUE(QDir(support()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty()) << name;
        }
    }

    // The same commands without a fault succeed, so the faults were what stopped them.
    for (const auto& command : commands)
        EXPECT_EQ(cli(command.arguments).exitCode, 0) << command.arguments.join(u' ').toStdString();
    // Two tracks: the initial import plus the fault-free rerun of the same song. So importing one
    // file twice adds two tracks, and deleting a random ID removes none yet still exits 0.
    EXPECT_EQ(Library(support()).count(), 2);
    // 朝練 and 夜練 were created and 朝練 was deleted, which leaves one playlist.
    EXPECT_EQ(PlaylistStore(support()).playlists().size(), 1);
}

// Tombstones are written before the records. A deletion whose tombstone cannot be written has not
// happened (otherwise sync, finding no tombstone, would bring the record back from another
// machine); one whose records cannot be written has not happened either.
TEST_F(WriteFaultTest, ADeletionThatCannotBeSavedDeletesNothing)
{
    const QString trackID = cli({QStringLiteral("library"), QStringLiteral("import"), m_song}).out;
    const QString playlistID = cli({QStringLiteral("playlist"), QStringLiteral("create"), QStringLiteral("朝練")}).out;
    ASSERT_TRUE(parseUuid(trackID));
    ASSERT_TRUE(parseUuid(playlistID));
    const struct {
        QStringList arguments;
        const char* failingFile;
    } deletions[] = {
        {{QStringLiteral("library"), QStringLiteral("delete"), trackID}, "library-tombstones.json"},
        {{QStringLiteral("library"), QStringLiteral("delete"), trackID}, "library.json"},
        {{QStringLiteral("playlist"), QStringLiteral("delete"), playlistID}, "playlists-tombstones.json"},
        {{QStringLiteral("playlist"), QStringLiteral("delete"), playlistID}, "playlists.json"},
    };
    // Each failing name matches only its own file: library.json is not a substring of
    // library-tombstones.json. So the second row lets the tombstone be saved and fails only the
    // records.
    for (const auto& deletion : deletions) {
        const QString failing = QString::fromLatin1(deletion.failingFile);
        const CliRun run = cli(deletion.arguments, QStringLiteral("write"), failing);
        EXPECT_EQ(run.exitCode, 1) << deletion.failingFile;
        EXPECT_TRUE(run.err.contains(QStringLiteral("「%1」を保存できませんでした").arg(failing)))
            << run.err.toStdString();
        // Fresh Library and PlaylistStore objects read the files, so the counts show what was
        // saved. Later rows reuse the same IDs, which works only because no earlier deletion went
        // through.
        EXPECT_EQ(Library(support()).count(), 1) << deletion.failingFile;
        EXPECT_EQ(PlaylistStore(support()).playlists().size(), 1) << deletion.failingFile;
    }
}

// A full disk where downloaded audio waits: the pass fails and says so, nothing cut short is
// installed, and the token stays before the song, so the next pass brings it whole.
TEST_F(WriteFaultTest, AShortWriteOfDownloadedAudioFailsThePassAndKeepsTheToken)
{
    // Both machines point at one SQLite file, so what /a pushes is what /b pulls.
    const QString server = QStringLiteral("sqlite://") + m_root + QStringLiteral("/server.sqlite");
    for (const QString& machine : {QStringLiteral("/a"), QStringLiteral("/b")}) {
        ASSERT_EQ(cli({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("cloudSync.enabled"), QStringLiteral("true")}, {},
                      {}, machine).exitCode, 0);
        ASSERT_EQ(cli({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("cloudSync.server"), server}, {}, {}, machine).exitCode,
                  0);
    }
    const QByteArray song = test::readFile(m_song);
    const CliRun added = cli({QStringLiteral("library"), QStringLiteral("add"), m_song, QStringLiteral("--title"), QStringLiteral("録音")}, {},
                             {}, QStringLiteral("/a"));
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    const CliRun pushed = cli({QStringLiteral("sync")}, {}, {}, QStringLiteral("/a"));
    // The pass on /a must end idle before /b can find the song on the server.
    ASSERT_EQ(pushed.out, QStringLiteral("idle")) << pushed.err.toStdString();

    // The fault path is /b's download cache, so only audio being received is cut short, while /b's
    // store files can still be written.
    const QString downloads = m_root + QStringLiteral("/b/cache/karvel/sync-downloads");
    const CliRun cut = cli({QStringLiteral("sync")}, QStringLiteral("write"), downloads, QStringLiteral("/b"));
    EXPECT_EQ(cut.exitCode, 1);
    // A failed pass still prints to standard output. It starts with failed: and a path in the
    // download folder, and carries the full-disk wording that ENOSPC from the write fault
    // produces.
    EXPECT_TRUE(cut.out.startsWith(QStringLiteral("failed: 受け取った音源を「") + downloads)) << cut.out.toStdString();
    EXPECT_TRUE(cut.out.contains(QStringLiteral("ディスクの空き容量が足りません"))) << cut.out.toStdString();
    // Reading the change token fails with exit 1, so /b stored none, and the next pass starts from
    // before the song.
    EXPECT_EQ(cli({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("cloudSync.changeToken")}, {}, {}, QStringLiteral("/b")).exitCode,
              1);
    EXPECT_TRUE(QDir(m_root + QStringLiteral("/b/data/karvel/ImportedAudio")).entryList(QDir::Files).isEmpty());

    const CliRun whole = cli({QStringLiteral("sync")}, {}, {}, QStringLiteral("/b"));
    ASSERT_EQ(whole.out, QStringLiteral("idle")) << whole.err.toStdString();
    const QStringList installed = QDir(m_root + QStringLiteral("/b/data/karvel/ImportedAudio")).entryList(QDir::Files);
    // Exactly one file is installed, byte-equal to the original song, so the retry downloaded it
    // whole rather than keeping a cut copy.
    ASSERT_EQ(installed.size(), 1);
    EXPECT_EQ(test::readFile(m_root + QStringLiteral("/b/data/karvel/ImportedAudio/") + installed.first()), song);
}
