#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace karvel::test {

// A JACK server of the test's own on the dummy driver (no sound card, real time kept by a timer),
// under a name of its own so no other server on the machine is touched. The constructor points
// this process's JACK clients at it (JACK_DEFAULT_SERVER) and waits until it takes clients.
class JackServer {
public:
    JackServer();
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Ends the server, as a user stopping it would; start() brings a new one up under the same name.
    void stop();
    bool start();

    bool isRunning() const { return m_running; }
    QString name() const { return m_name; }
    // What jackd printed, for a failure message.
    QString log() const;

private:
    QString m_name;
    std::unique_ptr<QProcess> m_process;
    bool m_running = false;
};

} // namespace karvel::test
