#pragma once

#include "import/MusicCollectionSong.h"

#include <QList>
#include <QString>

#include <atomic>

namespace karvel {

// The audio files under `root`, every sub-folder and folder link included (each folder read
// once, so link loops end), with their tags, in path order. What `cachePath` remembers of files
// whose size and modification time are unchanged is taken from it; the rest is read with TagLib
// and the cache rewritten. A missing root gives no songs. Blocks; any thread; never throws for
// unreadable files or a cache that cannot be read or written. Returns what was found so far
// when `cancelled` becomes true, and then leaves the cache as it was.
QList<MusicCollectionSong> scanMusicCollection(const QString& root, const QString& cachePath, const std::atomic<bool>& cancelled);

// Whether the file name has an extension of the audio kinds a music collection holds.
bool isCollectionAudioFile(const QString& fileName);

} // namespace karvel
