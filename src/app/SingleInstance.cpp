#include "app/SingleInstance.h"

#include "shared/FileServices.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace karvel {

namespace {

// Bumped if the message ever changes, so an old and a new KARVEL never misread each other.
constexpr quint32 kMessageVersion = 1;
// After an accept that failed (no descriptor left, no memory) the connection waits in the backlog.
constexpr int kRetryAfterAcceptErrorMs = 200;

struct Message {
    enum class Status { incomplete, invalid, complete };
    Status status = Status::incomplete;
    QStringList arguments;
};

// The message as QDataStream writes a version and a QStringList, read without trusting its
// counts: QDataStream itself would reserve room for whatever number of arguments it announces.
Message decodeMessage(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    quint32 version = 0;
    quint32 count = 0;
    stream >> version >> count;
    if (stream.status() != QDataStream::Ok)
        return {};
    // Every argument takes at least its four-byte length.
    if (version != kMessageVersion || count > quint32(SingleInstance::kMaxMessageBytes / 4))
        return {Message::Status::invalid, {}};
    QStringList arguments;
    for (quint32 i = 0; i < count; ++i) {
        QString argument;
        stream >> argument;
        if (stream.status() == QDataStream::ReadPastEnd)
            return {};
        if (stream.status() != QDataStream::Ok)
            return {Message::Status::invalid, {}};
        arguments.append(argument);
    }
    return {Message::Status::complete, arguments};
}

std::optional<struct stat> statusOf(const QByteArray& path)
{
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return status;
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    for (QLocalSocket* socket : std::as_const(m_connections)) {
        socket->disconnect(this);
        delete socket;
    }
    if (m_listener < 0)
        return;
    m_notifier.reset();
    ::close(m_listener);
    const QByteArray path = QFile::encodeName(m_socketPath);
    const auto status = statusOf(path);
    if (status && status->st_dev == m_socketDevice && status->st_ino == m_socketInode)
        ::unlink(path.constData());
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
    if (m_listener >= 0)
        return true;
    if (bindAndListen())
        return true;
    // A socket left by an instance that crashed: nobody answered forwardToRunning, so it is stale.
    ::unlink(QFile::encodeName(m_socketPath).constData());
    return bindAndListen();
}

bool SingleInstance::bindAndListen()
{
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address {};
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    // Connecting needs write permission on the socket file: only this user gets it.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener, SOMAXCONN) != 0) {
        ::close(listener);
        return false;
    }
    const auto status = statusOf(path);
    m_socketDevice = status ? status->st_dev : 0;
    m_socketInode = status ? status->st_ino : 0;
    m_listener = listener;
    m_notifier = std::make_unique<QSocketNotifier>(listener, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptPending);
    return true;
}

void SingleInstance::acceptPending()
{
    for (;;) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            take(descriptor);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // The listener stays; it only rests, so that a lasting error does not keep the thread busy.
        m_notifier->setEnabled(false);
        QTimer::singleShot(kRetryAfterAcceptErrorMs, m_notifier.get(), [notifier = m_notifier.get()] { notifier->setEnabled(true); });
        return;
    }
}

void SingleInstance::take(int descriptor)
{
    if (m_connections.size() >= kMaxOpenConnections)
        drop(m_connections.first());
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    // Qt stops reading from the connection once this much waits unread.
    socket->setReadBufferSize(kMaxMessageBytes);
    m_connections.append(socket);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    QTimer::singleShot(kConnectionTimeoutMs, socket, [this, socket] { drop(socket); });
    readFrom(socket);
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    const QByteArray bytes = socket->peek(socket->bytesAvailable());
    const Message message = decodeMessage(bytes);
    if (message.status == Message::Status::incomplete && bytes.size() < kMaxMessageBytes)
        return; // the rest is still on its way
    if (message.status == Message::Status::complete)
        emit argumentsReceived(message.arguments);
    drop(socket);
}

void SingleInstance::drop(QLocalSocket* socket)
{
    if (!m_connections.removeOne(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace karvel
