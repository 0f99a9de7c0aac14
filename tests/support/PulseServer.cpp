/*
 * Runs a pulseaudio daemon in a runtime folder of its own, and hands every tool it starts an
 * environment that points at that folder. Construction starts the daemon, waits for its native
 * socket, then makes the null sink and the remapped source the defaults; m_running is true only if
 * each of these steps succeeded. keepSinkBusy adds a pacat stream, which the destructor stops
 * before ending the daemon.
 */
#include "PulseServer.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace karvel::test {

PulseServer::PulseServer()
{
    const QString root = TestEnvironment::instance().makeFolder(QStringLiteral("pulse"));
    m_runtime = root + QStringLiteral("/runtime");
    QDir().mkpath(m_runtime);
    QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    m_environment.insert(QStringLiteral("HOME"), root);
    // With --daemonize, this returns once the daemon has forked, so success here does not mean the
    // socket exists yet; hence the wait below.
    m_running = runTool(QStringLiteral("pulseaudio"),
                        {QStringLiteral("--daemonize=yes"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                         QStringLiteral("-n"), QStringLiteral("--load=module-null-sink sink_name=karvel_null rate=48000"),
                         QStringLiteral("--load=module-remap-source master=karvel_null.monitor source_name=karvel_loop"),
                         QStringLiteral("--load=module-native-protocol-unix")});
    const QString socket = m_runtime + QStringLiteral("/pulse/native");
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms for at most 5 s. If the socket is still missing, the pactl calls below
    // decide m_running.
    while (m_running && !QFile::exists(socket) && waited.elapsed() < 5000)
        QThread::msleep(20);
    // PULSE_SERVER is set even when startup failed, so server() and environment() are filled in
    // either way.
    m_server = QStringLiteral("unix:") + socket;
    m_environment.insert(QStringLiteral("PULSE_SERVER"), m_server);
    if (m_running) {
        // The second pactl call runs only if the first one succeeded.
        m_running = runTool(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("karvel_null")})
            && runTool(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("karvel_loop")});
    }
}

PulseServer::~PulseServer()
{
    if (m_silence) {
        m_silence->kill();
        m_silence->waitForFinished();
    }
    // The daemon's own pid, read before asking it to go: a daemon that does not go is ended by it,
    // so no test leaves one running.
    QFile pidFile(m_runtime + QStringLiteral("/pulse/pid"));
    // A missing or unreadable pid file gives 0, which skips both the wait and the SIGKILL below.
    const qint64 pid = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
    runTool(QStringLiteral("pulseaudio"), {QStringLiteral("--kill")});
    QElapsedTimer waited;
    waited.start();
    // Signal 0 only checks that the process still exists; the daemon gets 3 s to leave after
    // --kill.
    while (pid > 0 && ::kill(pid_t(pid), 0) == 0 && waited.elapsed() < 3000)
        QThread::msleep(20);
    if (pid > 0 && ::kill(pid_t(pid), 0) == 0)
        ::kill(pid_t(pid), SIGKILL);
}

bool PulseServer::runTool(const QString& program, const QStringList& arguments) const
{
    QProcess tool;
    tool.setProcessEnvironment(m_environment);
    tool.start(program, arguments);
    // True only for a tool that finished within 10 s by normal exit with code 0; a crash or a
    // timeout counts as failure.
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool PulseServer::isRunning() const
{
    // Checks the socket again, so a daemon whose socket has since gone reads as not running.
    return m_running && QFile::exists(m_runtime + QStringLiteral("/pulse/native"));
}

void PulseServer::keepSinkBusy()
{
    // A second call keeps the stream that is already playing.
    if (m_silence)
        return;
    m_silence = std::make_unique<QProcess>();
    m_silence->setProcessEnvironment(m_environment);
    // Raw samples read from /dev/zero are all zeros, which is silence.
    m_silence->setStandardInputFile(QStringLiteral("/dev/zero"));
    m_silence->start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--device=karvel_null"),
                                               QStringLiteral("--latency-msec=20")});
    m_silence->waitForStarted();
}

void PulseServer::useInThisProcess() const
{
    // Affects only connections made after this call, since Qt keeps the first server it reaches.
    qputenv("PULSE_SERVER", m_server.toUtf8());
}

} // namespace karvel::test
