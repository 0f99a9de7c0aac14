#pragma once

#include <QObject>
#include <QThread>

namespace karvel {

class FileDownload;

// The thread file downloads run on, so that a busy user interface cannot hold up their reading.
// Started by the first download; its owner's thread (the main thread) calls every function.
// Destroying it aborts what is still running and waits until each download has ended.
class DownloadThread : public QObject {
    Q_OBJECT

public:
    DownloadThread();
    ~DownloadThread() override;

    // Takes the download over and starts it on the thread. Wait through its outcome(), taken
    // before this call: afterwards the download may be gone at any moment.
    void start(FileDownload* download);
    // Every download running now ends aborted, soon.
    void abortAll();

signals:
    void abortRequested(QPrivateSignal);
    // Like abortRequested, returning once every download has heard it.
    void abortAwaited(QPrivateSignal);

private:
    QThread m_thread;
};

} // namespace karvel
