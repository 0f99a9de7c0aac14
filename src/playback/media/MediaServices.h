#pragma once

#include "shared/Error.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace karvel::media {

using FrameCount = std::int64_t;

// What a readable audio stream holds, as decoding it would deliver it.
struct AudioFileInfo {
    FrameCount frameCount = 0; // exact: the number of frames a full decode yields
    double sampleRate = 0;
    int channelCount = 0;

    double durationSeconds() const { return sampleRate > 0 ? double(frameCount) / sampleRate : 0.0; }
};

// Planar 32-bit float PCM: one contiguous array per channel.
struct AudioBuffer {
    double sampleRate = 0;
    std::vector<std::vector<float>> channels;

    int channelCount() const { return int(channels.size()); }
    FrameCount frameCount() const { return channels.empty() ? 0 : FrameCount(channels.front().size()); }
};

// Reports the fraction done (0...1); returning false cancels the work.
using ProgressCallback = std::function<bool(double fraction)>;

// All failures throw karvel::Error with a Japanese description naming the file.

// The first audio stream of a file. Throws for anything that is not readable audio.
AudioFileInfo probeAudio(const QString& path);

// The container's duration in seconds (videos included); nullopt when it cannot be read.
std::optional<double> containerDuration(const QString& path);

// Decodes the first audio stream whole. Throws on unreadable input or when cancelled.
AudioBuffer decodeAudio(const QString& path, const ProgressCallback& progress = {});

// Converts to another sample rate; the channel count is kept.
AudioBuffer resample(const AudioBuffer& source, double targetRate);

// Writes frames [first, first + count) as a CAF file of 32-bit float PCM.
void writeCafFloat32(const QString& path, const AudioBuffer& buffer, FrameCount first, FrameCount count);

// Status values of an export, numbered as the platform we mirror numbers them.
enum class ExportStatus { completed = 3, failed = 4, cancelled = 5 };

struct ExportResult {
    ExportStatus status = ExportStatus::failed;
    std::optional<Error> error; // set only when failed
};

// Exports the sound of any media file to AAC in an .m4a file. The stream is copied when it
// already is AAC. Safe to cancel from another thread; the output is removed unless completed.
class AudioExportSession {
public:
    AudioExportSession(QString inputPath, QString outputPath);

    ExportResult run(const ProgressCallback& progress = {});
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }

private:
    QString m_inputPath;
    QString m_outputPath;
    std::atomic<bool> m_cancelled{false};
};

} // namespace karvel::media
