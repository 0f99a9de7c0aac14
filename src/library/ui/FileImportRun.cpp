/*
 * Runs a Library import for each path in turn, rescheduling itself through a zero-delay timer
 * after every file; m_next counts the files imported and is the progress shown, and finish ends
 * the run after the last file or at the first Error.
 */
#include "library/ui/FileImportRun.h"

#include "shared/Error.h"

#include <QTimer>

namespace karvel {

FileImportRun::FileImportRun(Library& library, QObject* parent)
    : QObject(parent)
    , m_library(library)
{
}

bool FileImportRun::start(const QStringList& paths, MediaKind kind)
{
    if (m_isRunning)
        return false;
    m_paths = paths;
    m_kind = kind;
    m_next = 0;
    m_isRunning = true;
    emit runningChanged();
    emit progressChanged();
    // Deferred, so start returns, and its signals are handled, before the first file is read.
    QTimer::singleShot(0, this, &FileImportRun::importNext);
    return true;
}

void FileImportRun::importNext()
{
    if (m_next >= m_paths.size()) {
        finish({});
        return;
    }
    const QString& path = m_paths[m_next];
    try {
        if (m_kind == MediaKind::video)
            m_library.importVideo(path);
        else
            m_library.importAudio(path);
    } catch (const Error& error) {
        // m_next stays on the failed file, so doneCount reports only the files that made it in.
        finish(error.description());
        return;
    }
    ++m_next;
    emit progressChanged();
    QTimer::singleShot(0, this, &FileImportRun::importNext);
}

void FileImportRun::finish(const QString& errorDescription)
{
    m_isRunning = false;
    emit runningChanged();
    emit finished(errorDescription);
}

} // namespace karvel
