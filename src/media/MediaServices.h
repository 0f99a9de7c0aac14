#pragma once

#include "media/AudioBuffer.h"
#include "shared/Error.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace karvel::media {

// What a readable audio stream holds, as decoding it would deliver it.
struct AudioFileInfo {
    FrameCount frameCount = 0; // exact: the number of frames a full decode yields
    double sampleRate = 0;
    int channelCount = 0;

    double durationSeconds() const { return sampleRate > 0 ? double(frameCount) / sampleRate : 0.0; }
};

// Reports the fraction done (0...1); returning false cancels the work.
using ProgressCallback = std::function<bool(double fraction)>;
// Picks the sample rate to deliver for a stream of a given rate.
using RateChoice = std::function<double(double streamRate)>;
// The channels decoding delivers: the stream's own, or more than two mixed down to stereo by
// libswresample's standard matrix (centre and surrounds at -3 dB into both sides, LFE left out).
enum class ChannelDelivery { asStream, atMostStereo };

// Running out of memory while reading: its text still names the file, and a caller that reports
// memory failures in words of its own can tell it apart.
class OutOfMemoryError : public Error {
public:
    using Error::Error;
};

// All failures throw karvel::Error with a Japanese description naming the file. Functions of this
// file may run on any thread; FFmpeg's own logging is silenced.

// The first audio stream of a file. Throws for anything that is not readable audio; a stream that
// holds no sound at all reports 0 frames. Reads the whole file, but decodes it only where the
// packets cannot say exactly how many frames they hold.
AudioFileInfo probeAudio(const QString& path);

// The container's duration in seconds (videos included); nullopt when it cannot be read.
std::optional<double> containerDuration(const QString& path);

// Decodes the first audio stream whole, at the stream's own rate and channel count; its length is
// the one probeAudio reports. A file cut off short decodes as far as it goes; damaged packets are
// skipped. Throws on unreadable input or when cancelled. With `deliveryRate`, the samples are
// converted while decoding to the rate it picks, and the length is as `resample` would give.
AudioBuffer decodeAudio(const QString& path, const ProgressCallback& progress = {}, const RateChoice& deliveryRate = {},
                        ChannelDelivery channels = ChannelDelivery::asStream);

// Frames [first, first + count) of what decodeAudio delivers with the same arguments, clamped to
// the track. Where the container's timestamps place every frame exactly (WAV, AIFF, CAF, FLAC,
// MP4/M4A, Ogg), decoding jumps to shortly before the section; elsewhere the packets before it are
// read without being decoded; memory stays that of the section either way.
struct FrameSection {
    FrameCount first = 0;
    FrameCount count = 0;
};
AudioBuffer decodeAudioSection(const QString& path, FrameSection section, const RateChoice& deliveryRate = {},
                               ChannelDelivery channels = ChannelDelivery::asStream);

// A file decoded forward from any frame, piece by piece: what a player reads while it is already
// playing. The frames are those decodeAudio delivers with the same arguments (for lossy codecs after a
// jump, within the tolerance of a decoder restarted a second earlier). One thread at a time.
class DecodedAudioStream {
public:
    virtual ~DecodedAudioStream() = default;
    virtual double sampleRate() const = 0;
    virtual int channelCount() const = 0;
    // The length the container announces, at the delivered rate; 0 when it says none. For sizing only.
    virtual FrameCount announcedFrameCount() const = 0;
    // The frame the next piece starts on.
    virtual FrameCount position() const = 0;
    // The next piece, one vector per channel, valid until the next call; null at the end of the stream.
    // Throws Error naming the file when the codec cannot be converted, or when the stream is cancelled.
    virtual const std::vector<std::vector<float>>* next() = 0;
    // How far into the file the stream has read, 0 ... 1.
    virtual double fractionDone() const = 0;
    // Whether a stream opened further in jumps there; otherwise it decodes its way there from the start.
    virtual bool jumpsExactly() const = 0;
};

// Opens `path` positioned at frame `first` of what decodeAudio delivers with the same arguments. Where
// the container's timestamps place every frame exactly it jumps there; elsewhere it reads the packets
// before it without decoding them (a container without timestamps is decoded from the start). The
// decoder starts a second early, so lossy decoders settle. Throws as decodeAudio.
std::unique_ptr<DecodedAudioStream> openDecodedAudio(const QString& path, FrameCount first, const RateChoice& deliveryRate = {},
                                                     ChannelDelivery channels = ChannelDelivery::asStream);

// True for a readable file whose first audio stream holds no sound at all (no packet with data).
bool isAudioWithoutFrames(const QString& path);

// Converts to another sample rate; the channel count is kept and the length becomes
// round(frames × targetRate / sampleRate). Throws for rates below 1 Hz or a buffer without channels.
AudioBuffer resample(const AudioBuffer& source, double targetRate);

// Writes frames [first, first + count) as a CAF file of 32-bit float PCM. Throws for an empty or
// out-of-range section; a failed write removes the partial file.
void writeCafFloat32(const QString& path, const AudioBuffer& buffer, FrameCount first, FrameCount count);

// Status values of an export, numbered as the platform we mirror numbers them.
enum class ExportStatus { completed = 3, failed = 4, cancelled = 5 };

struct ExportResult {
    ExportStatus status = ExportStatus::failed;
    std::optional<Error> error; // set only when failed
};

// Exports the sound of any media file to AAC in an .m4a file. The stream is copied when it
// already is AAC; otherwise it is encoded at about 96 kb/s per channel, mono kept mono and more
// channels mixed to stereo, at the source's rate where AAC has it. The output is removed unless
// the export completes.
class AudioExportSession {
public:
    AudioExportSession(QString inputPath, QString outputPath);

    // Worker thread: blocks until done and returns the one result. A progress callback that
    // returns false cancels, as `cancel` does.
    ExportResult run(const ProgressCallback& progress = {});
    // Any thread. Sticky: a later `run` returns cancelled at once.
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }

private:
    QString m_inputPath;
    QString m_outputPath;
    std::atomic<bool> m_cancelled{false};
};

// Interleaved 32-bit float sound as a capture device delivers it.
struct PcmFormat {
    int sampleRate = 0;
    int channelCount = 0;
};

// Writes captured sound as stereo AAC at 44.1 kHz (converted from any input rate and channel
// count) into an .m4a file made of fragments of about a second, each pushed to the disk when
// written: a program killed while recording leaves a file that plays up to its last fragment.
// One thread at a time; failures throw Error naming the file, and then the file is removed when
// the writer goes.
class RecordingWriter {
public:
    virtual ~RecordingWriter() = default;
    virtual void write(const float* interleaved, std::int64_t frames) = 0;
    // Encodes what is buffered and closes the file; without it the file is removed.
    virtual void finish() = 0;
};

std::unique_ptr<RecordingWriter> openRecording(const QString& outputPath, PcmFormat input);

} // namespace karvel::media
