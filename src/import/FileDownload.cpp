#include "import/FileDownload.h"

#include "import/RedirectGuard.h"

#include <QFile>
#include <QNetworkAccessManager>

namespace karvel {

namespace {

constexpr qint64 kReadBufferBytes = 1024 * 1024;
constexpr qsizetype kChunkBytes = 256 * 1024;

} // namespace

FileDownload::FileDownload(QNetworkRequest request, const QString& destination, RedirectRule mayRedirectTo)
    : m_request(std::move(request)), m_mayRedirectTo(std::move(mayRedirectTo)), m_file(new QFile(destination, this)),
      m_chunk(kChunkBytes, Qt::Uninitialized)
{
    askBeforeRedirects(m_request);
    m_promise.start();
}

bool FileDownload::openDestination()
{
    return m_file->open(QIODevice::WriteOnly);
}

void FileDownload::start()
{
    auto* network = new QNetworkAccessManager(this);
    // Without a body Qt starts the request at once, so the read limit reaches its network
    // thread before any of the answer does (with a body it would start later and lose the limit):
    // unbounded, that thread reads ahead of the disk and the file piles up in memory.
    m_reply = network->sendCustomRequest(m_request, "POST");
    m_reply->setReadBufferSize(kReadBufferBytes);
    guardRedirects(m_reply, m_mayRedirectTo, [this](const QUrl& target) { m_refusedRedirect = target; });
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownload::drain);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &FileDownload::progressed);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownload::finish);
    if (m_aborted)
        m_reply->abort();
}

void FileDownload::abort()
{
    m_aborted = true;
    if (m_reply)
        m_reply->abort();
}

void FileDownload::drain()
{
    qint64 read = 0;
    while ((read = m_reply->read(m_chunk.data(), m_chunk.size())) > 0) {
        m_received += read;
        if (m_file->write(m_chunk.constData(), read) != read)
            m_writeFailed = true;
    }
}

void FileDownload::finish()
{
    Outcome outcome;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        outcome.status = status.toInt();
    else
        outcome.transportError = m_reply->errorString();
    outcome.error = m_reply->error();
    outcome.succeeded = outcome.status && *outcome.status >= 200 && *outcome.status <= 299 && outcome.error == QNetworkReply::NoError;
    // Also after a failure: what came before it is counted.
    if (m_reply->isOpen())
        drain();
    outcome.headers = m_reply->rawHeaderPairs();
    // Inside the reply's own finished signal: the reply goes later, with this object.
    m_reply = nullptr;
    outcome.writeFailed = m_writeFailed;
    outcome.refusedRedirect = m_refusedRedirect;
    outcome.received = m_received;
    m_file->close();
    if (!outcome.succeeded || outcome.writeFailed)
        m_file->remove();
    m_promise.addResult(outcome);
    m_promise.finish();
    deleteLater();
}

} // namespace karvel
