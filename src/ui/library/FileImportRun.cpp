/*
 * Works through a queue of user choices one file at a time. readNext starts a worker on the next
 * path; the watcher's finished signal runs fileRead on the main thread, which adds the track to
 * the library and calls readNext again. Only one read is ever in flight, because the next one
 * starts only after the previous result is handled. The counters and the first error last until
 * the queue drains; then they are reset and finished is emitted.
 */
#include "ui/library/FileImportRun.h"

#include "shared/Error.h"
#include "shared/Uuid.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace karvel {

FileImportRun::FileImportRun(Library& library, QObject* parent)
    : QObject(parent)
    , m_library(library)
{
    connect(&m_reading, &QFutureWatcherBase::finished, this, &FileImportRun::fileRead);
}

FileImportRun::~FileImportRun()
{
    // The worker only reads the user's file; what it finds is dropped with the run.
    m_reading.waitForFinished();
}

void FileImportRun::enqueue(const QStringList& paths, MediaKind kind, bool playFirst)
{
    // An empty choice is queued only when nothing is running. It still starts a run, which then
    // ends with finished.
    if (paths.isEmpty() && m_isRunning)
        return;
    m_choices.enqueue({paths, kind, playFirst});
    m_totalCount += int(paths.size());
    emit progressChanged();
    if (m_isRunning)
        return;
    m_isRunning = true;
    emit runningChanged();
    // Callers connect to `finished` after this returns, even when there is nothing to read.
    QTimer::singleShot(0, this, &FileImportRun::readNext);
}

void FileImportRun::readNext()
{
    // Drops empty choices, including those whose files have all been taken.
    while (!m_choices.isEmpty() && m_choices.head().paths.isEmpty())
        m_choices.dequeue();
    if (m_choices.isEmpty()) {
        const QString error = m_firstError;
        m_firstError.clear();
        m_doneCount = 0;
        m_totalCount = 0;
        m_isRunning = false;
        emit runningChanged();
        emit finished(error);
        return;
    }
    Choice& choice = m_choices.head();
    const QString path = choice.paths.takeFirst();
    const MediaKind kind = choice.kind;
    // The worker only reads the file and turns an Error into a description. The library is touched
    // only in fileRead, on the main thread.
    m_reading.setFuture(QtConcurrent::run([path, kind] {
        try {
            return FileRead{readImportedFile(path, kind), {}};
        } catch (const Error& error) {
            return FileRead{std::nullopt, error.description()};
        }
    }));
}

void FileImportRun::fileRead()
{
    FileRead read = m_reading.result();
    if (read.track) {
        const QUuid id = read.track->id;
        try {
            m_library.addImported(std::move(*read.track));
            Choice& choice = m_choices.head();
            // playFirst is cleared on the first success, so playRequested fires at most once per
            // choice.
            if (std::exchange(choice.playFirst, false))
                emit playRequested(uuidText(id));
        } catch (const Error& error) {
            read.errorDescription = error.description();
        }
    }
    if (!read.errorDescription.isEmpty()) {
        if (m_firstError.isEmpty())
            m_firstError = read.errorDescription;
        skipRestOfChoice();
    } else {
        ++m_doneCount;
    }
    emit progressChanged();
    readNext();
}

void FileImportRun::skipRestOfChoice()
{
    // The file being read was already taken from paths, hence the +1. Example: a choice of 5 that
    // fails on its 2nd file has 3 untaken paths, so the total drops by 4.
    m_totalCount -= int(m_choices.head().paths.size()) + 1;
    m_choices.dequeue();
}

} // namespace karvel
