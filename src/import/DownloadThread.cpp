#include "import/DownloadThread.h"

#include "import/FileDownload.h"

namespace karvel {

DownloadThread::DownloadThread()
{
    m_thread.setObjectName(QStringLiteral("karvel-downloads"));
}

DownloadThread::~DownloadThread()
{
    if (!m_thread.isRunning())
        return;
    // Each download answers its waiter and removes its file on the thread; what it leaves to
    // delete later goes when the thread ends.
    emit abortAwaited(QPrivateSignal());
    m_thread.quit();
    m_thread.wait();
}

void DownloadThread::start(FileDownload* download)
{
    if (!m_thread.isRunning())
        m_thread.start();
    connect(this, &DownloadThread::abortRequested, download, &FileDownload::abort, Qt::QueuedConnection);
    connect(this, &DownloadThread::abortAwaited, download, &FileDownload::abort, Qt::BlockingQueuedConnection);
    download->moveToThread(&m_thread);
    QMetaObject::invokeMethod(download, &FileDownload::start, Qt::QueuedConnection);
}

void DownloadThread::abortAll()
{
    emit abortRequested(QPrivateSignal());
}

} // namespace karvel
