#pragma once

#include <QString>

namespace karvel {

// An exclusive advisory lock (flock) on a lock file beside a store, held from construction
// to destruction. Every process that reads or writes the store's files takes it, so each
// read-modify-write of one process sees the whole result of every other's.
//
// flock locks belong to an open file, not to the process: a second StoreLock on the same
// file taken while the first is held waits forever, even in the same thread. Nothing may
// run store operations while one of its locks is held.
class StoreLock {
public:
    // Waits for the lock. Throws karvel::Error naming the lock file when it cannot be
    // opened or locked.
    explicit StoreLock(const QString& lockPath);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int m_fd;
};

} // namespace karvel
