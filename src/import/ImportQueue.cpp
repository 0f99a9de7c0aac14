/*
 * Runs import items one at a time. startNext hands the current item's prepare to a thread-pool
 * task, and prepared takes its result on the main thread through the future watcher, then adds it
 * or records the failure and starts the next item. finish resets the counters and reports the
 * failures once the queue is empty. The atomic cancel flag is the only state the worker reads,
 * through the progress callback.
 */
#include "import/ImportQueue.h"

#include "shared/FileServices.h"
#include "shared/Error.h"
#include "shared/Uuid.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace karvel {

ImportQueue::ImportQueue(Library& library, QObject* parent) : QObject(parent), m_library(library)
{
    connect(&m_preparing, &QFutureWatcherBase::finished, this, &ImportQueue::prepared);
}

ImportQueue::~ImportQueue()
{
    if (!m_isPreparing)
        return;
    m_cancelled = true;
    m_preparing.waitForFinished();
    // By now the worker has returned, so any temporary file it made exists, and it is removed
    // because it will never be added.
    if (const auto left = m_preparing.result().import; left && !left->temporaryFile.isEmpty())
        files::removeFile(left->temporaryFile);
}

void ImportQueue::enqueue(QList<ImportItem> items)
{
    // An empty list during a run changes nothing; an empty list while idle still starts a run, so
    // `finished` still follows.
    if (items.isEmpty() && m_isRunning)
        return;
    m_totalCount += int(items.size());
    m_queue.append(std::move(items));
    emit progressChanged();
    if (m_isRunning)
        return;
    m_isRunning = true;
    m_cancelled = false;
    emit runningChanged();
    if (!m_queue.isEmpty())
        startNext();
    else // callers connect to `finished` after this returns; items queued meanwhile still go
        QTimer::singleShot(0, this, &ImportQueue::startNext);
}

void ImportQueue::cancel()
{
    if (!m_isRunning)
        return;
    m_queue.clear();
    m_cancelled = true;
}

void ImportQueue::startNext()
{
    if (m_queue.isEmpty()) {
        finish();
        return;
    }
    setItemProgress(0);
    m_current = m_queue.dequeue();
    const auto report = [this](double fraction) {
        // The worker must not touch this object's state, so progress is posted to the main thread;
        // the returned value tells prepare whether to go on.
        QMetaObject::invokeMethod(this, [this, fraction] { setItemProgress(fraction); }, Qt::QueuedConnection);
        return !m_cancelled.load();
    };
    m_isPreparing = true;
    m_preparing.setFuture(QtConcurrent::run([prepare = m_current.prepare, report]() -> Prepared {
        try {
            return {prepare(report), {}};
        } catch (const Error& error) {
            return {std::nullopt, error.description()};
        }
    }));
}

void ImportQueue::prepared()
{
    m_isPreparing = false;
    const Prepared result = m_preparing.result();
    // An item that completes after a cancel is dropped as well, even if its prepare never read the
    // progress answer.
    if (m_cancelled) {
        // What the stopped item made never reaches the library.
        if (result.import && !result.import->temporaryFile.isEmpty())
            files::removeFile(result.import->temporaryFile);
    } else if (result.import) {
        add(*result.import);
    } else {
        m_failures.append(result.errorDescription);
    }
    ++m_doneCount;
    emit progressChanged();
    startNext();
}

void ImportQueue::add(const PreparedImport& import)
{
    try {
        const QString trackID = uuidText(import.add(m_library));
        emit trackAdded(trackID);
        if (m_current.added)
            m_current.added(trackID);
    } catch (const Error& error) {
        m_failures.append(error.description());
    }
}

void ImportQueue::finish()
{
    const QStringList failures = std::exchange(m_failures, {});
    m_current = {};
    m_doneCount = 0;
    m_totalCount = 0;
    m_isRunning = false;
    emit progressChanged();
    emit runningChanged();
    emit finished(failures);
}

void ImportQueue::setItemProgress(double fraction)
{
    if (fraction == m_itemProgress)
        return;
    m_itemProgress = fraction;
    emit progressChanged();
}

} // namespace karvel
