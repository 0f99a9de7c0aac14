/*
 * Extracts the sound of picked movies one at a time. enqueue starts the first movie when nothing
 * is running; each extraction runs on the global thread pool; and extracted adds the result to the
 * library on the main thread, then starts the next movie or finishes. The progress callback posts
 * fractions back to this object and reports false once cancel or the destructor sets m_cancelled.
 * An error or a cancel ends the whole batch and clears what was queued.
 */
#include "import/VideoExtractionRun.h"

#include "import/AudioExtraction.h"
#include "import/TransferableVideo.h"
#include "shared/FileServices.h"
#include "shared/DateText.h"
#include "shared/Error.h"
#include "shared/Uuid.h"

#include <QScopeGuard>
#include <QtConcurrent>

namespace karvel {

QString extractPickedVideo(const QString& pickedPath, const media::ProgressCallback& progress)
{
    const TransferableVideo video = TransferableVideo::importing(pickedPath);
    // Also on failure: a movie copy left in the temporary folder would be lost disk space.
    const auto removeCopy = qScopeGuard([&video] { files::removeFile(video.url); });
    try {
        return extractAudio(video.url, progress);
    } catch (const AudioExtractionError& error) {
        throw error.namingFile(video.url, pickedPath);
    }
}

QString extractedAudioTitle(const QDateTime& when)
{
    return QStringLiteral("動画から抽出 ") + abbreviatedDateTime(when);
}

QUuid addExtractedAudio(Library& library, const QString& extractedPath, const QDateTime& when)
{
    const auto removeLeftover = qScopeGuard([&extractedPath] { files::removeFile(extractedPath); });
    library.addAudio(extractedPath, extractedAudioTitle(when), std::nullopt);
    return library.tracks().last().id;
}

VideoExtractionRun::VideoExtractionRun(Library& library, QObject* parent)
    : QObject(parent), m_library(library)
{
    // extracted runs on this object's thread when the future ends.
    connect(&m_extraction, &QFutureWatcherBase::finished, this, &VideoExtractionRun::extracted);
}

VideoExtractionRun::~VideoExtractionRun()
{
    if (!m_isRunning)
        return;
    // Makes the progress callback report false, then waits, and removes any file the extraction
    // still produced.
    m_cancelled = true;
    m_extraction.waitForFinished();
    if (const QString left = m_extraction.result().path; !left.isEmpty())
        files::removeFile(left);
}

void VideoExtractionRun::enqueue(const QStringList& paths)
{
    m_queue.append(paths);
    // Paths added while a movie is running wait behind it; an empty list while idle starts
    // nothing.
    if (m_isRunning || m_queue.isEmpty())
        return;
    m_isRunning = true;
    m_cancelled = false;
    emit runningChanged();
    extractNext();
}

void VideoExtractionRun::cancel()
{
    if (!m_isRunning)
        return;
    // m_isRunning stays true: the current extraction still ends in extracted, which removes its
    // file and finishes the run.
    m_queue.clear();
    m_cancelled = true;
}

void VideoExtractionRun::extractNext()
{
    setProgress(0);
    const QString picked = m_queue.dequeue();
    const auto report = [this](double fraction) {
        // The worker never sets progress itself; the fraction is posted to this object's thread,
        // and the posted call is dropped if the object has been destroyed.
        QMetaObject::invokeMethod(this, [this, fraction] { setProgress(fraction); }, Qt::QueuedConnection);
        return !m_cancelled.load();
    };
    m_extraction.setFuture(QtConcurrent::run([picked, report]() -> Extracted {
        try {
            // Errors are returned as a description instead of crossing threads as exceptions; an
            // empty description means success.
            return {extractPickedVideo(picked, report), {}};
        } catch (const Error& error) {
            return {{}, error.description()};
        }
    }));
}

void VideoExtractionRun::extracted()
{
    const Extracted result = m_extraction.result();
    // A cancelled run adds nothing, even when the extraction succeeded, and deletes its file;
    // finish then gets an empty description, so a cancel is reported as no error.
    if (m_cancelled) {
        if (!result.path.isEmpty())
            files::removeFile(result.path);
        finish({});
        return;
    }
    if (!result.errorDescription.isEmpty()) {
        // finish clears the rest of the queue, so one failure ends the whole batch.
        finish(result.errorDescription);
        return;
    }
    try {
        // trackAdded carries the new track's id as text.
        emit trackAdded(uuidText(addExtractedAudio(m_library, result.path, QDateTime::currentDateTime())));
    } catch (const Error& error) {
        finish(error.description());
        return;
    }
    if (m_queue.isEmpty())
        finish({});
    else
        extractNext();
}

void VideoExtractionRun::finish(const QString& errorDescription)
{
    m_queue.clear();
    m_isRunning = false;
    emit runningChanged();
    emit finished(errorDescription);
}

void VideoExtractionRun::setProgress(double fraction)
{
    // The exact comparison skips repeated emits, such as extractNext resetting the progress to 0
    // when it is already 0.
    if (fraction == m_progress)
        return;
    m_progress = fraction;
    emit progressChanged();
}

} // namespace karvel
