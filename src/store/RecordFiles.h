#pragma once

#include "store/StoreFile.h"
#include "store/StoreLock.h"

#include <QString>

#include <functional>
#include <memory>

namespace karvel {

class FolderWatcher;

// The files of one store in its folder: "<stem>.json", "<stem>-tombstones.json" and the lock
// "<stem>.lock" that every process reading or writing them takes.
class RecordFiles {
public:
    RecordFiles(const QString& directory, const QString& stem);
    ~RecordFiles();
    RecordFiles(const RecordFiles&) = delete;
    RecordFiles& operator=(const RecordFiles&) = delete;

    const QString& directory() const { return m_directory; }
    StoreFile& records() { return m_records; }
    StoreFile& tombstones() { return m_tombstones; }
    const StoreFile& records() const { return m_records; }
    const StoreFile& tombstones() const { return m_tombstones; }

    // Waits for the store's lock; throws karvel::Error naming the lock file.
    StoreLock lock() const;
    // Refuses a change when either file could not be saved.
    void requireWritable() const;
    // Clears the temporaries a killed writer left beside the files, under the lock. A folder that
    // cannot hold the lock file cannot be written either, and reading it unlocked is safe because
    // every write replaces a file whole, so then nothing is cleared.
    void removeLeftovers();
    // Calls `changed` shortly after a burst of changes in the folder, from now on.
    void watch(std::function<void()> changed);

private:
    QString m_directory;
    QString m_lockPath;
    StoreFile m_records;
    StoreFile m_tombstones;
    std::unique_ptr<FolderWatcher> m_watcher;
};

} // namespace karvel
