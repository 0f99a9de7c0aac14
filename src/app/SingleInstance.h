#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;

namespace karvel {

// One KARVEL window per user. A later process (a file opened from the file manager, a browser
// handing back a sign-in redirect) gives its arguments to the running one over a local socket
// that only this user may open, and exits. Main thread only.
//
// Whatever connects, the running window stays the one window: a connection may hold one message
// of at most kMaxMessageBytes for at most kConnectionTimeoutMs, at most kMaxOpenConnections are
// open at once (a new one closes the oldest, so a flood of idle ones never shuts a real one out
// nor uses up the descriptors), and a failed accept pauses the listener instead of closing it.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxMessageBytes = 1 << 20;
    static constexpr int kMaxOpenConnections = 16;
    static constexpr int kConnectionTimeoutMs = 5000;

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    // Closes the socket and removes its file, unless another process has put its own there.
    ~SingleInstance() override;

    // In the user's runtime folder (mode 0700), or a private folder under the temporary one.
    static QString defaultSocketPath();
    // One window per library: a second profile (another XDG_DATA_HOME) runs a window of its own.
    static QString socketPathForLibrary();

    // True when a running instance took the arguments; this process then has nothing to do.
    bool forwardToRunning(const QStringList& arguments, int timeoutMs = 2000);
    // Starts taking later processes' arguments. False when the socket cannot be made: every
    // process then runs on its own, as it would without this channel.
    bool listen();
    bool isListening() const { return m_listener >= 0; }
    int openConnectionCount() const { return int(m_connections.size()); }

signals:
    void argumentsReceived(const QStringList& arguments);

private:
    bool bindAndListen();
    void acceptPending();
    void take(int descriptor);
    void readFrom(QLocalSocket* socket);
    void drop(QLocalSocket* socket);

    QString m_socketPath;
    int m_listener = -1;
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QList<QLocalSocket*> m_connections; // oldest first
};

} // namespace karvel
