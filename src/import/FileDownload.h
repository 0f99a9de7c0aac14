#pragma once

#include <QFuture>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QFile;

namespace karvel {

// One HTTP answer's body streamed into a file by the thread the object lives on, through a network
// access of its own: a reply's read limit only holds while its reader keeps up, so the reader must
// not share a thread that the user interface can hold up. A failed or aborted download leaves no file.
// Made on the caller's thread; after DownloadThread::start only the download's own thread touches it.
class FileDownload : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        std::optional<int> status; // none: the request never got an HTTP answer
        QString transportError;
        bool succeeded = false;   // a 2xx answer whose body came whole, as far as Qt can tell
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        bool writeFailed = false; // the file could not take all of it
        std::optional<QUrl> refusedRedirect; // where the answer sent it, against `mayRedirectTo`
        qint64 received = 0; // bytes of the body read
        QList<QNetworkReply::RawHeaderPair> headers;
    };
    using RedirectRule = std::function<bool(const QUrl&)>;

    // The request is sent as a POST without a body; a redirect is followed only where
    // `mayRedirectTo` says (called on the download's thread).
    FileDownload(QNetworkRequest request, const QString& destination, RedirectRule mayRedirectTo);

    // Caller's thread, before start.
    bool openDestination();
    // Ends once the download has, its file closed and, unless it succeeded, removed.
    QFuture<Outcome> outcome() { return m_promise.future(); }

    // Download thread.
    void start();
    void abort();

signals:
    void progressed(qint64 received, qint64 total);

private:
    void drain();
    void finish();

    QNetworkRequest m_request;
    RedirectRule m_mayRedirectTo;
    QFile* m_file;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_chunk;
    qint64 m_received = 0;
    bool m_writeFailed = false;
    std::optional<QUrl> m_refusedRedirect;
    bool m_aborted = false;
    QPromise<Outcome> m_promise;
};

} // namespace karvel
