#pragma once

#include "library/Library.h"

#include <QFutureWatcher>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>

namespace karvel {

// Imports files the user picked, in the order given. Each file is probed on a worker thread
// and added to the library on the main thread, so the window keeps drawing and shows progress.
// Files chosen while a run goes are queued after it. Within one choice the first file that
// fails stops that choice: the files before it stay in the library, the files after it are
// not imported; later choices still run.
class FileImportRun : public QObject {
    Q_OBJECT

public:
    explicit FileImportRun(Library& library, QObject* parent = nullptr);
    ~FileImportRun() override;

    // With `playFirst`, playRequested names the first of these files once it is in the library.
    void enqueue(const QStringList& paths, MediaKind kind, bool playFirst = false);

    bool isRunning() const { return m_isRunning; }
    // Across everything queued since the run started.
    int doneCount() const { return m_doneCount; }
    int totalCount() const { return m_totalCount; }

signals:
    void runningChanged();
    void progressChanged();
    // Once the queue is empty. `errorDescription` is the first failed file's error, or empty
    // when every file was imported.
    void finished(const QString& errorDescription);
    void playRequested(const QString& trackID);

private:
    struct Choice {
        QStringList paths;
        MediaKind kind = MediaKind::audio;
        bool playFirst = false;
    };
    struct FileRead {
        std::optional<Track> track;
        QString errorDescription;
    };

    void readNext();
    void fileRead();
    void skipRestOfChoice();

    Library& m_library;
    QQueue<Choice> m_choices;
    QFutureWatcher<FileRead> m_reading;
    int m_doneCount = 0;
    int m_totalCount = 0;
    bool m_isRunning = false;
    QString m_firstError;
};

} // namespace karvel
