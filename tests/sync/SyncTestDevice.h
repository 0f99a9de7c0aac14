#pragma once

#include "FakeCloudDatabase.h"

#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "practice/PracticeMemory.h"
#include "shared/UserDefaults.h"
#include "sync/CloudSyncEngine.h"

#include <memory>

namespace karvel::test {

// A short WAV tone: audio that probes as audio.
QByteArray toneBytes();

// One machine of the user: its own files and settings, and an engine whose server is
// whatever the test hands it.
class SyncTestDevice {
public:
    // Its files go in a new folder under `parent`, or under the test's own folder.
    SyncTestDevice(const QString& name, CloudSyncEngine::DatabaseOpener opener, const QString& parent = {});
    // A device on a fake server.
    SyncTestDevice(const QString& name, std::shared_ptr<FakeCloudStore> server, int pageSize = 400,
                   const QString& parent = {});

    void sync();

    // A track whose audio file the library owns, inside its folder.
    Track addOwnedTrack(const QString& title, const QByteArray& audio = toneBytes());
    // A track that refers to a file of the user's, outside the library's folder.
    Track addReferencedTrack(const QString& title);
    QStringList titles() const;

    QString folder;
    UserDefaults defaults;
    Library library;
    PlaylistStore playlists;
    PracticeMemory practice;
    CloudSyncEngine engine;
};

} // namespace karvel::test
