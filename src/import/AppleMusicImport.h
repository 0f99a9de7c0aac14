#pragma once

#include "import/CollectionSong.h"
#include "library/Library.h"
#include "shared/Error.h"

#include <QFutureWatcher>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QUuid>

#include <optional>

namespace karvel {

// The road from a song of the music collection (the "Apple Music" entry of the import menu) to a
// library track.

class AppleMusicImportError : public Error {
public:
    enum class Case { exportFailed, protectedOrUnavailable };

    static AppleMusicImportError exportFailed(const QString& message);
    static AppleMusicImportError protectedOrUnavailable();

    Case errorCase() const { return m_case; }

private:
    AppleMusicImportError(Case errorCase, QString description) : Error(std::move(description)), m_case(errorCase) {}

    Case m_case;
};

struct ExportedSong {
    QString url; // a new UUID-named .m4a in the temporary folder
    QString title;
    std::optional<QString> artist;
};

// Exports the song's sound to a temporary .m4a (the stream copied when it is AAC already, else
// encoded to AAC), titled by its tag, else by its file name. What is there but is no regular file
// (a FIFO, a folder) is refused by the file check's error; a song whose file is gone or cannot be
// decoded is protectedOrUnavailable; a failed export is exportFailed with its cause, and leaves
// no file. Blocks; any thread.
ExportedSong exportToLocalFile(const CollectionSong& song);

// Main thread: hands the exported file to the library and returns the new track's id. Throws
// the store's error; the exported file is gone either way.
QUuid addExportedSong(Library& library, const ExportedSong& exported);

// Exports picked songs one after another on a worker thread and adds each on the main thread.
// A failing song is reported and the run goes on with the next; the last failure is what
// `finished` tells. Destroying the run waits for the export under way and removes its file.
class CollectionImportRun : public QObject {
    Q_OBJECT

public:
    explicit CollectionImportRun(Library& library, QObject* parent = nullptr);
    ~CollectionImportRun() override;

    // Songs picked while a run goes join its queue.
    void enqueue(const QList<CollectionSong>& songs);

    bool isRunning() const { return m_isRunning; }
    int doneCount() const { return m_doneCount; }
    int totalCount() const { return m_totalCount; }

signals:
    void runningChanged();
    void progressChanged();
    void trackAdded(const QString& trackID);
    void failed(const QString& errorDescription);
    // Once the queue is empty: the last failure's description, or "" when all went in.
    void finished(const QString& lastErrorDescription);

private:
    struct Exported {
        std::optional<ExportedSong> song;
        QString errorDescription;
    };

    void exportNext();
    void exported();

    Library& m_library;
    QQueue<CollectionSong> m_queue;
    QFutureWatcher<Exported> m_export;
    QString m_lastError;
    int m_doneCount = 0;
    int m_totalCount = 0;
    bool m_isRunning = false;
};

} // namespace karvel
