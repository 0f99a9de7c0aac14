#pragma once

#include "library/Library.h"
#include "media/MediaServices.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <atomic>

namespace karvel {

// The road from a picked movie to a library track, in two halves.

// Worker half, any thread: copies the movie as a TransferableVideo, extracts its sound and
// removes the copy whatever happened. Returns the extracted file in the temporary folder.
// Throws karvel::Error (the copy's, or an AudioExtractionError naming the picked file).
QString extractPickedVideo(const QString& pickedPath, const media::ProgressCallback& progress = {});

// "動画から抽出 " and the date and time, abbreviated, in the user's locale.
QString extractedAudioTitle(const QDateTime& when);

// Main-thread half: hands the extracted file to the library under that title and returns the
// new track's id. Throws the store's karvel::Error; the extracted file is gone either way.
QUuid addExtractedAudio(Library& library, const QString& extractedPath, const QDateTime& when);

// Extracts picked movies one after another on a worker thread and adds each to the library on
// the main thread, so the window keeps drawing. The first failure ends the run; the movies
// before it stay in the library. Cancelling, or destroying the run, stops the extraction under
// way and leaves no file behind in the temporary folder or the library.
class VideoExtractionRun : public QObject {
    Q_OBJECT

public:
    explicit VideoExtractionRun(Library& library, QObject* parent = nullptr);
    ~VideoExtractionRun() override;

    // Movies picked while a run goes join its queue.
    void enqueue(const QStringList& paths);
    void cancel();

    bool isRunning() const { return m_isRunning; }
    // Of the movie being extracted, 0...1.
    double progress() const { return m_progress; }

signals:
    void runningChanged();
    void progressChanged();
    void trackAdded(const QString& trackID);
    // Once the queue is empty: the failure's description, or "" when all went in or the run
    // was cancelled.
    void finished(const QString& errorDescription);

private:
    struct Extracted {
        QString path;
        QString errorDescription;
    };

    void extractNext();
    void extracted();
    void finish(const QString& errorDescription);
    void setProgress(double fraction);

    Library& m_library;
    QQueue<QString> m_queue;
    QFutureWatcher<Extracted> m_extraction;
    std::atomic<bool> m_cancelled{false};
    double m_progress = 0;
    bool m_isRunning = false;
};

} // namespace karvel
