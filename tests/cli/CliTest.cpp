#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "practice/PracticeMemory.h"
#include "shared/Json.h"
#include "shared/Uuid.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace karvel;

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Each test gets its own data folder, handed to the CLI through XDG_DATA_HOME.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = test::TestEnvironment::instance().makeFolder(QStringLiteral("cli-") + QString::fromLatin1(info->name()));
        m_media = m_root + QStringLiteral("/media");
    }

    // `machine` names another user's machine: data and settings of its own. A command still
    // running after `timeoutMs` is killed and reported with exit code -1.
    CliRun cli(const QStringList& arguments, const QString& machine = QString(), int timeoutMs = 60000) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root + machine + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + machine + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_root + machine + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("HOME"), m_root + machine + QStringLiteral("/home"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KARVEL_CLI_PATH), arguments);
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return {-1, {}, QStringLiteral("still running after %1 ms").arg(timeoutMs)};
        }
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError()).trimmed()};
    }
    QString support() const { return m_root + QStringLiteral("/data/karvel"); }

    QString m_root;
    QString m_media;
};

} // namespace

TEST_F(CliTest, ImportingADeletedSongAgainTellsItsPracticeCameBack)
{
    const QStringList mp3{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k")};
    const QString flac = test::makeSong(m_media, QStringLiteral("song.flac"), {.seed = 9, .seconds = 20}, {QStringLiteral("-c:a"), QStringLiteral("flac")});
    const CliRun first = cli({QStringLiteral("library"), QStringLiteral("import"), flac});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QUuid id = *parseUuid(first.out);
    {
        PracticeMemory practice(support());
        practice.addLoop(id, 2, 4, 20);
        practice.addLoop(id, 5, 6, 20);
        practice.addMarker(id, 3, 20);
    }
    ASSERT_EQ(cli({QStringLiteral("library"), QStringLiteral("delete"), first.out}).exitCode, 0);

    const QString other = test::makeSong(m_media, QStringLiteral("other.mp3"), {.seed = 10, .seconds = 20}, mp3);
    const CliRun unrelated = cli({QStringLiteral("library"), QStringLiteral("import"), other});
    ASSERT_EQ(unrelated.exitCode, 0) << unrelated.err.toStdString();
    EXPECT_TRUE(parseUuid(unrelated.out)) << unrelated.out.toStdString();

    const CliRun again = cli({QStringLiteral("library"), QStringLiteral("import"), test::makeSong(m_media, QStringLiteral("song.mp3"), {.seed = 9, .seconds = 20}, mp3)});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    const QStringList lines = again.out.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << again.out.toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("前回の練習データを引き継ぎました（ループ2件・マーカー1件）"));
    EXPECT_EQ(PracticeMemory(support()).loops(*parseUuid(lines[0])).size(), 2);
}

TEST_F(CliTest, LibraryRoundTripOnTheApplicationsFiles)
{
    const QString song = test::makeTone(m_media, QStringLiteral("Song A.wav"), {.seconds = 1, .sampleRate = 8000});
    const CliRun imported = cli({QStringLiteral("library"), QStringLiteral("import"), song});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    const QString id = imported.out;
    ASSERT_TRUE(parseUuid(id));

    ASSERT_EQ(cli({QStringLiteral("library"), QStringLiteral("edit"), id, QStringLiteral("--title"), QStringLiteral("曲"),
                   QStringLiteral("--artist"), QStringLiteral("歌手")}).exitCode, 0);
    const QString lyrics = test::writeFile(m_media + QStringLiteral("/a.lrc"), "[00:01.00]こんにちは\n");
    ASSERT_EQ(cli({QStringLiteral("library"), QStringLiteral("lyrics"), id, QStringLiteral("--file"), lyrics}).exitCode, 0);

    const CliRun listed = cli({QStringLiteral("library"), QStringLiteral("list"), QStringLiteral("--json")});
    const auto array = json::parse(listed.out.toUtf8());
    ASSERT_EQ(array.size(), 1u);
    EXPECT_EQ(array[0]["title"], "曲");
    EXPECT_EQ(array[0]["artist"], "歌手");
    EXPECT_EQ(array[0]["lyricsLRC"], "[00:01.00]こんにちは\n");
    EXPECT_EQ(array[0]["duration"], 1);

    const Library library(support());
    ASSERT_EQ(library.count(), 1);
    EXPECT_EQ(uuidText(library.tracks().first().id), id);

    EXPECT_EQ(cli({QStringLiteral("library"), QStringLiteral("delete"), id}).exitCode, 0);
    EXPECT_EQ(Library(support()).count(), 0);
    EXPECT_TRUE(Library(support()).deletedTrackIDs().contains(*parseUuid(id)));
}

TEST_F(CliTest, AddMovesTheFileAndProbeReportsTheStream)
{
    const QString take = test::makeTone(m_media, QStringLiteral("take.wav"), {.seconds = 0.5, .sampleRate = 22050, .channels = 1});
    const CliRun probed = cli({QStringLiteral("probe"), take, QStringLiteral("--json")});
    ASSERT_EQ(probed.exitCode, 0) << probed.err.toStdString();
    const auto info = json::parse(probed.out.toUtf8());
    EXPECT_EQ(info["frames"], 11025);
    EXPECT_EQ(info["sampleRate"], 22050);
    EXPECT_EQ(info["channels"], 1);

    ASSERT_EQ(cli({QStringLiteral("library"), QStringLiteral("add"), take, QStringLiteral("--title"), QStringLiteral("録音")}).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(take));
    const Library library(support());
    ASSERT_EQ(library.count(), 1);
    const QString stored = resolveMediaURL(library.tracks().first());
    EXPECT_TRUE(stored.startsWith(library.importedAudioDir()));

    ASSERT_EQ(cli({QStringLiteral("library"), QStringLiteral("delete"), uuidText(library.tracks().first().id)}).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(stored)) << "the recording goes with its track";
}

TEST_F(CliTest, AddOfWhatIsNotSoundLeavesTheFileWhereItWas)
{
    const QString notes = test::writeFile(m_media + QStringLiteral("/notes.m4a"), "これは音声ではありません\n");
    const CliRun added = cli({QStringLiteral("library"), QStringLiteral("add"), notes, QStringLiteral("--title"), QStringLiteral("x")});
    EXPECT_EQ(added.exitCode, 1);
    EXPECT_TRUE(added.err.contains(QStringLiteral("「notes.m4a」"))) << added.err.toStdString();
    EXPECT_EQ(test::readFile(notes), QByteArray("これは音声ではありません\n"));
    const Library library(support());
    EXPECT_EQ(library.count(), 0);
    EXPECT_TRUE(QDir(library.importedAudioDir()).entryList(QDir::Files).isEmpty());
}

// Nobody writes to the FIFO: a command that opens it waits for ever, so each gets a timeout.
TEST_F(CliTest, EveryImportRefusesAFifoWithoutWaitingForIt)
{
    const QString music = m_root + QStringLiteral("/home/Music");
    ASSERT_TRUE(QDir().mkpath(music));
    const QString pipe = music + QStringLiteral("/pipe.mp3");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QStringList commands[] = {
        {QStringLiteral("library"), QStringLiteral("import"), pipe},
        {QStringLiteral("library"), QStringLiteral("import-video"), pipe},
        {QStringLiteral("library"), QStringLiteral("add"), pipe, QStringLiteral("--title"), QStringLiteral("x")},
        {QStringLiteral("library"), QStringLiteral("extract-audio"), pipe},
        {QStringLiteral("collection"), QStringLiteral("import"), pipe},
    };
    for (const QStringList& command : commands) {
        const CliRun run = cli(command, QString(), 20000);
        EXPECT_EQ(run.exitCode, 1) << command.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.endsWith(QStringLiteral("「pipe.mp3」は通常のファイルではないため読み込めません。"))) << run.err.toStdString();
    }
    EXPECT_EQ(Library(support()).count(), 0);
}

TEST_F(CliTest, ImportVideoRefusesWhatCannotBePlayedWithTheMediaText)
{
    QByteArray movie = test::readFile(test::makeVideo(m_media + QStringLiteral("/whole"), QStringLiteral("whole.mp4"), 1.0));
    movie.truncate(movie.size() / 3);
    const QString soundless = m_media + QStringLiteral("/soundless.mp4");
    test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=96x64:rate=10:d=0.5"),
                     QStringLiteral("-c:v"), QStringLiteral("mpeg4"), soundless});
    ASSERT_TRUE(QDir().mkpath(m_media + QStringLiteral("/folder.mp4")));
    const struct {
        QString path;
        QString error;
    } cases[] = {
        {m_media + QStringLiteral("/folder.mp4"), QStringLiteral("「folder.mp4」は通常のファイルではないため読み込めません。")},
        {test::writeFile(m_media + QStringLiteral("/empty.mp4"), {}), QStringLiteral("「empty.mp4」を音声ファイルとして読み込めませんでした。")},
        {test::writeFile(m_media + QStringLiteral("/notes.mp4"), "plain text"), QStringLiteral("「notes.mp4」を音声ファイルとして読み込めませんでした。")},
        {soundless, QStringLiteral("「soundless.mp4」を音声ファイルとして読み込めませんでした。音声が含まれていません。")},
        {test::writeFile(m_media + QStringLiteral("/damaged.mp4"), movie), QStringLiteral("「damaged.mp4」を音声ファイルとして読み込めませんでした。")},
    };
    for (const auto& c : cases) {
        const CliRun run = cli({QStringLiteral("library"), QStringLiteral("import-video"), c.path});
        EXPECT_EQ(run.exitCode, 1) << c.path.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("karvel-cli: ") + c.error)) << run.err.toStdString();
    }
    EXPECT_EQ(Library(support()).count(), 0);
}

TEST_F(CliTest, PlaylistCommands)
{
    const QString playlistID = cli({QStringLiteral("playlist"), QStringLiteral("create"), QStringLiteral(" 朝練 ")}).out;
    ASSERT_TRUE(parseUuid(playlistID));
    const QString track = uuidText(makeUuid());
    ASSERT_EQ(cli({QStringLiteral("playlist"), QStringLiteral("add"), track, playlistID}).exitCode, 0);
    EXPECT_TRUE(cli({QStringLiteral("playlist"), QStringLiteral("list")}).out.contains(QStringLiteral("朝練\t1曲")));
    ASSERT_EQ(cli({QStringLiteral("playlist"), QStringLiteral("remove"), track, playlistID}).exitCode, 0);
    EXPECT_TRUE(PlaylistStore(support()).playlists().first().trackIDs.isEmpty());
    ASSERT_EQ(cli({QStringLiteral("playlist"), QStringLiteral("delete"), playlistID}).exitCode, 0);
    EXPECT_EQ(json::parse(cli({QStringLiteral("playlist"), QStringLiteral("list"), QStringLiteral("--json")}).out.toUtf8()).size(), 0u);
}

TEST_F(CliTest, ErrorsAreJapaneseOnStandardErrorWithAFailingStatus)
{
    const QString text = test::writeFile(m_media + QStringLiteral("/notes.mp3"), "not audio");
    const QString sjis = test::writeFile(m_media + QStringLiteral("/sjis.lrc"), QByteArray("[00:01.00]\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\n"));
    const QString song = test::makeTone(m_media, QStringLiteral("ok.wav"), {.seconds = 0.2, .sampleRate = 8000});
    const QString id = cli({QStringLiteral("library"), QStringLiteral("import"), song}).out;

    const struct {
        QStringList arguments;
        QString mentions;
    } cases[] = {
        {{QStringLiteral("library"), QStringLiteral("import"), text}, QStringLiteral("notes.mp3")},
        {{QStringLiteral("library"), QStringLiteral("import"), m_media + QStringLiteral("/none.wav")}, QStringLiteral("none.wav")},
        {{QStringLiteral("library"), QStringLiteral("lyrics"), id, QStringLiteral("--file"), sjis}, QStringLiteral("UTF-8")},
        {{QStringLiteral("library"), QStringLiteral("edit"), QStringLiteral("nope"), QStringLiteral("--title"), QStringLiteral("x")}, QStringLiteral("nope")},
        {{QStringLiteral("playlist"), QStringLiteral("create"), QStringLiteral("   ")}, QStringLiteral("プレイリスト名")},
        {{QStringLiteral("probe"), text}, QStringLiteral("notes.mp3")},
        {{QStringLiteral("library"), QStringLiteral("list"), QStringLiteral("--bogus")}, QStringLiteral("--bogus")},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.arguments);
        EXPECT_NE(run.exitCode, 0) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.mentions)) << run.err.toStdString();
    }
    const Library library(support());
    ASSERT_EQ(library.count(), 1);
    EXPECT_FALSE(library.tracks().first().lyricsLRC);
}

TEST_F(CliTest, AStoreThatCannotBeSavedFailsTheCommandAndKeepsWhatIsThere)
{
    const QString song = test::makeTone(m_media, QStringLiteral("ok.wav"), {.seconds = 0.2, .sampleRate = 8000});
    const struct {
        const char* file;
        bool fifo;
        QStringList arguments;
    } cases[] = {
        {"playlists.json", false, {QStringLiteral("playlist"), QStringLiteral("create"), QStringLiteral("X")}},
        {"library.json", false, {QStringLiteral("library"), QStringLiteral("import"), song}},
        {"playlists-tombstones.json", false, {QStringLiteral("playlist"), QStringLiteral("delete"), uuidText(makeUuid())}},
        {"playlists.json", true, {QStringLiteral("playlist"), QStringLiteral("create"), QStringLiteral("X")}},
        {"library.json", true, {QStringLiteral("library"), QStringLiteral("import"), song}},
    };
    for (const auto& c : cases) {
        const QString path = support() + QLatin1Char('/') + QString::fromLatin1(c.file);
        QDir(path).removeRecursively();
        QFile::remove(path);
        if (c.fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else
            ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));

        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.file << " " << run.out.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << c.file << ": " << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.file))) << run.err.toStdString();
        EXPECT_EQ(QFileInfo(path).isDir(), !c.fifo) << c.file;
        EXPECT_EQ(QFileInfo(path).isFile(), false) << c.file;
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
}

TEST_F(CliTest, TwoImportsStartedTogetherKeepEveryTrack)
{
    QStringList songs[2];
    for (int i = 0; i < 10; ++i)
        songs[i % 2].append(test::makeTone(m_media, QStringLiteral("s%1.wav").arg(i), {.seconds = 0.1, .sampleRate = 8000}));
    QProcess runs[2];
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/data"));
    for (int i = 0; i < 2; ++i) {
        runs[i].setProcessEnvironment(environment);
        runs[i].start(QStringLiteral(KARVEL_CLI_PATH), QStringList{QStringLiteral("library"), QStringLiteral("import")} + songs[i]);
    }
    QStringList printed;
    for (QProcess& run : runs) {
        ASSERT_TRUE(run.waitForFinished(60000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        printed += QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    ASSERT_EQ(printed.size(), 10);
    const Library library(support());
    for (const QString& id : printed)
        EXPECT_TRUE(library.track(*parseUuid(id))) << id.toStdString();
}

TEST_F(CliTest, SettingsAndSyncPassesBetweenTwoMachines)
{
    const auto settings = [this](const QStringList& words, const QString& machine = QString()) {
        return cli(QStringList{QStringLiteral("settings")} + words, machine);
    };
    EXPECT_EQ(cli({QStringLiteral("sync")}).out, QStringLiteral("disabled"));
    EXPECT_EQ(settings({QStringLiteral("get"), QStringLiteral("cloudSync.enabled")}).exitCode, 1);

    const QString server = QStringLiteral("sqlite://") + m_root + QStringLiteral("/server.sqlite");
    for (const QString& machine : {QString(), QStringLiteral("/b")}) {
        EXPECT_EQ(settings({QStringLiteral("set"), QStringLiteral("cloudSync.enabled"), QStringLiteral("true")}, machine).exitCode, 0);
        EXPECT_EQ(settings({QStringLiteral("get"), QStringLiteral("cloudSync.enabled")}, machine).out, QStringLiteral("true"));
    }
    const CliRun signedOut = cli({QStringLiteral("sync")});
    EXPECT_EQ(signedOut.exitCode, 1);
    EXPECT_EQ(signedOut.out, QStringLiteral("failed: 同期サーバーが設定されていません。設定タブで同期サーバーのURIを入れてください。"));

    for (const QString& machine : {QString(), QStringLiteral("/b")})
        settings({QStringLiteral("set"), QStringLiteral("cloudSync.server"), server}, machine);
    const CliRun withPassword = settings(
        {QStringLiteral("set"), QStringLiteral("cloudSync.server"), QStringLiteral("postgresql://me:secret@127.0.0.1/karvel")});
    EXPECT_EQ(withPassword.exitCode, 1);
    EXPECT_TRUE(withPassword.err.contains(QStringLiteral("パスワード"))) << withPassword.err.toStdString();
    EXPECT_EQ(settings({QStringLiteral("get"), QStringLiteral("cloudSync.server")}).out, server);
    const QString song = test::makeTone(m_media, QStringLiteral("Shared.wav"), {.seconds = 1, .sampleRate = 8000});
    ASSERT_EQ(cli({QStringLiteral("library"), QStringLiteral("import"), song}).exitCode, 0);
    const CliRun pushed = cli({QStringLiteral("sync"), QStringLiteral("--json")});
    ASSERT_EQ(pushed.exitCode, 0) << pushed.out.toStdString();
    const json::Value result = json::parse(pushed.out.toUtf8());
    EXPECT_EQ(result.at("state"), "idle");
    EXPECT_EQ(result.at("message"), "");
    EXPECT_TRUE(result.at("lastSyncedAt").is_number());
    for (const char* key : {"unreadableRecords", "refusedAudio", "audioOverQuota"})
        EXPECT_EQ(result.at(key), json::Value::array()) << key;

    EXPECT_EQ(cli({QStringLiteral("sync")}, QStringLiteral("/b")).out, QStringLiteral("idle"));
    EXPECT_TRUE(cli({QStringLiteral("library"), QStringLiteral("list")}, QStringLiteral("/b")).out.contains(QStringLiteral("Shared")));

    EXPECT_EQ(cli({QStringLiteral("sync"), QStringLiteral("reset")}).exitCode, 0);
    EXPECT_EQ(settings({QStringLiteral("get"), QStringLiteral("cloudSync.changeToken")}).exitCode, 1);
    EXPECT_EQ(settings({QStringLiteral("get"), QStringLiteral("cloudSync.enabled")}).out, QStringLiteral("true"));
}

TEST_F(CliTest, ExtractAudioAddsEachMovieAsAnAudioTrackAndStopsAtTheFirstFailure)
{
    const QString movie = test::makeVideo(m_media, QStringLiteral("clip.mp4"), 1.0);
    const QString silent = m_media + QStringLiteral("/silent.mp4");
    test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=96x64:rate=10:d=0.5"),
                     QStringLiteral("-c:v"), QStringLiteral("mpeg4"), silent});
    const QStringList temporaryBefore = QDir(QDir::tempPath()).entryList(QDir::Files);

    const CliRun run = cli({QStringLiteral("library"), QStringLiteral("extract-audio"), movie, silent, movie});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("karvel-cli: 音声の抽出に失敗しました: 「silent.mp4」の音声を書き出せませんでした。音声が含まれていません。"));
    const Library library(support());
    ASSERT_EQ(library.count(), 1);
    EXPECT_EQ(run.out, uuidText(library.tracks().first().id));
    EXPECT_EQ(library.tracks().first().kind, MediaKind::audio);
    EXPECT_TRUE(library.tracks().first().title.startsWith(QStringLiteral("動画から抽出 ")));
    EXPECT_EQ(QDir(QDir::tempPath()).entryList(QDir::Files), temporaryBefore);
}

// The music folder is ~/Music when the desktop names none.
TEST_F(CliTest, MusicCollectionListsTheMusicFolderAndImportsSongsLikeThePicker)
{
    const QString music = m_root + QStringLiteral("/home/Music");
    const QString tagged = test::makeTaggedTone(music + QStringLiteral("/Band/a.mp3"), {QStringLiteral("曲A"), QStringLiteral("歌手"), QStringLiteral("盤")});
    const QString untagged = test::makeTaggedTone(music + QStringLiteral("/b.m4a"), {});
    const QString broken = test::writeFile(music + QStringLiteral("/broken.mp3"), QByteArray(3000, 'x'));

    const CliRun listed = cli({QStringLiteral("collection"), QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const auto songs = json::parse(listed.out.toUtf8());
    ASSERT_EQ(songs.size(), 3u);
    EXPECT_EQ(songs[0]["path"], tagged.toStdString());
    EXPECT_EQ(songs[0]["title"], "曲A");
    EXPECT_EQ(songs[0]["artist"], "歌手");
    EXPECT_EQ(songs[0]["album"], "盤");
    EXPECT_NEAR(songs[0]["duration"].get<double>(), 1.0, 0.1);
    EXPECT_TRUE(songs[1]["title"].is_null());

    const CliRun plain = cli({QStringLiteral("collection"), QStringLiteral("list")});
    EXPECT_TRUE(plain.out.startsWith(tagged + QStringLiteral("\t曲A\t歌手\t盤\t0:01"))) << plain.out.toStdString();

    // A song that cannot be read is told and the others still go in.
    const CliRun imported = cli({QStringLiteral("collection"), QStringLiteral("import"), tagged, broken, untagged});
    EXPECT_EQ(imported.exitCode, 1);
    EXPECT_EQ(imported.err, QStringLiteral("karvel-cli: %1: この曲のファイルが読めないか、保護されているため読み込めません。"
                                           "ミュージックフォルダにある、再生できる曲を選んでください。").arg(broken));
    const QStringList ids = imported.out.split(QLatin1Char('\n'));
    ASSERT_EQ(ids.size(), 2);
    const Library library(support());
    ASSERT_EQ(library.count(), 2);
    EXPECT_EQ(uuidText(library.tracks()[0].id), ids[0]);
    EXPECT_EQ(library.tracks()[0].title, QStringLiteral("曲A"));
    EXPECT_EQ(library.tracks()[0].artist, QStringLiteral("歌手"));
    EXPECT_EQ(library.tracks()[1].title, QStringLiteral("b"));
}

// A name in Shift-JIS, as another system wrote it: the argument's bytes name the file.
TEST_F(CliTest, MusicCollectionImportsASongWhoseNameIsNoUtf8)
{
    const QString made = test::makeTaggedTone(m_root + QStringLiteral("/home/Music/made.m4a"), {});
    const QByteArray song = QFile::encodeName(m_root) + QByteArray("/home/Music/\x89\xb9\x8a\x79.m4a");
    ASSERT_EQ(::rename(QFile::encodeName(made).constData(), song.constData()), 0);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("HOME"), m_root + QStringLiteral("/home"));
    process.setProcessEnvironment(environment);
    // QProcess would pass the argument as UTF-8: the shell's printf passes the bytes as they are.
    QString octal;
    for (const char byte : song)
        octal += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" collection import \"$(printf '%1')\"").arg(octal),
                                         QStringLiteral(KARVEL_CLI_PATH)});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    const Library library(support());
    ASSERT_EQ(library.count(), 1);
    EXPECT_NEAR(library.tracks().first().duration, 1.0, 0.1);
}

TEST_F(CliTest, MusicCollectionWithoutMusicFolderFailsNamingIt)
{
    const CliRun listed = cli({QStringLiteral("collection"), QStringLiteral("list")});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_EQ(listed.err, QStringLiteral("karvel-cli: ミュージックフォルダ「%1/home/Music」が見つかりません。").arg(m_root));
}

// Names from tags, file names and the user's own texts can neither drive the terminal nor make
// a row or a column of their own in the text listings.
TEST_F(CliTest, ListingsWriteControlCharactersOfNamesEscaped)
{
    const QString music = m_root + QStringLiteral("/home/Music");
    const QString song = test::makeTaggedTone(music + QStringLiteral("/a\rb.mp3"),
                                              {QStringLiteral("赤\x1b[31m"), QStringLiteral("x\ny"), QStringLiteral("c\td\\e")});
    const CliRun collection = cli({QStringLiteral("collection"), QStringLiteral("list")});
    ASSERT_EQ(collection.exitCode, 0) << collection.err.toStdString();
    EXPECT_EQ(collection.out, music + QStringLiteral("/a\\rb.mp3\t赤\\x1b[31m\tx\\ny\tc\\td\\\\e\t0:01"));

    const QString id = cli({QStringLiteral("library"), QStringLiteral("import"), song}).out;
    ASSERT_EQ(cli({QStringLiteral("library"), QStringLiteral("edit"), id, QStringLiteral("--title"), QStringLiteral("1\n2\x07"),
                   QStringLiteral("--artist"), QStringLiteral("\x9b" "2J")}).exitCode, 0);
    EXPECT_EQ(cli({QStringLiteral("library"), QStringLiteral("list")}).out,
              id + QStringLiteral("\t1\\n2\\x07\t\\x9b2J\t0:01\taudio"));

    const QString playlist = cli({QStringLiteral("playlist"), QStringLiteral("create"), QStringLiteral("朝\r練")}).out;
    EXPECT_EQ(cli({QStringLiteral("playlist"), QStringLiteral("list")}).out, playlist + QStringLiteral("\t朝\\r練\t0曲"));
}

TEST_F(CliTest, RecordWithoutAnInputDeviceAsksForMicrophoneAccess)
{
    const CliRun recorded = cli({QStringLiteral("record"), QStringLiteral("--seconds"), QStringLiteral("1")});
    EXPECT_EQ(recorded.exitCode, 1);
    EXPECT_EQ(recorded.err, QStringLiteral("karvel-cli: 録音できる入力デバイス（マイク）が見つかりません。マイクをつなぎ、サウンドの設定で入力が有効か確かめてください。"));
    EXPECT_EQ(cli({QStringLiteral("record")}).exitCode, 1);
}

TEST_F(CliTest, AnalyzeTellsTheTempoAndRefusesAFileTooShortNamingIt)
{
    // Clicks at 132 BPM over a tone that steps up at every bar.
    const QString song = m_media + QStringLiteral("/clicks.wav");
    QDir().mkpath(m_media);
    test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("aevalsrc=0.5*exp(-120*mod(t\\,60/132))*sin(2*PI*2000*t)"
                                    "+0.2*sin(2*PI*261.63*pow(2\\,floor(mod(t*132/240\\,4))/12*2)*t):s=44100:d=15"),
                     song});
    const CliRun analysed = cli({QStringLiteral("analyze"), song, QStringLiteral("--json")});
    ASSERT_EQ(analysed.exitCode, 0) << analysed.err.toStdString();
    const auto result = json::parse(analysed.out.toUtf8());
    EXPECT_NEAR(result.at("bpm").get<double>(), 132, 3);
    EXPECT_GE(result.at("beats").size(), 25u);
    EXPECT_FALSE(result.at("downbeats").empty());
    EXPECT_TRUE(result.at("key").at("tonic").is_string());
    EXPECT_TRUE(result.at("key").at("mode") == "major" || result.at("key").at("mode") == "minor");
    EXPECT_TRUE(result.at("tuningCents").is_number());

    const CliRun summary = cli({QStringLiteral("analyze"), song, QStringLiteral("--meter"), QStringLiteral("3/4")});
    ASSERT_EQ(summary.exitCode, 0) << summary.err.toStdString();
    EXPECT_TRUE(summary.out.contains(QStringLiteral("テンポ: 13"))) << summary.out.toStdString();
    EXPECT_TRUE(summary.out.contains(QStringLiteral("3/4 拍子"))) << summary.out.toStdString();

    const QString brief = test::makeTone(m_media, QStringLiteral("brief.wav"), {.seconds = 2});
    const CliRun refused = cli({QStringLiteral("analyze"), brief});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(brief) && refused.err.contains(QStringLiteral("短すぎて"))) << refused.err.toStdString();

    const CliRun badMeter = cli({QStringLiteral("analyze"), song, QStringLiteral("--meter"), QStringLiteral("5/4")});
    EXPECT_EQ(badMeter.exitCode, 1);
    EXPECT_TRUE(badMeter.err.contains(QStringLiteral("--meter"))) << badMeter.err.toStdString();
}

TEST_F(CliTest, LoopsMarkersAndSettingsOfASongAreRememberedInItsFiles)
{
    const QString song = test::makeTone(m_media, QStringLiteral("song.wav"), {.seconds = 2, .sampleRate = 8000});
    const QString id = cli({QStringLiteral("library"), QStringLiteral("import"), song}).out;
    ASSERT_TRUE(parseUuid(id));
    const auto run = [this](const QStringList& arguments) {
        const CliRun result = cli(arguments);
        EXPECT_EQ(result.exitCode, 0) << arguments.join(QLatin1Char(' ')).toStdString() << ": " << result.err.toStdString();
        return result.out;
    };

    const QString verse = run({QStringLiteral("loop"), QStringLiteral("add"), id, QStringLiteral("--from"), QStringLiteral("0.5"),
                               QStringLiteral("--to"), QStringLiteral("1.5")});
    const QString chorus = run({QStringLiteral("loop"), QStringLiteral("add"), id, QStringLiteral("--from"), QStringLiteral("1"),
                                QStringLiteral("--to"), QStringLiteral("2"), QStringLiteral("--name"), QStringLiteral("サビ")});
    ASSERT_TRUE(parseUuid(verse) && parseUuid(chorus));
    run({QStringLiteral("loop"), QStringLiteral("edit"), verse, QStringLiteral("--to"), QStringLiteral("1.25"), QStringLiteral("--name"), QStringLiteral("Aメロ")});
    EXPECT_EQ(run({QStringLiteral("loop"), QStringLiteral("list"), id}),
              verse + QStringLiteral("\tAメロ\t0.5\t1.25\n") + chorus + QStringLiteral("\tサビ\t1\t2"));
    run({QStringLiteral("loop"), QStringLiteral("delete"), chorus});
    const auto loops = json::parse(run({QStringLiteral("loop"), QStringLiteral("list"), id, QStringLiteral("--json")}).toUtf8());
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0]["name"], "Aメロ");

    const QString marker = run({QStringLiteral("marker"), QStringLiteral("add"), id, QStringLiteral("--at"), QStringLiteral("1.75"),
                                QStringLiteral("--name"), QStringLiteral("ブレス")});
    const QString early = run({QStringLiteral("marker"), QStringLiteral("add"), id, QStringLiteral("--at"), QStringLiteral("0.25")});
    EXPECT_EQ(run({QStringLiteral("marker"), QStringLiteral("list"), id}), early + QStringLiteral("\t0.25\t\n") + marker + QStringLiteral("\t1.75\tブレス"));
    run({QStringLiteral("marker"), QStringLiteral("delete"), early});
    EXPECT_EQ(json::parse(run({QStringLiteral("marker"), QStringLiteral("list"), id, QStringLiteral("--json")}).toUtf8()).size(), 1u);

    const QStringList settings{QStringLiteral("rate"), QStringLiteral("0.5"), QStringLiteral("pitchSemitones"), QStringLiteral("-3"),
                               QStringLiteral("eqPreset"), QStringLiteral("ボーカル強調"), QStringLiteral("channel"), QStringLiteral("left"),
                               QStringLiteral("reverb"), QStringLiteral("ホール"), QStringLiteral("reverbMix"), QStringLiteral("60"),
                               QStringLiteral("echo"), QStringLiteral("true"), QStringLiteral("normalize"), QStringLiteral("true"),
                               QStringLiteral("position"), QStringLiteral("1.5")};
    for (qsizetype i = 0; i < settings.size(); i += 2)
        run({QStringLiteral("track-settings"), QStringLiteral("set"), id, settings[i], settings[i + 1]});
    const auto remembered = json::parse(run({QStringLiteral("track-settings"), QStringLiteral("get"), id, QStringLiteral("--json")}).toUtf8());
    EXPECT_EQ(remembered["rate"], 0.5);
    EXPECT_EQ(remembered["pitchSemitones"], -3);
    EXPECT_EQ(remembered["eqPreset"], "ボーカル強調");
    EXPECT_EQ(remembered["eqGains"], json::Value::parse("[-2,-2,0,2,4,4,2,0,-1,-2]"));
    EXPECT_EQ(remembered["channel"], "left");
    EXPECT_EQ(remembered["reverb"], "hall");
    EXPECT_EQ(remembered["reverbMix"], 60);
    EXPECT_EQ(remembered["echo"], true);
    EXPECT_EQ(remembered["normalize"], true);
    EXPECT_EQ(remembered["vocalCancel"], false);
    EXPECT_EQ(remembered["position"], 1.5);
    EXPECT_TRUE(run({QStringLiteral("track-settings"), QStringLiteral("get"), id}).contains(QStringLiteral("reverb\tホール")));

    // The song's remembered settings render what the same settings given one by one render.
    const QString rememberedOut = m_root + QStringLiteral("/remembered.wav");
    const QString givenOut = m_root + QStringLiteral("/given.wav");
    run({QStringLiteral("render"), song, rememberedOut, QStringLiteral("--track-settings"), id});
    run({QStringLiteral("render"), song, givenOut, QStringLiteral("--speed"), QStringLiteral("0.5"), QStringLiteral("--pitch"), QStringLiteral("-3"),
         QStringLiteral("--eq"), QStringLiteral("ボーカル強調"), QStringLiteral("--channel"), QStringLiteral("left"), QStringLiteral("--reverb"),
         QStringLiteral("ホール"), QStringLiteral("--reverb-mix"), QStringLiteral("60"), QStringLiteral("--echo"), QStringLiteral("--normalize")});
    EXPECT_GT(QFileInfo(givenOut).size(), 44);
    EXPECT_EQ(test::readFile(rememberedOut), test::readFile(givenOut));

    // A deleted song's practice stays, unattached, for it to come back.
    run({QStringLiteral("library"), QStringLiteral("delete"), id});
    const QByteArray detached = test::readFile(support() + QStringLiteral("/detached-songs.json"));
    EXPECT_TRUE(detached.contains(id.toUtf8())) << detached.toStdString();
    EXPECT_TRUE(test::readFile(support() + QStringLiteral("/loops.json")).contains(verse.toUtf8()));
}

TEST_F(CliTest, PracticeCommandsRefuseWhatThePlayerWouldWithAJapaneseError)
{
    const QString song = test::makeTone(m_media, QStringLiteral("song.wav"), {.seconds = 2, .sampleRate = 8000});
    const QString id = cli({QStringLiteral("library"), QStringLiteral("import"), song}).out;
    const QString loop = cli({QStringLiteral("loop"), QStringLiteral("add"), id, QStringLiteral("--from"), QStringLiteral("0"),
                              QStringLiteral("--to"), QStringLiteral("1")}).out;
    ASSERT_TRUE(parseUuid(loop));
    const QString unknown = uuidText(makeUuid());
    const QString out = m_root + QStringLiteral("/out.wav");
    const struct {
        QStringList arguments;
        QString error;
    } cases[] = {
        {{QStringLiteral("loop"), QStringLiteral("list"), unknown}, QStringLiteral("ライブラリにありません")},
        {{QStringLiteral("loop"), QStringLiteral("add"), unknown, QStringLiteral("--from"), QStringLiteral("0"), QStringLiteral("--to"), QStringLiteral("1")}, QStringLiteral("ライブラリにありません")},
        {{QStringLiteral("loop"), QStringLiteral("add"), id, QStringLiteral("--from"), QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("0.5")}, QStringLiteral("A点はB点より前")},
        {{QStringLiteral("loop"), QStringLiteral("add"), id, QStringLiteral("--from"), QStringLiteral("1"), QStringLiteral("--to"), QStringLiteral("1")}, QStringLiteral("A点はB点より前")},
        {{QStringLiteral("loop"), QStringLiteral("add"), id, QStringLiteral("--from"), QStringLiteral("0"), QStringLiteral("--to"), QStringLiteral("3")}, QStringLiteral("曲の長さ")},
        {{QStringLiteral("loop"), QStringLiteral("add"), id, QStringLiteral("--from"), QStringLiteral("-1"), QStringLiteral("--to"), QStringLiteral("1")}, QStringLiteral("0 秒以上")},
        {{QStringLiteral("loop"), QStringLiteral("add"), id, QStringLiteral("--from"), QStringLiteral("nan"), QStringLiteral("--to"), QStringLiteral("1")}, QStringLiteral("有限")},
        {{QStringLiteral("loop"), QStringLiteral("add"), id, QStringLiteral("--from"), QStringLiteral("0"), QStringLiteral("--to"), QStringLiteral("inf")}, QStringLiteral("有限")},
        {{QStringLiteral("loop"), QStringLiteral("add"), id, QStringLiteral("--from"), QStringLiteral("一"), QStringLiteral("--to"), QStringLiteral("1")}, QStringLiteral("数値ではありません")},
        {{QStringLiteral("loop"), QStringLiteral("edit"), loop, QStringLiteral("--from"), QStringLiteral("1.5")}, QStringLiteral("A点はB点より前")},
        {{QStringLiteral("loop"), QStringLiteral("edit"), loop, QStringLiteral("--to"), QStringLiteral("2.5")}, QStringLiteral("曲の長さ")},
        {{QStringLiteral("loop"), QStringLiteral("edit"), unknown, QStringLiteral("--name"), QStringLiteral("x")}, QStringLiteral("ループはありません")},
        {{QStringLiteral("loop"), QStringLiteral("delete"), unknown}, QStringLiteral("ループはありません")},
        {{QStringLiteral("marker"), QStringLiteral("add"), id, QStringLiteral("--at"), QStringLiteral("5")}, QStringLiteral("曲の長さ")},
        {{QStringLiteral("marker"), QStringLiteral("add"), id, QStringLiteral("--at"), QStringLiteral("-inf")}, QStringLiteral("有限")},
        {{QStringLiteral("marker"), QStringLiteral("add"), unknown, QStringLiteral("--at"), QStringLiteral("1")}, QStringLiteral("ライブラリにありません")},
        {{QStringLiteral("marker"), QStringLiteral("delete"), unknown}, QStringLiteral("マーカーはありません")},
        {{QStringLiteral("track-settings"), QStringLiteral("get"), unknown}, QStringLiteral("ライブラリにありません")},
        {{QStringLiteral("track-settings"), QStringLiteral("set"), id, QStringLiteral("rate"), QStringLiteral("5")}, QStringLiteral("rate は 0.25 から 4")},
        {{QStringLiteral("track-settings"), QStringLiteral("set"), id, QStringLiteral("rate"), QStringLiteral("nan")}, QStringLiteral("有限")},
        {{QStringLiteral("track-settings"), QStringLiteral("set"), id, QStringLiteral("pitchSemitones"), QStringLiteral("13")}, QStringLiteral("pitchSemitones は -12 から 12")},
        {{QStringLiteral("track-settings"), QStringLiteral("set"), id, QStringLiteral("reverbMix"), QStringLiteral("101")}, QStringLiteral("reverbMix は 0 から 100")},
        {{QStringLiteral("track-settings"), QStringLiteral("set"), id, QStringLiteral("channel"), QStringLiteral("mono")}, QStringLiteral("channel「mono」")},
        {{QStringLiteral("track-settings"), QStringLiteral("set"), id, QStringLiteral("reverb"), QStringLiteral("garage")}, QStringLiteral("リバーブ「garage」")},
        {{QStringLiteral("track-settings"), QStringLiteral("set"), id, QStringLiteral("eqPreset"), QStringLiteral("無い")}, QStringLiteral("プリセット「無い」")},
        {{QStringLiteral("track-settings"), QStringLiteral("set"), id, QStringLiteral("echo"), QStringLiteral("yes")}, QStringLiteral("true か false")},
        {{QStringLiteral("track-settings"), QStringLiteral("set"), id, QStringLiteral("position"), QStringLiteral("3")}, QStringLiteral("曲の長さ")},
        {{QStringLiteral("track-settings"), QStringLiteral("set"), id, QStringLiteral("volume"), QStringLiteral("1")}, QStringLiteral("設定「volume」はありません")},
        {{QStringLiteral("track-settings"), QStringLiteral("set"), unknown, QStringLiteral("rate"), QStringLiteral("1")}, QStringLiteral("ライブラリにありません")},
        {{QStringLiteral("render"), song, out, QStringLiteral("--track-settings"), unknown}, QStringLiteral("ライブラリにありません")},
    };
    for (const auto& refused : cases) {
        const CliRun result = cli(refused.arguments);
        EXPECT_EQ(result.exitCode, 1) << refused.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(result.err.contains(refused.error)) << refused.arguments.join(QLatin1Char(' ')).toStdString() << ": " << result.err.toStdString();
    }
    EXPECT_EQ(cli({QStringLiteral("loop"), QStringLiteral("list"), id}).out, loop + QStringLiteral("\tループ 1\t0\t1"));
    EXPECT_EQ(cli({QStringLiteral("marker"), QStringLiteral("list"), id}).out, QString());
    EXPECT_FALSE(QFileInfo::exists(support() + QStringLiteral("/track-settings.json")));
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(CliTest, DrillOptionsOfALoopAndOfTheSongsABAreReadAndChanged)
{
    const QString song = test::makeTone(m_media, QStringLiteral("song.wav"), {.seconds = 2, .sampleRate = 8000});
    const QString id = cli({QStringLiteral("library"), QStringLiteral("import"), song}).out;
    const QString loop = cli({QStringLiteral("loop"), QStringLiteral("add"), id, QStringLiteral("--from"), QStringLiteral("0"),
                              QStringLiteral("--to"), QStringLiteral("1")}).out;
    ASSERT_TRUE(parseUuid(loop));
    const auto run = [this](const QStringList& arguments) {
        const CliRun result = cli(arguments);
        EXPECT_EQ(result.exitCode, 0) << arguments.join(QLatin1Char(' ')).toStdString() << ": " << result.err.toStdString();
        return result.out;
    };
    const QStringList changes{QStringLiteral("repeats"), QStringLiteral("5"), QStringLiteral("after"), QStringLiteral("nextLoop"),
                              QStringLiteral("gapSeconds"), QStringLiteral("1.5"), QStringLiteral("echoGap"), QStringLiteral("true"),
                              QStringLiteral("countInClicks"), QStringLiteral("4"), QStringLiteral("countInFirstOnly"), QStringLiteral("false"),
                              QStringLiteral("countInBpm"), QStringLiteral("96"), QStringLiteral("trainerEnabled"), QStringLiteral("true"),
                              QStringLiteral("trainerStartPercent"), QStringLiteral("60"), QStringLiteral("trainerStepPercent"), QStringLiteral("5"),
                              QStringLiteral("trainerEveryPasses"), QStringLiteral("3"), QStringLiteral("trainerTargetPercent"), QStringLiteral("120")};
    for (qsizetype i = 0; i < changes.size(); i += 2)
        run({QStringLiteral("drill"), QStringLiteral("set"), loop, changes[i], changes[i + 1]});
    run({QStringLiteral("drill"), QStringLiteral("set"), id, QStringLiteral("repeats"), QStringLiteral("2")});

    const auto options = json::parse(run({QStringLiteral("drill"), QStringLiteral("get"), loop, QStringLiteral("--json")}).toUtf8());
    EXPECT_EQ(options["loopID"], loop.toStdString());
    EXPECT_EQ(options["trackID"], id.toStdString());
    for (qsizetype i = 0; i < changes.size(); i += 2) {
        const json::Value& stored = options[changes[i].toStdString()];
        EXPECT_EQ(stored.is_string() ? QString::fromStdString(stored.get<std::string>()) : QString::fromStdString(stored.dump()), changes[i + 1])
            << changes[i].toStdString();
    }
    const QString songText = run({QStringLiteral("drill"), QStringLiteral("get"), id});
    EXPECT_TRUE(songText.startsWith(QStringLiteral("repeats\t2\nafter\tstop\n"))) << songText.toStdString();
}

TEST_F(CliTest, DrillAndPracticeLogRefuseWithAJapaneseError)
{
    const QString song = test::makeTone(m_media, QStringLiteral("song.wav"), {.seconds = 2, .sampleRate = 8000});
    const QString id = cli({QStringLiteral("library"), QStringLiteral("import"), song}).out;
    const QString loop = cli({QStringLiteral("loop"), QStringLiteral("add"), id, QStringLiteral("--from"), QStringLiteral("0"),
                              QStringLiteral("--to"), QStringLiteral("1")}).out;
    const QString unknown = uuidText(makeUuid());
    const auto set = [&](const QString& key, const QString& value) {
        return QStringList{QStringLiteral("drill"), QStringLiteral("set"), loop, key, value};
    };
    const struct {
        QStringList arguments;
        QString error;
    } cases[] = {
        {{QStringLiteral("practice-log"), unknown}, QStringLiteral("ライブラリにありません")},
        {{QStringLiteral("practice-log"), QStringLiteral("x")}, QStringLiteral("x")},
        {{QStringLiteral("drill"), QStringLiteral("get"), unknown}, QStringLiteral("ループも曲もありません")},
        {{QStringLiteral("drill"), QStringLiteral("set"), unknown, QStringLiteral("repeats"), QStringLiteral("1")}, QStringLiteral("ループも曲もありません")},
        {set(QStringLiteral("repeats"), QStringLiteral("-1")), QStringLiteral("repeats は 0（無限）か 1 以上")},
        {set(QStringLiteral("repeats"), QStringLiteral("1.5")), QStringLiteral("整数ではありません")},
        {set(QStringLiteral("after"), QStringLiteral("rewind")), QStringLiteral("after「rewind」はありません")},
        {set(QStringLiteral("gapSeconds"), QStringLiteral("11")), QStringLiteral("gapSeconds は 0 から 10")},
        {set(QStringLiteral("gapSeconds"), QStringLiteral("nan")), QStringLiteral("有限")},
        {set(QStringLiteral("echoGap"), QStringLiteral("yes")), QStringLiteral("true か false")},
        {set(QStringLiteral("countInClicks"), QStringLiteral("9")), QStringLiteral("countInClicks は 0 から 8")},
        {set(QStringLiteral("countInBpm"), QStringLiteral("10")), QStringLiteral("countInBpm は 20 から 300")},
        {set(QStringLiteral("trainerStartPercent"), QStringLiteral("20")), QStringLiteral("trainerStartPercent は 25 から 400")},
        {set(QStringLiteral("trainerStartPercent"), QStringLiteral("150")), QStringLiteral("trainerTargetPercent 以下")},
        {set(QStringLiteral("trainerStepPercent"), QStringLiteral("0")), QStringLiteral("0 より大きく")},
        {set(QStringLiteral("trainerEveryPasses"), QStringLiteral("0")), QStringLiteral("1 以上")},
        {set(QStringLiteral("volume"), QStringLiteral("1")), QStringLiteral("設定「volume」はありません")},
    };
    for (const auto& refused : cases) {
        const CliRun result = cli(refused.arguments);
        EXPECT_EQ(result.exitCode, 1) << refused.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(result.err.contains(refused.error)) << refused.arguments.join(QLatin1Char(' ')).toStdString() << ": " << result.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(support() + QStringLiteral("/drill-options.json")));
}

// Days logged on two machines add up; days older than 30 are left out.
TEST_F(CliTest, PracticeLogShowsTheLastThirtyDaysOfEveryMachine)
{
    const QString song = test::makeTone(m_media, QStringLiteral("song.wav"), {.seconds = 2, .sampleRate = 8000});
    const QString id = cli({QStringLiteral("library"), QStringLiteral("import"), song}).out;
    const QString loop = cli({QStringLiteral("loop"), QStringLiteral("add"), id, QStringLiteral("--from"), QStringLiteral("0"),
                              QStringLiteral("--to"), QStringLiteral("1"), QStringLiteral("--name"), QStringLiteral("サビ")}).out;
    const QUuid trackID = *parseUuid(id);
    const QUuid loopID = *parseUuid(loop);
    const QDate today = QDate::currentDate();
    {
        PracticeMemory here(support());
        PracticeMemory elsewhere(m_root + QStringLiteral("/elsewhere"));
        here.logPractice(trackID, today, 600, {{loopID, 10, 90}});
        elsewhere.logPractice(trackID, today, 125.4, {{loopID, 5, 105}, {std::nullopt, 2, 100}});
        here.logPractice(trackID, today.addDays(-29), 60);
        here.logPractice(trackID, today.addDays(-30), 60);
        here.practiceLogStore().modify([&](RecordSet<PracticeDay>& state) { state.records.append(elsewhere.practiceLogStore().records()); });
    }
    EXPECT_EQ(cli({QStringLiteral("practice-log"), id}).out,
              today.addDays(-29).toString(Qt::ISODate) + QStringLiteral("\t0:01:00\n") + today.toString(Qt::ISODate)
                  + QStringLiteral("\t0:12:05\n\tサビ\t15回\t最高 105%\n\tA–B\t2回\t最高 100%"));
    const auto days = json::parse(cli({QStringLiteral("practice-log"), id, QStringLiteral("--json")}).out.toUtf8());
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[1]["secondsPractised"], 725.4);
    EXPECT_EQ(days[1]["loops"][0]["passes"], 15);
    EXPECT_EQ(days[1]["loops"][0]["name"], "サビ");
    EXPECT_EQ(days[1]["loops"][1]["loopID"], nullptr);
}
