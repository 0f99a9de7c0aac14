/*
 * Records the default audio input to a temporary AAC .m4a. AudioRecorder opens a QAudioSource that
 * writes into a RecordingPipe; the pipe converts each block to float, pushes it to a
 * RecordingEncoder and publishes a frame count and a smoothed power through atomics. A 100 ms
 * timer on the main thread reads those to update elapsed time and the meter, and to notice an
 * input that has gone silent. stop() tears down capture before finishing the encoder; discard()
 * drops the encoder and deletes the file.
 */
#include "import/AudioRecorder.h"

#include "import/RecordingEncoder.h"
#include "shared/FileServices.h"
#include "media/MediaServices.h"
#include "shared/DateText.h"
#include "shared/Error.h"

#include <QAudioSource>
#include <QMediaDevices>

#include <cmath>

namespace karvel {

namespace {

constexpr int recordingRate = 44100;
constexpr int recordingChannels = 2;
// The timer ticks ten times a second, giving a 100 ms interval.
constexpr int ticksPerSecond = 10;
// The meter's time constant: about what one tick of the bar shows.
constexpr double meterSeconds = 0.1;

QAudioFormat captureFormat(const QAudioDevice& device)
{
    QAudioFormat format;
    format.setSampleRate(recordingRate);
    format.setChannelCount(recordingChannels);
    format.setSampleFormat(QAudioFormat::Float);
    // When the device rejects 44.1 kHz stereo float, its preferred format is used as is, and the
    // file then takes that format's rate and channels.
    return device.isFormatSupported(format) ? format : device.preferredFormat();
}

Error cannotOpenInput(const QAudioDevice& device)
{
    return Error(QStringLiteral("マイク「%1」を開けませんでした。").arg(device.description()));
}

} // namespace

QString recordingTitle(const QDateTime& when)
{
    return QStringLiteral("録音 ") + abbreviatedDateTime(when);
}

float meterLevelForPower(double decibels)
{
    // Everything at or below -60 dB, and -infinity from a silent stream, gives 0.
    if (!std::isfinite(decibels) || decibels <= -60)
        return 0;
    // Linear over 60 dB: -30 dB gives (−30+60)/60 = 0.5, and anything above 0 dB is clamped to 1.
    return float(std::clamp((decibels + 60) / 60, 0.0, 1.0));
}

int quietTicksOfALostInput(double longestDeliverySeconds)
{
    // Never under 10 ticks: a source delivering 20 ms at once gives ceil(0.3) = 1, so 10 ticks (1
    // s); one delivering 2 s at once gives ceil(1.5 × 2 × 10) = 30 ticks (3 s).
    return std::max(ticksPerSecond, int(std::ceil(1.5 * longestDeliverySeconds * ticksPerSecond)));
}

RecordingPipe::RecordingPipe(const QAudioFormat& format, RecordingEncoder& encoder, QObject* parent)
    : QIODevice(parent)
    , m_format(format)
    , m_encoder(encoder)
    , m_smoothing(1 - std::exp(-1 / (meterSeconds * std::max(1, format.sampleRate()))))
{
    // Opened write-only at once, since the audio source writes into it and readData always
    // refuses.
    open(QIODevice::WriteOnly);
}

qint64 RecordingPipe::writeData(const char* data, qint64 length)
{
    const int frameBytes = m_format.bytesPerFrame();
    const int sampleBytes = m_format.bytesPerSample();
    const int channels = m_format.channelCount();
    // Bytes are buffered so that a frame split across two writes is completed by the next; with
    // 8-byte frames a 20-byte write yields 2 frames and keeps 4 bytes.
    m_partialFrame.append(data, length);
    const qint64 frames = m_partialFrame.size() / frameBytes;
    // Less than one whole frame: everything is kept for later, yet all bytes are reported as
    // taken.
    if (frames == 0)
        return length;
    std::vector<float> block(size_t(frames * channels));
    const char* sample = m_partialFrame.constData();
    for (size_t i = 0; i < block.size(); ++i, sample += sampleBytes) {
        block[i] = m_format.normalizedSampleValue(sample);
        // Samples are interleaved, so indices that are multiples of the channel count are channel
        // 0, the only one metered.
        if (i % size_t(channels) == 0)
            m_meanSquare += m_smoothing * (double(block[i]) * block[i] - m_meanSquare);
    }
    // Only the consumed whole frames are dropped; the remainder starts the next write.
    m_partialFrame.remove(0, frames * frameBytes);
    m_encoder.push(std::move(block));
    // Relaxed store here, paired with the release on the frame count below and the acquire in
    // currentPower and framesReceived.
    m_publishedMeanSquare.store(m_meanSquare, std::memory_order_relaxed);
    // Last, so that a reader who sees the frames sees their power too.
    m_framesReceived.fetch_add(frames, std::memory_order_release);
    return length;
}

std::optional<double> RecordingPipe::currentPower() const
{
    // The acquire load pairs with the release in writeData, so once frames are seen the published
    // power belongs to them.
    if (m_framesReceived.load(std::memory_order_acquire) == 0)
        return std::nullopt;
    // A mean square of exactly 0 gives -infinity, which meterLevelForPower maps to 0.
    return 10 * std::log10(m_publishedMeanSquare.load(std::memory_order_relaxed));
}


AudioRecorder::AudioRecorder(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(1000 / ticksPerSecond);
    connect(&m_timer, &QTimer::timeout, this, &AudioRecorder::tick);

}

AudioRecorder::~AudioRecorder()
{
    // Destroying a recorder mid-recording deletes its file instead of leaving it behind.
    if (m_isRecording)
        discard();
}

bool AudioRecorder::requestPermission() const
{
    return !QMediaDevices::defaultAudioInput().isNull();
}

void AudioRecorder::start()
{
    // A second start while recording is ignored rather than opening another device.
    if (m_isRecording)
        return;
    m_device = QMediaDevices::defaultAudioInput();
    if (m_device.isNull())
        throw Error(QStringLiteral("録音に使えるマイクがありません。"));
    m_format = captureFormat(m_device);
    const QString url = files::newTemporaryFilePath(QStringLiteral("m4a"));
    // The encoder is opened with the capture format's actual rate and channel count, which may
    // differ from 44.1 kHz stereo after the fallback.
    m_encoder = std::make_unique<RecordingEncoder>(
        media::openRecording(url, {m_format.sampleRate(), m_format.channelCount()}), m_format.channelCount());
    m_pipe = std::make_unique<RecordingPipe>(m_format, *m_encoder);
    m_recorder = std::make_unique<QAudioSource>(m_device, m_format);
    // Small blocks keep the meter and the file close behind the sound.
    m_recorder->setBufferSize(m_format.bytesForDuration(20'000));
    connect(m_recorder.get(), &QAudioSource::stateChanged, this, &AudioRecorder::sourceStateChanged);
    m_recorder->start(m_pipe.get());
    // On failure the parts go in the reverse of the data's path (source, pipe, encoder) and the
    // file is removed before the error, so nothing stays open.
    if (m_recorder->error() != QAudio::NoError) {
        m_recorder.reset();
        m_pipe.reset();
        m_encoder.reset();
        files::removeFile(url);
        throw cannotOpenInput(m_device);
    }
    // Counters are reset so silence detection and the longest delivery start fresh for each
    // recording.
    m_outputURL = url;
    m_framesAtLastTick = 0;
    m_longestDeliveryFrames = 0;
    m_silentTicks = 0;
    setRecording(true);
    setElapsed(0);
    m_timer.start();
}

void AudioRecorder::sourceStateChanged()
{
    if (m_recorder && m_recorder->error() != QAudio::NoError)
        loseInput();
}

void AudioRecorder::loseInput()
{
    // The stopped timer marks an input already lost, so later error signals or quiet ticks do
    // nothing more.
    if (!m_isRecording || !m_timer.isActive())
        return;
    // The clock stops; what came is kept for stop.
    m_timer.stop();
    setMeterLevel(0);
    emit inputLost();
}

void AudioRecorder::tick()
{
    if (!m_pipe)
        return;
    const std::int64_t frames = m_pipe->framesReceived();
    // A device that goes away is not always reported: its stream just falls silent.
    m_silentTicks = frames == m_framesAtLastTick && frames > 0 ? m_silentTicks + 1 : 0;
    // The largest growth between two ticks is the longest delivery, which lengthens the allowed
    // silence for sources that deliver in big blocks.
    m_longestDeliveryFrames = std::max(m_longestDeliveryFrames, frames - m_framesAtLastTick);
    m_framesAtLastTick = frames;
    if (m_silentTicks >= quietTicksOfALostInput(double(m_longestDeliveryFrames) / m_format.sampleRate())) {
        loseInput();
        return;
    }
    setElapsed(double(frames) / m_format.sampleRate());
    // No meter update until the first frames arrive.
    if (const auto power = m_pipe->currentPower())
        setMeterLevel(meterLevelForPower(*power));
}

void AudioRecorder::stopCapture()
{
    if (m_recorder) {
        // Disconnected first so that the state change caused by stopping is not taken for a lost
        // input.
        m_recorder->disconnect(this);
        m_recorder->stop();
    }
    // The elapsed time is set from the last frames counted, read before the pipe is destroyed.
    if (m_pipe)
        setElapsed(double(m_pipe->framesReceived()) / m_format.sampleRate());
    // The source goes before the pipe it writes into.
    m_recorder.reset();
    m_pipe.reset();
}

void AudioRecorder::stopClock()
{
    m_timer.stop();
    setMeterLevel(0);
}

std::optional<QString> AudioRecorder::stop()
{
    stopCapture();
    setRecording(false);
    stopClock();
    // Capture has stopped before the encoder is finished, so no more blocks reach it; moving it
    // out leaves m_encoder empty whatever finish does.
    if (const std::unique_ptr<RecordingEncoder> encoder = std::move(m_encoder)) {
        try {
            encoder->finish();
        } catch (const Error&) {
            // After a failed finish no path is reported, neither from this call nor from
            // outputURL().
            m_outputURL.reset();
            throw;
        }
    }
    return m_outputURL;
}

void AudioRecorder::discard()
{
    stopCapture();
    // The encoder is released before its file is removed.
    m_encoder.reset();
    if (m_outputURL)
        files::removeFile(*m_outputURL);
    m_outputURL.reset();
    setRecording(false);
    stopClock();
}

void AudioRecorder::setRecording(bool recording)
{
    // Each setter emits its change signal only when the value actually changes.
    if (recording == m_isRecording)
        return;
    m_isRecording = recording;
    emit isRecordingChanged();
}

void AudioRecorder::setElapsed(double seconds)
{
    if (seconds == m_elapsed)
        return;
    m_elapsed = seconds;
    emit elapsedChanged();
}

void AudioRecorder::setMeterLevel(float level)
{
    if (level == m_meterLevel)
        return;
    m_meterLevel = level;
    emit meterLevelChanged();
}

} // namespace karvel
