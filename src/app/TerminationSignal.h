#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace karvel {

// SIGTERM (a logout, `kill`), SIGINT (Ctrl+C) and SIGHUP (its terminal closed) ask the application
// to end as closing its window does, so that what it leaves behind, such as the single-instance
// socket, is cleaned up. The signal handler only
// writes a byte to a socket pair whose other end the main thread watches. One at a time, main
// thread; the default action comes back when it goes.
class TerminationSignal : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

signals:
    void received();

private:
    void drain();

    int m_readEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace karvel
