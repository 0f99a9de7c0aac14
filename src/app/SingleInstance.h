#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace karvel {

// One KARVEL window per user. A later process (a file opened from the file manager, a browser
// handing back a sign-in redirect) gives its arguments to the running one over a local socket
// that only this user may open, and exits. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);

    // In the user's runtime folder (mode 0700), or a private folder under the temporary one.
    static QString defaultSocketPath();
    // One window per library: a second profile (another XDG_DATA_HOME) runs a window of its own.
    static QString socketPathForLibrary();

    // True when a running instance took the arguments; this process then has nothing to do.
    bool forwardToRunning(const QStringList& arguments, int timeoutMs = 2000);
    // Starts taking later processes' arguments. False when the socket cannot be made: every
    // process then runs on its own, as it would without this channel.
    bool listen();

signals:
    void argumentsReceived(const QStringList& arguments);

private:
    void readFrom(class QLocalSocket* socket);

    QString m_socketPath;
    QLocalServer m_server;
};

} // namespace karvel
