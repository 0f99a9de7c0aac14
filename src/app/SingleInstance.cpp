#include "app/SingleInstance.h"

#include "library/FileServices.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace karvel {

namespace {

// Bumped if the message ever changes, so an old and a new KARVEL never misread each other.
constexpr quint32 kMessageVersion = 1;

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            readFrom(socket);
        }
    });
}

QString SingleInstance::defaultSocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::temp().filePath(QStringLiteral("karvel-%1").arg(getuid()));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return QDir(folder).filePath(QStringLiteral("karvel-instance"));
}

QString SingleInstance::socketPathForLibrary()
{
    const QByteArray library = files::applicationSupportDirectory().toUtf8();
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(library, QCryptographicHash::Sha256).toHex().left(12));
    return defaultSocketPath() + QLatin1Char('-') + tag;
}

bool SingleInstance::forwardToRunning(const QStringList& arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream << kMessageVersion << arguments;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::listen()
{
    if (m_server.listen(m_socketPath))
        return true;
    // A socket left by an instance that crashed: nobody answered forwardToRunning, so it is stale.
    QLocalServer::removeServer(m_socketPath);
    return m_server.listen(m_socketPath);
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    QDataStream stream(socket);
    stream.startTransaction();
    quint32 version = 0;
    QStringList arguments;
    stream >> version >> arguments;
    if (!stream.commitTransaction())
        return; // the rest is still on its way
    if (version == kMessageVersion)
        emit argumentsReceived(arguments);
    socket->disconnectFromServer();
}

} // namespace karvel
