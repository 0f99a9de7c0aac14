/*
 * Builds a simulated user machine for sync tests. It gets a fresh folder holding its settings
 * file, library, playlists and practice memory, all attached to one CloudSyncEngine before the
 * engine is enabled. The second constructor points the engine at a FakeCloudDatabase on a shared
 * FakeCloudStore, so devices made from one store sync through the same server. Added tracks go
 * straight into the library. Their audio is written either into the library's imported folder or
 * under the device's own Music folder, and sync() blocks until one run finishes.
 */
#include "SyncTestDevice.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"
#include "shared/FileServices.h"
#include "shared/Uuid.h"
#include "sync/LibraryKinds.h"
#include "sync/PracticeKinds.h"

#include <QCoroTask>
#include <QDir>

namespace karvel::test {

namespace {

QString deviceFolder(const QString& name, const QString& parent)
{
    // A new UUID after the name keeps two devices of the same name from sharing a folder.
    const QString folder = name + QLatin1Char('-') + uuidText(makeUuid());
    if (parent.isEmpty())
        return TestEnvironment::instance().makeFolder(folder);
    QDir(parent).mkpath(folder);
    return QDir(parent).filePath(folder);
}

Track newTrack(const QString& title)
{
    Track track;
    track.id = makeUuid();
    track.title = title;
    track.duration = 12.5;
    track.addedAt = Timestamp::now();
    track.modifiedAt = track.addedAt;
    return track;
}

} // namespace

QByteArray toneBytes()
{
    // The static is built once from a 0.05 second, 8000 Hz mono tone, and every later call returns
    // the same bytes.
    static const QByteArray bytes = readFile(makeTone(TestEnvironment::instance().makeFolder(QStringLiteral("tone")),
                                                      QStringLiteral("tone.wav"), {.seconds = 0.05, .sampleRate = 8000, .channels = 1}));
    return bytes;
}

SyncTestDevice::SyncTestDevice(const QString& name, CloudSyncEngine::DatabaseOpener opener, const QString& parent)
    : folder(deviceFolder(name, parent))
    , defaults(folder + QStringLiteral("/karvel.conf"))
    , library(folder + QStringLiteral("/support"))
    , playlists(folder + QStringLiteral("/support"))
    , practice(folder + QStringLiteral("/support"))
    , engine(defaults, std::move(opener))
{
    // The stores are attached first, and the engine is enabled only after all members exist.
    syncLibraryAndPlaylists(engine, library, playlists);
    syncPracticeMemory(engine, practice);
    engine.setEnabled(true);
}

SyncTestDevice::SyncTestDevice(const QString& name, std::shared_ptr<FakeCloudStore> server, int pageSize,
                               const QString& parent)
    : SyncTestDevice(name, [server, pageSize](const QString&, const QString&) {
        // Every open, whatever the two strings passed, returns a fake database on the same shared
        // server with this page size.
        return std::make_shared<FakeCloudDatabase>(server, pageSize);
    }, parent)
{
}

void SyncTestDevice::sync()
{
    // Blocks on the coroutine, so the sync's effects are visible as soon as this returns.
    QCoro::waitFor(engine.runSync());
}

Track SyncTestDevice::addOwnedTrack(const QString& title, const QByteArray& audio)
{
    Track track = newTrack(title);
    track.fileExtension = QStringLiteral("m4a");
    // The file is named by a fresh UUID, not by the title, and sits in the library's imported
    // audio folder.
    const QString path = writeFile(QDir(library.importedAudioDir()).filePath(uuidText(makeUuid()) + QStringLiteral(".m4a")), audio);
    track.bookmarkData = files::createBookmark(path);
    library.addImported(track);
    return track;
}

Track SyncTestDevice::addReferencedTrack(const QString& title)
{
    Track track = newTrack(title);
    track.fileExtension = QStringLiteral("mp3");
    // The file sits in the device folder's Music directory, outside the library's support folder.
    track.bookmarkData = files::createBookmark(writeFile(folder + QStringLiteral("/Music/") + title + QStringLiteral(".wav"), toneBytes()));
    library.addImported(track);
    return track;
}

QStringList SyncTestDevice::titles() const
{
    QStringList titles;
    for (const Track& track : library.tracks())
        titles.append(track.title);
    return titles;
}

} // namespace karvel::test
