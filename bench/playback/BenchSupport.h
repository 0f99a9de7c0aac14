#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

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

} // namespace karvel::bench
