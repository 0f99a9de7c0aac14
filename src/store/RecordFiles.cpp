/*
 * Names one store's two JSON files and its lock inside a folder, which is created at once, and
 * hands out the files and the lock. Leftover temporaries are cleared only while the lock is held,
 * and watch attaches one folder watcher whose settled bursts call the callback.
 */
#include "store/RecordFiles.h"

#include "shared/Error.h"
#include "shared/FileServices.h"
#include "store/FolderWatcher.h"

#include <QDir>

#include <optional>

namespace karvel {

RecordFiles::RecordFiles(const QString& directory, const QString& stem)
    : m_directory(directory)
    , m_lockPath(QDir(directory).filePath(stem + QStringLiteral(".lock")))
    , m_records(QDir(directory).filePath(stem + QStringLiteral(".json")))
    , m_tombstones(QDir(directory).filePath(stem + QStringLiteral("-tombstones.json")))
{
    files::createDirectory(directory);
}

RecordFiles::~RecordFiles() = default;

StoreLock RecordFiles::lock() const
{
    return StoreLock(m_lockPath);
}

void RecordFiles::requireWritable() const
{
    m_records.requireWritable();
    m_tombstones.requireWritable();
}

void RecordFiles::removeLeftovers()
{
    std::optional<StoreLock> held;
    try {
        held.emplace(m_lockPath);
    } catch (const Error&) {
        return;
    }
    m_records.removeLeftoverTemporaries();
    m_tombstones.removeLeftoverTemporaries();
}

void RecordFiles::watch(std::function<void()> changed)
{
    // A later call keeps the first callback; the new one is dropped.
    if (m_watcher)
        return;
    m_watcher = std::make_unique<FolderWatcher>(m_directory);
    // With the watcher as context, the connection ends when the watcher is destroyed.
    QObject::connect(m_watcher.get(), &FolderWatcher::changed, m_watcher.get(), std::move(changed));
}

} // namespace karvel
