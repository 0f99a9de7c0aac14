#pragma once

#include "SyncTestDevice.h"

#include "NoteRecord.h"

namespace karvel::test {

// A device that also keeps the tests' own kind of record and syncs it: one mapping and one
// registration, as any new kind.
class NoteSyncDevice : public SyncTestDevice {
public:
    NoteSyncDevice(const QString& name, CloudSyncEngine::DatabaseOpener opener);

    NoteStore notes;
};

// Two devices on the server `uri` names: notes made, changed and deleted on one reach the other,
// beside the songs and playlists.
void expectNotesTravelBetweenTwoDevices(const QString& uri, const QString& password = {});

} // namespace karvel::test
