// Sync against a PostgreSQL server started here (fsync on, as a real server runs): the first
// push and first pull of 10,000 tracks, a pass with nothing changed, and a 100 MB audio asset
// up and down against psql's \copy of the same bytes on the same server.
#include "PostgresServer.h"

#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "shared/Uuid.h"
#include "shared/UserDefaults.h"
#include "sync/CloudSyncEngine.h"
#include "sync/LibraryKinds.h"
#include "sync/postgres/PostgresCloudDatabase.h"
#include "sync/postgres/PostgresServerAdmin.h"
#include "sync/servers/CloudServers.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace karvel;

namespace {

// The number of tracks pushed by the first machine and pulled by the second.
constexpr int trackCount = 10000;
// 100 MiB, which is 104857600 bytes.
constexpr qint64 assetBytes = 100LL * 1024 * 1024;

// One machine: its own files and settings, syncing with the bench's server.
struct Machine {
    // Members are built in declaration order, so `defaults` exists before the engine that is given
    // it. The engine opens its database with the login's password and ignores the second string it
    // is handed.
    Machine(const QString& folder, const PgLogin& login)
        : defaults(folder + QStringLiteral("/karvel.conf"))
        , library(folder + QStringLiteral("/support"))
        , playlists(folder + QStringLiteral("/support"))
        , engine(defaults, [login](const QString& uri, const QString&) { return openCloudDatabase(uri, login.password); })
    {
        // The library and playlists are attached before a server is set and sync is enabled.
        syncLibraryAndPlaylists(engine, library, playlists);
        engine.setServer(login.uri);
        engine.setEnabled(true);
    }
    // Runs one sync to its end synchronously and returns its wall time in seconds. Any state other
    // than idle afterwards ends the whole process with exit code 1, so every printed time comes
    // from a pass that succeeded.
    double pass()
    {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(engine.runSync());
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (engine.state() != CloudSyncEngine::State::idle) {
            std::fprintf(stderr, "sync failed: %s\n", engine.stateMessage().toUtf8().constData());
            std::exit(1);
        }
        return seconds;
    }

    UserDefaults defaults;
    Library library;
    PlaylistStore playlists;
    CloudSyncEngine engine;
};

// Ids and timestamps are fresh each run; the rest depends only on the index. There are 50 artists
// and durations of 180 to 299 s. Every tenth track carries two lines of LRC lyrics, 1,000 in all.
// No audio file goes with any track.
QList<Track> makeTracks()
{
    QList<Track> tracks;
    for (int i = 0; i < trackCount; ++i) {
        Track track;
        track.id = makeUuid();
        track.title = QStringLiteral("練習曲 No.%1").arg(i);
        track.artist = QStringLiteral("Artist %1").arg(i % 50);
        track.duration = 180.0 + i % 120;
        track.addedAt = Timestamp::now();
        track.modifiedAt = track.addedAt;
        if (i % 10 == 0)
            track.lyricsLRC = QStringLiteral("[00:01.00]一行目\n[00:05.50]二行目\n");
        track.fileExtension = QStringLiteral("mp3");
        tracks.append(track);
    }
    return tracks;
}

double seconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Every page of the zone; the token after the last.
QByteArray fetchAll(CloudDatabase& database, const QString& assets)
{
    // The first call has no token, so it fetches from the start. Each page's token feeds the next
    // call until a page says nothing more is coming. The returned token marks the point after
    // which a later fetch sees only newer changes.
    std::optional<QByteArray> token;
    for (;;) {
        const ZoneChangesPage page = database.fetchZoneChanges(syncZoneName, token, assets);
        token = page.token;
        if (!page.moreComing)
            return *token;
    }
}

// The same bytes as one bytea row in COPY's binary format.
void writeCopyFile(const QString& path, const QByteArray& bytes)
{
    // The binary COPY layout holds an 11-byte signature and two big-endian 32-bit zeros, the flags
    // and the header-extension length. Then one tuple follows: a 16-bit field count of 1, a 32-bit
    // length, and the bytes. A 16-bit -1 trailer ends it. The length must fit in 32 bits;
    // 104857600 does.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const auto be32 = [&](quint32 value) {
        const char raw[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        file.write(raw, 4);
    };
    file.write("PGCOPY\n\377\r\n\0", 11);
    be32(0);
    be32(0);
    file.write("\0\1", 2);
    be32(quint32(bytes.size()));
    file.write(bytes);
    file.write("\377\377", 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    std::printf("starting PostgreSQL 15 (fsync on) ...\n");
    test::PostgresServer server(test::PostgresServer::Options{.durable = true});
    const PgLogin admin{server.uri(test::PostgresServer::adminRole()), server.adminPassword()};
    // The database is created over the admin's default connection. The schema and the bench user
    // are then set up while connected to it as admin. Everything timed uses only the bench login.
    PostgresServerAdmin(admin).connection().exec("CREATE DATABASE karvel");
    const PgLogin adminKarvel{server.uri(test::PostgresServer::adminRole(), QStringLiteral("karvel")), server.adminPassword()};
    PostgresServerAdmin setup(adminKarvel);
    setup.applySchema();
    setup.addUser(QStringLiteral("bench"), QStringLiteral("bench-password"));
    const PgLogin login{server.uri(QStringLiteral("bench"), QStringLiteral("karvel")), QStringLiteral("bench-password")};

    Machine first(folder.filePath(QStringLiteral("first")), login);
    first.library.setTracks(makeTracks());
    first.library.save();
    // The first pass of a machine holding all 10,000 saved tracks pushes them all.
    const double push = first.pass();

    double rawPull = 0;
    {
        PostgresCloudDatabase database(login);
        // The fetch of every page on its own, with a fresh connection, for comparison with the
        // second machine's whole first pass.
        rawPull = seconds([&] { fetchAll(database, folder.path()); });
    }
    Machine second(folder.filePath(QStringLiteral("second")), login);
    const double pull = second.pass();
    // A wrong count is reported, but the run goes on.
    if (second.library.count() != trackCount)
        std::fprintf(stderr, "the second machine has %d tracks\n", int(second.library.count()));

    // The records the second machine sent back come down once; then nothing changes.
    first.pass();
    std::vector<double> quiet;
    // With 21 sorted times, index 10 is the median, ten on each side, and back() is the maximum.
    for (int i = 0; i < 21; ++i)
        quiet.push_back(first.pass());
    std::sort(quiet.begin(), quiet.end());
    // The same pass's requests straight to the server, without the engine around them.
    std::vector<double> requests;
    {
        PostgresCloudDatabase database(login);
        // The token comes from a full fetch, so each timed fetch below returns nothing. That
        // matches what a quiet pass asks of the server.
        const QByteArray token = fetchAll(database, folder.path());
        for (int i = 0; i < 21; ++i) {
            requests.push_back(seconds([&] {
                database.accountStatus();
                database.fetchZoneChanges(syncZoneName, token, folder.path());
            }));
        }
        std::sort(requests.begin(), requests.end());
    }

    std::printf("\n10,000 tracks without audio                         goal\n");
    // For example, a 2.5 s push prints 0.50x of the 5 s goal, and a 10 ms quiet pass prints 0.20x
    // of the 50 ms goal.
    std::printf("first push (whole first pass)   %8.3f s   %5.2fx of the 5 s goal used\n", push, push / 5);
    std::printf("first pull (whole first pass)   %8.3f s   %5.2fx of the 5 s goal used  (fetch alone %.3f s)\n", pull,
                pull / 5, rawPull);
    std::printf("pass with nothing changed       %8.2f ms  %5.2fx of the 50 ms goal used (median of 21, max %.2f ms)\n",
                quiet[10] * 1000, quiet[10] * 1000 / 50, quiet.back() * 1000);
    std::printf("  of which server requests      %8.2f ms  (account check and an empty fetch, median)\n", requests[10] * 1000);

    // 100 MB of incompressible bytes, as audio is.
    QByteArray bytes(assetBytes, Qt::Uninitialized);
    // The fixed seed gives the same bytes every run. fillRange fills size/4 32-bit words, and
    // since 100 MiB divides by 4, every byte is set.
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    const QString audio = folder.filePath(QStringLiteral("song.m4a"));
    {
        QFile file(audio);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    const QString copyIn = folder.filePath(QStringLiteral("song.copy"));
    writeCopyFile(copyIn, bytes);
    // The same bytes are now on disk both as the asset and as a COPY file. The buffer is released
    // so it is not held through the timed transfers.
    bytes.clear();
    bytes.squeeze();

    PostgresCloudDatabase database(login);
    CloudRecord record{QStringLiteral("Track"), uuidText(makeUuid()), {}, audio};
    record.fields.insert(QStringLiteral("title"), QStringLiteral("100 MB"));
    // Taken before the upload, so the timed download fetch brings down only the new record and its
    // asset.
    const QByteArray token = fetchAll(database, folder.path());
    const double upload = seconds([&] { database.modifyRecords(syncZoneName, {record}, {}); });
    const QString downloads = folder.filePath(QStringLiteral("downloads"));
    QDir().mkpath(downloads);
    // Downloads land in a fresh folder that is removed afterwards.
    const double download = seconds([&] { database.fetchZoneChanges(syncZoneName, token, downloads); });
    QDir(downloads).removeRecursively();

    const QString uri = server.uri(test::PostgresServer::adminRole(), QStringLiteral("karvel"));
    // The table is created outside the timing, so only the two \copy runs are timed. Each timed
    // run includes starting psql.
    server.runClient(QStringLiteral("psql"), {uri, QStringLiteral("-c"), QStringLiteral("CREATE TABLE copy_bench (data bytea)")});
    const double copyUpload = seconds([&] {
        server.runClient(QStringLiteral("psql"), {uri, QStringLiteral("-c"),
                                                  QStringLiteral("\\copy copy_bench FROM '%1' WITH (FORMAT binary)").arg(copyIn)});
    });
    const QString copyOut = folder.filePath(QStringLiteral("out.copy"));
    const double copyDownload = seconds([&] {
        server.runClient(QStringLiteral("psql"), {uri, QStringLiteral("-c"),
                                                  QStringLiteral("\\copy copy_bench TO '%1' WITH (FORMAT binary)").arg(copyOut)});
    });
    // The round trip counts as good when the output file has the same size as the input.
    const bool copied = QFile(copyOut).size() == QFile(copyIn).size();

    std::printf("\n100 MB audio asset               karvel      psql \\copy   speed vs \\copy (goal >= 0.5x)\n");
    // The ratio is psql's time over karvel's: copy 1.0 s against karvel 1.6 s prints 0.62x, which
    // meets the 0.5x goal.
    std::printf("upload                         %8.3f s   %8.3f s   %5.2fx\n", upload, copyUpload, copyUpload / upload);
    std::printf("download                       %8.3f s   %8.3f s   %5.2fx%s\n", download, copyDownload,
                copyDownload / download, copied ? "" : "  (\\copy output has the wrong size)");
    return 0;
}
