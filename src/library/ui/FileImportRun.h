#pragma once

#include "library/Library.h"

#include <QObject>
#include <QStringList>

namespace karvel {

// Imports files the user picked, in the order given, one file per turn of the event loop
// so the window keeps drawing and shows progress. The first file that fails stops the run:
// the files before it stay in the library, the files after it are not imported.
class FileImportRun : public QObject {
    Q_OBJECT

public:
    explicit FileImportRun(Library& library, QObject* parent = nullptr);

    // Returns false, and does nothing, while a run is still going.
    bool start(const QStringList& paths, MediaKind kind);

    bool isRunning() const { return m_isRunning; }
    int doneCount() const { return m_next; }
    int totalCount() const { return int(m_paths.size()); }

signals:
    void runningChanged();
    void progressChanged();
    // `errorDescription` is the failed file's error, or empty when every file was imported.
    void finished(const QString& errorDescription);

private:
    void importNext();
    void finish(const QString& errorDescription);

    Library& m_library;
    QStringList m_paths;
    MediaKind m_kind = MediaKind::audio;
    int m_next = 0;
    bool m_isRunning = false;
};

} // namespace karvel
