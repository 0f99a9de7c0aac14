/*
 * Measurement helpers for the benches: CPU time of the process and of the calling thread, resident
 * memory read from /proc, wall time, and medians. It also runs external tools through posix_spawn
 * and makes test songs with ffmpeg that way. PulseServer starts a private pulseaudio daemon under
 * a temporary runtime folder, waits for its socket, and points this process and its environment at
 * it. runInRealTime reads that daemon's pid file, and the destructor asks the same daemon to exit.
 */
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

namespace karvel::bench {

namespace {

double seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

} // namespace

// Children's times cover only children already waited for, so a tool's CPU appears once runTool or
// QProcess has reaped it.
double processCpuSeconds()
{
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

namespace {

// Finds a line such as "VmRSS:   12345 kB" and turns its first number into bytes, here 12345 ×
// 1024. It returns 0 when the file cannot be opened or the key is absent.
double statusBytes(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() * 1024.0;
    }
    return 0;
}

} // namespace

double peakResidentBytes()
{
    return statusBytes("VmHWM:");
}

double residentBytes()
{
    return statusBytes("VmRSS:");
}

double wallSeconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Sorts the copy and returns the element at size/2, so for four values the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool runTool(const QString& program, const QStringList& arguments)
{
    // Started by posix_spawn rather than QProcess: after a QProcess had run, everything this process
    // rendered cost it over twice the CPU on the machine these benches were taken on, which made
    // every figure measured after the first tool run wrong.
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    // argv points into the buffers held by words, so words must live until posix_spawnp has
    // returned.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // Its output is not wanted, as with QProcess.
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawnp searches PATH and reports failure through its return value, not errno.
    const int failed = ::posix_spawnp(&child, argv[0], &quiet, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&quiet);
    if (failed != 0)
        return false;
    int status = 0;
    // The wait is retried when a signal interrupts it; any other wait failure counts as the tool
    // failing.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    // A tool ended by a signal fails just as a nonzero exit does.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool makeSong(const QString& path, double seconds, int sampleRate, const QStringList& codecArguments)
{
    const QString chord = QStringLiteral("aevalsrc=0.3*sin(2*PI*220*t)+0.2*sin(2*PI*277.18*t)+0.2*sin(2*PI*329.63*t)|"
                                         "0.3*sin(2*PI*220*t+1)+0.2*sin(2*PI*554.37*t):s=%1:d=%2")
                              .arg(sampleRate)
                              .arg(seconds);
    const QString noise = QStringLiteral("anoisesrc=d=%1:a=0.05:r=%2").arg(seconds).arg(sampleRate);
    return runTool(QStringLiteral("ffmpeg"),
                   QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                               QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), chord, QStringLiteral("-f"),
                               QStringLiteral("lavfi"), QStringLiteral("-i"), noise, QStringLiteral("-filter_complex"),
                               QStringLiteral("[1]aformat=channel_layouts=stereo[n];[0][n]amix=normalize=0")}
                       + codecArguments + QStringList{path});
}

PulseServer::PulseServer()
{
    m_runtime = m_root.path() + QStringLiteral("/runtime");
    QDir().mkpath(m_runtime);
    // The runtime folder is restricted to its owner (mode 0700).
    QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_environment = QProcessEnvironment::systemEnvironment();
    // XDG_RUNTIME_DIR and HOME inside the temporary root keep the daemon's socket, pid file and
    // state apart from the user's own.
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    m_environment.insert(QStringLiteral("HOME"), m_root.path());
    QProcess daemon;
    daemon.setProcessEnvironment(m_environment);
    daemon.start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("--daemonize=yes"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                  QStringLiteral("-n"), QStringLiteral("--load=module-null-sink sink_name=karvel_null rate=48000"),
                  QStringLiteral("--load=module-native-protocol-unix")});
    // With --daemonize=yes the started process returns once the daemon has forked; this waits up
    // to 10 s for that. Readiness is then judged by the socket appearing, checked every 20 ms for
    // up to 5 s.
    daemon.waitForFinished(10000);
    const QString socket = m_runtime + QStringLiteral("/pulse/native");
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(socket) && waited.elapsed() < 5000)
        QThread::msleep(20);
    m_running = QFile::exists(socket);
    const QString server = QStringLiteral("unix:") + socket;
    m_environment.insert(QStringLiteral("PULSE_SERVER"), server);
    // PULSE_SERVER is set in this process as well as in environment(), so this process's own audio
    // clients connect to the private daemon. It is set even when the socket never appeared.
    qputenv("PULSE_SERVER", server.toUtf8());
}

void PulseServer::runInRealTime(int priority) const
{
    QFile pidFile(m_runtime + QStringLiteral("/pulse/pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    // SCHED_RESET_ON_FORK keeps processes the daemon forks from inheriting real-time scheduling. A
    // refusal, for example for lack of permission, is ignored, and the server stays at ordinary
    // priority.
    const sched_param parameters{priority};
    ::sched_setscheduler(pid_t(pidFile.readAll().trimmed().toInt()), SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters);
}

PulseServer::~PulseServer()
{
    QProcess kill;
    kill.setProcessEnvironment(m_environment);
    // Run with the same environment, so --kill reaches this daemon and not the desktop's.
    kill.start(QStringLiteral("pulseaudio"), {QStringLiteral("--kill")});
    kill.waitForFinished(5000);
}

} // namespace karvel::bench
