#pragma once

#include <QFuture>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace karvel::bench {

// CPU seconds of this process and of every child it has waited for.
double processCpuSeconds();
// CPU seconds of the calling thread only.
double threadCpuSeconds();
// The largest resident size the process has had (VmHWM), in bytes.
double peakResidentBytes();
// The resident size now (VmRSS), in bytes.
double residentBytes();
double wallSeconds(const std::function<void()>& work);
// The middle value (the upper one of an even count); the values must not be empty.
double median(std::vector<double> values);

// Runs a tool to completion; false when it fails.
bool runTool(const QString& program, const QStringList& arguments);
// A song-like stereo file (a chord over quiet noise) of `seconds` at `sampleRate`, encoded with the
// given ffmpeg codec arguments.
bool makeSong(const QString& path, double seconds, int sampleRate, const QStringList& codecArguments);

// A PulseAudio daemon of the benchmark's own with a null sink ("karvel_null", 48 kHz), so nothing is
// heard and the desktop's server is never touched. This process (PULSE_SERVER) and the tools run
// with `environment()` play into it; its monitor ("karvel_null.monitor") records what was played.
class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool isRunning() const { return m_running; }
    const QProcessEnvironment& environment() const { return m_environment; }
    // As a desktop's sound server runs its data path (PipeWire in real time through RealtimeKit):
    // the daemon's main thread hands the null sink what clients write, and at ordinary priority
    // busy processes hold it up until the sink runs dry, whatever the player does.
    void runInRealTime(int priority) const;

private:
    QTemporaryDir m_root;
    QString m_runtime;
    QProcessEnvironment m_environment;
    bool m_running = false;
};

} // namespace karvel::bench
