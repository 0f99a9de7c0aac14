#pragma once

#include "library/Library.h"
#include "media/MediaServices.h"

#include <QFutureWatcher>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <optional>

namespace karvel {

// What the worker half of an import made: the main-thread half that puts it into the library.
struct PreparedImport {
    // Main thread. Returns the new track's id; throws the store's karvel::Error.
    std::function<QUuid(Library&)> add;
    // A file the worker left in the temporary folder, removed when the run drops the item
    // without adding it (cancelled, or the run destroyed). `add` deals with it otherwise.
    QString temporaryFile;
};

// One thing to import (a file, a movie, a song of the music collection).
struct ImportItem {
    // Worker thread: the slow part (probe, copy, decode, export). `progress` takes the fraction
    // done and answers false once the run is cancelled. Throws karvel::Error, whose description
    // names what failed.
    std::function<PreparedImport(const media::ProgressCallback& progress)> prepare;
    // Main thread, optional: told the id of the track once it is in the library.
    std::function<void(const QString& trackID)> added;
};

// Imports items one after another: each is prepared on a worker thread and added to the library
// on the main thread, so the window keeps drawing. Items queued while a run goes join it. A
// failing item does not stop the run: the next one goes on, and `finished` reports every
// failure. Cancelling, or destroying the queue, stops the item under way and leaves none of its
// files behind.
class ImportQueue : public QObject {
    Q_OBJECT

public:
    explicit ImportQueue(Library& library, QObject* parent = nullptr);
    ~ImportQueue() override;

    void enqueue(QList<ImportItem> items);
    // Drops the waiting items and stops the one under way; `finished` follows.
    void cancel();

    bool isRunning() const { return m_isRunning; }
    // Items done, imported or failed, and items queued, since the run started.
    int doneCount() const { return m_doneCount; }
    int totalCount() const { return m_totalCount; }
    // Of the item under way, 0...1, for items that tell it.
    double itemProgress() const { return m_itemProgress; }

signals:
    void runningChanged();
    void progressChanged();
    void trackAdded(const QString& trackID);
    // Once the queue is empty: the description of each failure, in order; none when all went in.
    // A cancelled run reports the failures before the cancel.
    void finished(const QStringList& failures);

private:
    struct Prepared {
        std::optional<PreparedImport> import;
        QString errorDescription;
    };

    void startNext();
    void prepared();
    void add(const PreparedImport& import);
    void finish();
    void setItemProgress(double fraction);

    Library& m_library;
    QQueue<ImportItem> m_queue;
    // The item under way; its `added` outlives the worker.
    ImportItem m_current;
    QFutureWatcher<Prepared> m_preparing;
    std::atomic<bool> m_cancelled{false};
    // From the start of a worker until its result is taken.
    bool m_isPreparing = false;
    QStringList m_failures;
    double m_itemProgress = 0;
    int m_doneCount = 0;
    int m_totalCount = 0;
    bool m_isRunning = false;
};

} // namespace karvel
