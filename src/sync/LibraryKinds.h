#pragma once

namespace karvel {

class CloudSyncEngine;
class Library;
class PlaylistStore;

// Registers the songs (with their audio) and the playlists with the engine.
void syncLibraryAndPlaylists(CloudSyncEngine& engine, Library& library, PlaylistStore& playlists);

} // namespace karvel
