#pragma once

#include <QProcess>
#include <QProcessEnvironment>

#include <memory>
#include <QString>

namespace karvel::test {

// A PulseAudio daemon of the test's own with a null sink at 48 kHz ("karvel_null", the default
// output) and a source that records it ("karvel_loop", the default input; Qt hides monitor
// sources). Qt keeps its connection to the first server it reaches: one server per test process,
// and PULSE_SERVER set (`useInThisProcess`) before any audio device is touched.
class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool isRunning() const;
    QString server() const { return m_server; }
    // For child processes: XDG_RUNTIME_DIR, HOME and PULSE_SERVER of this daemon.
    const QProcessEnvironment& environment() const { return m_environment; }
    void useInThisProcess() const;
    // Plays silence into the sink until the server stops. An idle null sink wakes up for a new
    // recording only after about 1.5 s; with a stream playing, recordings start at once.
    void keepSinkBusy();

private:
    bool runTool(const QString& program, const QStringList& arguments) const;

    QString m_runtime;
    QString m_server;
    QProcessEnvironment m_environment;
    bool m_running = false;
    std::unique_ptr<QProcess> m_silence;
};

} // namespace karvel::test
