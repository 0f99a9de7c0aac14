#include "store/FolderWatcher.h"

namespace karvel {

namespace {

// Short enough for screens to follow another process well within a second.
constexpr int settleMilliseconds = 150;

} // namespace

FolderWatcher::FolderWatcher(const QString& folder, QObject* parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &FolderWatcher::changed);
    // Not restarted by later events: a process writing without pause must still be followed.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!m_settle.isActive())
            m_settle.start();
    });
    m_watcher.addPath(folder);
}

} // namespace karvel
