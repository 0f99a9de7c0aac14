/*
 * Implements the loopback test server. The constructor listens on a system-chosen localhost port
 * and hooks serve to each incoming socket's readyRead. serve parses one request from the buffered
 * bytes, records it, and answers it from the handler for its path or with a 404. By default it
 * then closes the connection, and tests read back what arrived through requests and requestsTo.
 */
#include "LoopbackHttpServer.h"

#include <QTcpSocket>

namespace karvel::test {

LoopbackHttpServer::LoopbackHttpServer()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection can stand for several pending sockets, so the loop drains them all.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            // A socket is deleted once it disconnects, whether the client or serve closed it.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl LoopbackHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void LoopbackHttpServer::handle(const QString& path, Handler handler)
{
    // A later call for the same path replaces the earlier handler; paths are matched exactly and
    // without their query.
    m_handlers.insert(path, std::move(handler));
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requestsTo(const QString& path) const
{
    QList<Request> matching;
    for (const Request& request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void LoopbackHttpServer::serve(QTcpSocket* socket)
{
    // Waits until the head and the whole body are in; the rest arrives with later readyRead.
    const QByteArray buffered = socket->peek(socket->bytesAvailable());
    // peek leaves the bytes in the socket, so an incomplete request is parsed again from the start
    // on the next readyRead.
    const qsizetype headEnd = buffered.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffered.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    // The query string is cut off, so /search?q=x is recorded and routed as /search.
    request.path = QString::fromUtf8(requestLine.value(1)).section(QLatin1Char('?'), 0, 0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing Content-Length means an empty body. If the blank line starts at byte 100 and the
    // length is 20, 124 bytes must be buffered before the request is served.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffered.size() < headEnd + 4 + length)
        return;
    // Exactly the head, the blank line and the body are consumed from the socket.
    socket->read(headEnd + 4);
    request.body = socket->read(length);
    m_requests.append(request);

    const Handler handler = m_handlers.value(request.path);
    const Response response = handler ? handler(request) : Response{404, "{\"error\":\"no such path\"}"};
    // The reason phrase is the same whatever the status code.
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
    reply += "Content-Type: " + response.contentType + "\r\n";
    for (const auto& [name, value] : response.headers)
        reply += name + ": " + value + "\r\n";
    if (response.sendsContentLength)
        reply += "Content-Length: " + QByteArray::number(response.contentLength.value_or(response.body.size())) + "\r\n";
    // Every reply says Connection: close, even when staysOpen keeps the socket connected after it.
    reply += "Connection: close\r\n\r\n";
    reply += response.body;
    socket->write(reply);
    if (!response.staysOpen)
        socket->disconnectFromHost();
}

} // namespace karvel::test
