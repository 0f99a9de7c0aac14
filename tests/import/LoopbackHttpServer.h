#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace karvel::test {

// A small HTTP/1.1 server on 127.0.0.1 that plays a web service's part in tests: each request is
// recorded and answered by the handler given for its path.
class LoopbackHttpServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QString path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<std::pair<QByteArray, QByteArray>> headers{}; // beyond Content-Type and Content-Length
        // Content-Length: the body's size by default; more, and the rest never comes; none, and
        // the body ends where the connection closes.
        std::optional<qsizetype> contentLength{};
        bool sendsContentLength = true;
        bool staysOpen = false; // after what was sent
    };
    using Handler = std::function<Response(const Request&)>;

    LoopbackHttpServer();

    QUrl baseUrl() const;
    void handle(const QString& path, Handler handler);
    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsTo(const QString& path) const;

private:
    void serve(class QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QString, Handler> m_handlers;
    QList<Request> m_requests;
};

} // namespace karvel::test
